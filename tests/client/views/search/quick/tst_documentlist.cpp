// A channel's documents tab offscreen against the devserver: the files shared in "général" are
// listed, the field filters them, a click opens the preview and Escape closes it; with nothing to
// show, the empty line stands in the list's place.

#include "search/DocumentListModel.h"

#include "client/state/ChannelStore.h"
#include "support/DevServer.h"
#include "support/DevServerApi.h"
#include "support/QuickFixture.h"
#include "support/RunTask.h"

#include <QTest>

#include <QtQml/qqmlextensionplugin.h>

// Loads a DocumentList into a QuickFixture window and feeds it from a running DevServer.
// initTestCase() runs once, starting the server, picking one channel with files and one expected
// to have none, and filling the channel store. Each test then makes its own window, has load()
// connect the model to the shared store and API, waits for loading to end, and compares the model
// with the rows on screen. The server, API and store are class members, so they outlive the
// windows whose models point to them.
Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;
using calvex::test::DevServerApi;
using calvex::test::QuickFixture;

namespace {

// The alias makes the inner DocumentList readable as a property of the root, which is how list()
// reaches it. With a null workspace, the data sources come from load().
const QByteArray kList = "import QtQuick\n"
                         "import Calvex\n"
                         "Rectangle {\n"
                         "    color: Theme.surface\n"
                         "    property alias list: list\n"
                         "    DocumentList { id: list; anchors.fill: parent; workspace: null }\n"
                         "}\n";

} // namespace

class TestDocumentList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // If a check fails here, Qt Test runs none of the test functions.
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
        const QString token = m_server.accessTokenFor();
        QVERIFY(!token.isEmpty());
        m_rest = std::make_unique<DevServerApi>(m_server.baseUrl(), token);
        const std::vector<Channel> channels = runTask(m_rest->api->channels.list());
        // Takes the first public channel other than "général" as the one without files. With
        // général, A (private), B (public) and C (public), the choice is B: A is not public, and C
        // comes when the id is already set.
        for (const Channel &c : channels) {
            if (c.name == QStringLiteral("général"))
                m_general = c.id;
            else if (m_withoutFiles.isEmpty() && c.channelType == QStringLiteral("public"))
                m_withoutFiles = c.id;
        }
        QVERIFY(!m_general.isEmpty());
        m_store.setChannels(channels);
    }

    void listFilterPreview()
    {
        QuickFixture ui{{900, 600}};
        DocumentListModel *model = load(ui, m_general);
        QVERIFY2(model, qPrintable(ui.errors()));
        QTRY_VERIFY(!model->loading());
        // Depends on the devserver's data: two files shared in "général".
        QTRY_COMPARE(shownRows(ui), 2);
        QVERIFY(!ui.shown(QStringLiteral("document-empty")));
        ui.saveGrab(QStringLiteral("documents-tab"));

        // The field narrows the list as the user types.
        const QString first = model->data(model->index(0), DocumentListModel::NameRole).toString();
        // The first five characters of one name must not match the other file, or the count below
        // would stay at 2.
        QVERIFY(ui.focus(QStringLiteral("document-filter")));
        ui.type(first.left(5));
        QTRY_COMPARE(shownRows(ui), 1);
        ui.type(QStringLiteral("zzz-introuvable"));
        QTRY_VERIFY(ui.shown(QStringLiteral("document-empty")));
        QCOMPARE(shownRows(ui), 0);
        // Emptied through the property instead of the keyboard; the filter follows the text either
        // way and both rows return.
        auto *field = ui.find(QStringLiteral("document-filter"));
        field->setProperty("text", QString());
        QTRY_COMPARE(shownRows(ui), 2);

        // A click on a row opens the preview with that file; Escape closes it.
        QVERIFY(ui.click(ui.findAll(QStringLiteral("document-row")).first()));
        QTRY_VERIFY(ui.shown(QStringLiteral("attachment-preview-backdrop")));
        const QVariantMap file = list(ui)->property("previewed").toMap();
        QVERIFY(!file.value(QStringLiteral("name")).toString().isEmpty());
        // The preview needs a full address on this server, not a bare path.
        QVERIFY(file.value(QStringLiteral("url")).toString().startsWith(m_server.baseUrl().toString()));
        ui.saveGrab(QStringLiteral("documents-preview"));
        ui.key(Qt::Key_Escape);
        QTRY_VERIFY(!ui.shown(QStringLiteral("attachment-preview-backdrop")));

        // From the field, Down walks into the list and Enter opens the row under the keys.
        QVERIFY(ui.focus(QStringLiteral("document-filter")));
        ui.key(Qt::Key_Down);
        ui.key(Qt::Key_Return);
        QTRY_VERIFY(ui.shown(QStringLiteral("attachment-preview-backdrop")));
        ui.key(Qt::Key_Escape);
        QTRY_VERIFY(!ui.shown(QStringLiteral("attachment-preview-backdrop")));
    }

    void nothingShared()
    {
        QVERIFY(!m_withoutFiles.isEmpty());
        QuickFixture ui{{900, 600}};
        DocumentListModel *model = load(ui, m_withoutFiles);
        QVERIFY2(model, qPrintable(ui.errors()));
        // Waiting for the load first ties the empty line to a finished answer, not to a list that
        // has yet to be filled.
        QTRY_VERIFY(!model->loading());
        QTRY_VERIFY(ui.shown(QStringLiteral("document-empty")));
        QCOMPARE(shownRows(ui), 0);
    }

private:
    static QObject *list(const QuickFixture &ui)
    {
        return ui.root() ? ui.root()->property("list").value<QObject *>() : nullptr;
    }

    // Returns null if the QML does not load or holds no model; callers then print the fixture's
    // errors. The model belongs to the loaded QML, so the pointer is good only while `ui` lives.
    DocumentListModel *load(QuickFixture &ui, const QString &channelId)
    {
        if (!ui.loadQml(kList))
            return nullptr;
        // Qualified because the local variable hides the function of the same name.
        QObject *list = TestDocumentList::list(ui);
        auto *model = list ? list->findChild<DocumentListModel *>() : nullptr;
        if (!model)
            return nullptr;
        // Sources go in before the channel, so that they are in place when the channel's documents
        // are asked for.
        model->setSources(&m_store, m_rest->api.get(), m_server.baseUrl().toString());
        list->setProperty("channelId", channelId);
        return model;
    }

    // Counts what the user can see: a row item that exists but is not visible on screen adds
    // nothing.
    static int shownRows(const QuickFixture &ui)
    {
        int n = 0;
        for (QQuickItem *row : ui.findAll(QStringLiteral("document-row")))
            n += QuickFixture::visibleOnScreen(row) ? 1 : 0;
        return n;
    }

    DevServer m_server;
    std::unique_ptr<DevServerApi> m_rest;
    ChannelStore m_store;
    QString m_general;
    QString m_withoutFiles;
};

QTEST_MAIN(TestDocumentList)

#include "tst_documentlist.moc"
