// The drafts page offscreen over a workspace signed in to the devserver: the stored drafts listed
// in order (a thread's under its channel, a vanished channel's under its id), their mention tokens
// read as chips, a row opening its channel, and deleting from the pointer and from the keyboard
// down to the empty page.

#include "../composer/SignedInWorkspace.h"

#include "frame/ChatLayoutModel.h"

#include "support/QuickFixture.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;
using calvex::test::QuickFixture;
using calvex::test::SignedInWorkspace;

namespace {

const QString kGone = QStringLiteral("deadbeef-0000-4000-8000-00000000beef");

QString draftKey(const QString &rest)
{
    return QStringLiteral("calvex_draft_") + rest;
}

// The rows on screen, top to bottom.
QList<QQuickItem *> rows(const QuickFixture &ui)
{
    QList<QQuickItem *> out;
    for (QQuickItem *row : ui.findAll(QStringLiteral("draft-row")))
        if (row->property("index").toInt() >= 0 && QuickFixture::visibleOnScreen(row))
            out << row;
    std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    return out;
}

QQuickItem *childNamed(QQuickItem *from, const QString &name)
{
    if (from->objectName() == name)
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = childNamed(child, name))
            return found;
    return nullptr;
}

} // namespace

class TestDraftsPage : public QObject
{
    Q_OBJECT

    DevServer m_server{
        {QStringLiteral("--auto-approve"), QStringLiteral("--sim-speed"), QStringLiteral("0")}};

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorText())); }

    void listsOpensAndDeletes()
    {
        SignedInWorkspace w(m_server);
        QVERIFY(w.ready());
        const QString general = w.channelNamed(QStringLiteral("général"));
        const QString produit = w.channelNamed(QStringLiteral("produit"));
        ChannelStore *store = w.root()->channelStore();
        // As composers leave them: in local storage and in the store's map, in this order.
        const QList<std::pair<QString, QString>> drafts = {
            {draftKey(general),
             QStringLiteral("voir @[Claire Martin](606f67b1-4a39-5d28-9091-a3501f11c6bc) **demain**")},
            {draftKey(kGone), QStringLiteral("orphelin")},
            {draftKey(QStringLiteral("NOT-A-CHANNEL")), QStringLiteral("skipped")},
            {draftKey(produit + QStringLiteral("_0a0b0c0d-0000-4000-8000-000000000001")),
             QStringLiteral("fil")},
        };
        for (const auto &[key, text] : drafts) {
            w.storage().setItem(key, text);
            store->setDraft(key, text);
        }

        ChatLayoutModel frame;
        QuickFixture ui({900, 600});
        QVERIFY2(ui.load(QStringLiteral("DraftsPage"),
                         {{QStringLiteral("workspace"), QVariant::fromValue(w.root())},
                          {QStringLiteral("frame"), QVariant::fromValue(&frame)}}),
                 qPrintable(ui.errors()));
        QList<QQuickItem *> shown = rows(ui);
        QCOMPARE(shown.size(), 3);
        QStringList names;
        for (QQuickItem *row : shown)
            names << row->property("name").toString();
        QCOMPARE(names, (QStringList{QStringLiteral("général"), kGone, QStringLiteral("produit")}));
        // Every row draws its channel's icon, the vanished channel the hash sign.
        for (QQuickItem *row : shown)
            QVERIFY(!childNamed(row, QStringLiteral("draft-icon"))->property("text").toString().isEmpty());
        QCOMPARE(shown[1]->property("icon").toString(), QStringLiteral("hash"));
        // Read as a message: the chip's label and the bold word, no markers left.
        const QString preview =
            childNamed(shown[0], QStringLiteral("message-content"))->property("plainText").toString();
        QCOMPARE(preview, QStringLiteral("voir Claire Martin demain"));
        QVERIFY(!ui.shown(QStringLiteral("drafts-empty")));
        ui.saveGrab(QStringLiteral("drafts-page"));

        // A vanished channel's draft still opens its route.
        QVERIFY(ui.click(shown[1]));
        QCOMPARE(frame.currentPath(), QStringLiteral("/channels/") + kGone);

        // The bin shows under the pointer; it deletes without opening.
        QVERIFY(!QuickFixture::visibleOnScreen(childNamed(shown[2], QStringLiteral("draft-delete"))));
        QTest::mouseMove(ui.window(), QuickFixture::scenePoint(shown[2]));
        QVERIFY(ui.waitForFrame());
        QQuickItem *bin = childNamed(shown[2], QStringLiteral("draft-delete"));
        QVERIFY(QuickFixture::visibleOnScreen(bin));
        QVERIFY(ui.click(bin));
        QCOMPARE(frame.currentPath(), QStringLiteral("/channels/") + kGone);
        QVERIFY(!w.storage().getItem(drafts[3].first));
        QVERIFY(!store->drafts().contains(drafts[3].first));
        QCOMPARE(rows(ui).size(), 2);

        // From the keyboard: Tab to the first row, Enter opens it; Delete removes the rows.
        QTest::mouseMove(ui.window(), QPoint(890, 590));
        ui.window()->contentItem()->forceActiveFocus();
        ui.key(Qt::Key_Tab);
        QVERIFY(rows(ui).first()->hasActiveFocus());
        QVERIFY(QuickFixture::visibleOnScreen(childNamed(rows(ui).first(), QStringLiteral("draft-delete"))));
        ui.key(Qt::Key_Return);
        QCOMPARE(frame.currentPath(), QStringLiteral("/channels/") + general);
        ui.key(Qt::Key_Delete);
        QCOMPARE(rows(ui).size(), 1);
        QVERIFY(!w.storage().getItem(draftKey(general)));
        ui.key(Qt::Key_Tab);
        QVERIFY(rows(ui).first()->hasActiveFocus());
        ui.key(Qt::Key_Delete);
        QVERIFY(rows(ui).isEmpty());
        QVERIFY(ui.shown(QStringLiteral("drafts-empty")));
        // Nothing of a channel is left: the sidebar's shortcut goes with the last draft.
        QVERIFY(store->getDraftChannelIds().isEmpty());
    }
};

QTEST_MAIN(TestDraftsPage)
#include "tst_draftspage.moc"
