// The search modal offscreen: typing in its field lists the local channels at once, the arrows
// move the selection, Enter asks to go to the selected channel and to close, Escape only asks to
// close; reopened, the field is empty and the search just made is offered again.

#include "search/SearchModel.h"

#include "client/state/ChannelStore.h"
#include "client/storage/LocalStorage.h"
#include "client/util/Clock.h"
#include "support/QuickFixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>

Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;
using calvex::test::QuickFixture;

namespace {

Channel channel(const QString &name, int n)
{
    Channel c;
    c.id = QStringLiteral("0a1b2c3d-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
    c.name = name;
    c.channelType = QStringLiteral("public");
    return c;
}

const QStringList kNames{QStringLiteral("général"), QStringLiteral("site-vitrine"),
                         QStringLiteral("projet-site-web"), QStringLiteral("random")};

// The items below `from` whose objectName starts with `prefix`, shown on screen.
void collectShown(QQuickItem *from, const QString &prefix, QList<QQuickItem *> &found)
{
    if (from->objectName().startsWith(prefix) && QuickFixture::visibleOnScreen(from))
        found << from;
    for (QQuickItem *child : from->childItems())
        collectShown(child, prefix, found);
}

const QByteArray kModal = "import QtQuick\n"
                          "import Calvex\n"
                          "Item {\n"
                          "    property alias modal: modal\n"
                          "    SearchModal { id: modal; workspace: null }\n"
                          "}\n";

// The modal over a channel store and a local storage of the test's; the server searches wait on
// a clock nobody moves, so only the local results show.
struct Modal
{
    Modal()
    {
        std::vector<Channel> list;
        for (int i = 0; i < kNames.size(); ++i)
            list.push_back(channel(kNames.at(i), i));
        store.setChannels(list);
        root = ui.loadQml(kModal);
        if (!root)
            return;
        popup = root->property("modal").value<QObject *>();
        model = popup ? popup->findChild<SearchModel *>() : nullptr;
        if (model)
            model->setSources(ViewSources{&store, nullptr, nullptr, &storage, &clock, QString()});
    }
    bool open()
    {
        popup->setProperty("isOpen", true);
        return QTest::qWaitFor(
            [&] {
                return ui.find(QStringLiteral("search-modal-input")) &&
                       ui.find(QStringLiteral("search-modal-input"))->hasActiveFocus();
            },
            2000);
    }
    // The labels of the result rows on screen, top to bottom.
    QStringList shownResults() const
    {
        QList<QQuickItem *> rows;
        collectShown(ui.window()->contentItem(), QStringLiteral("search-result-"), rows);
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        QStringList labels;
        for (QQuickItem *row : rows)
            labels << row->property("label").toString();
        return labels;
    }

    QTemporaryDir dir;
    LocalStorage storage{dir.path() + QStringLiteral("/local-storage.json")};
    ManualClock clock;
    ChannelStore store{&clock};
    QuickFixture ui{{1000, 700}};
    QQuickItem *root = nullptr;
    QObject *popup = nullptr;
    SearchModel *model = nullptr;
};

} // namespace

class TestSearchModal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typeWalkAndOpen()
    {
        Modal m;
        QVERIFY2(m.root && m.model, qPrintable(m.ui.errors()));
        QSignalSpy navigate(m.popup, SIGNAL(navigate(QString)));
        QSignalSpy close(m.popup, SIGNAL(closeRequested()));
        QVERIFY(m.open());
        QVERIFY(m.ui.shown(QStringLiteral("search-modal-input")));

        m.ui.type(QStringLiteral("site"));
        QCOMPARE(m.model->query(), QStringLiteral("site"));
        // The name starting with the query first, then the one where it starts a word.
        QCOMPARE(m.shownResults(),
                 (QStringList{QStringLiteral("site-vitrine"), QStringLiteral("projet-site-web")}));
        m.ui.saveGrab(QStringLiteral("search-modal-results"));
        const auto selected = [&](int row) {
            return m.ui.find(QStringLiteral("search-result-") + m.model->rows().at(size_t(row)).id)
                ->property("selected")
                .toBool();
        };
        QVERIFY(selected(0));
        QVERIFY(!selected(1));

        m.ui.key(Qt::Key_Down);
        QCOMPARE(m.model->selectedIndex(), 1);
        QVERIFY(selected(1));
        QVERIFY(!selected(0));
        // The last row stays selected: no wrapping to the top.
        m.ui.key(Qt::Key_Down);
        QCOMPARE(m.model->selectedIndex(), 1);
        // The arrows did not move the caret or change the text.
        QCOMPARE(m.ui.find(QStringLiteral("search-modal-input"))->property("text").toString(),
                 QStringLiteral("site"));
        QCOMPARE(navigate.size(), 0);

        m.ui.key(Qt::Key_Return);
        QCOMPARE(navigate.size(), 1);
        QCOMPARE(navigate.at(0).at(0).toString(), QStringLiteral("/channels/") + channel(kNames.at(2), 2).id);
        QCOMPARE(close.size(), 1);

        // The frame closes it; reopened, the field is empty and the search is offered again.
        m.popup->setProperty("isOpen", false);
        QVERIFY(m.ui.waitForFrame());
        QVERIFY(m.open());
        QTRY_COMPARE(m.ui.find(QStringLiteral("search-modal-input"))->property("text").toString(), QString());
        QTRY_VERIFY(m.ui.shown(QStringLiteral("search-modal-recent")));
        QVERIFY(m.shownResults().isEmpty());
        QCOMPARE(m.model->recentSearches(), QStringList{QStringLiteral("site")});
    }

    void nothingFoundAndEscape()
    {
        Modal m;
        QVERIFY2(m.root && m.model, qPrintable(m.ui.errors()));
        QSignalSpy navigate(m.popup, SIGNAL(navigate(QString)));
        QSignalSpy close(m.popup, SIGNAL(closeRequested()));
        QVERIFY(m.open());
        m.ui.type(QStringLiteral("zz"));
        QVERIFY(m.shownResults().isEmpty());
        QVERIFY(m.model->showNoResults());
        // Enter with nothing to open goes nowhere.
        m.ui.key(Qt::Key_Return);
        QCOMPARE(navigate.size(), 0);
        m.ui.key(Qt::Key_Escape);
        QCOMPARE(navigate.size(), 0);
        QVERIFY(close.size() >= 1);
    }
};

QTEST_MAIN(TestSearchModal)

#include "tst_searchmodal.moc"
