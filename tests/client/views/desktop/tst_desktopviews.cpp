// The notification banner and the update dialog: their view models' rules, and the QML driven
// offscreen as a user would.

#include "client/desktop/AutoUpdater.h"
#include "client/desktop/NotificationService.h"
#include "client/realtime/cable/CableTransport.h"
#include "client/state/ChannelStore.h"
#include "client/storage/LocalStorage.h"
#include "client/storage/StorageKeys.h"
#include "client/util/Clock.h"
#include "desktop/NotificationBannerModel.h"
#include "desktop/UpdateOverlayModel.h"
#include "support/FakeHost.h"
#include "support/QuickFixture.h"
#include "support/RunTask.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Tests two view models directly and then through the QML that shows them, with a fake host
// standing in for the desktop. Two small structs wire a real service or updater to that host and a
// model. A test first sets the host's answers, then runs a permission query or update check, and
// finally reads the model or clicks in the loaded scene. The update tests also share a manual
// clock, so a download stays pending until the test advances it.
Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;
using calvex::test::QuickFixture;

namespace {

// Member order matters: storage needs the directory's path, and the service is built from the four
// objects above it. The model comes last, so it is destroyed before the service and storage whose
// pointers it was given.
struct Notifications
{
    QTemporaryDir dir;
    LocalStorage storage{dir.filePath("ls.json")};
    FakeHost host;
    CableTransport transport;
    ChannelStore channels;
    NotificationService service{host, transport, channels, storage, QStringLiteral("me")};
    NotificationBannerModel model;

    explicit Notifications(bool serverPresent)
    {
        // This only sets what the host will answer. The model learns of it once a test runs
        // queryPermission().
        host.notificationServerPresent = serverPresent;
        model.setParts(&service, &storage);
    }
};

struct Updates
{
    ManualClock clock;
    FakeHost host;
    AutoUpdater updater{host, clock};
    UpdateOverlayModel model;

    Updates()
    {
        // Version 0.7.0 is on offer over 0.6.11, but the dialog stays hidden until check() has
        // run.
        host.availableUpdate = UpdateInfo{"0.7.0", "0.6.11", {}, {}, 1};
        model.setUpdater(&updater);
    }
};

} // namespace

class TestDesktopViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theBannerShowsOnlyWhenNotificationsAreDenied()
    {
        Notifications granted(true);
        QVERIFY(!granted.model.shown()); // never before the first answer
        runTask(granted.service.queryPermission());
        QVERIFY(!granted.model.shown());

        Notifications denied(false);
        QVERIFY(!denied.model.shown());
        // The spy is attached before the query, otherwise the change signal would be missed.
        QSignalSpy changed(&denied.model, &NotificationBannerModel::shownChanged);
        runTask(denied.service.queryPermission());
        QVERIFY(denied.model.shown());
        QVERIFY(!changed.isEmpty());

        // "Activer" asks again; once granted the banner goes.
        denied.host.notificationServerPresent = true;
        // enable() returns no task to run to its end, so the result is polled for.
        denied.model.enable();
        QTRY_VERIFY(!denied.model.shown());

        Notifications dismissed(false);
        // The stored "1" outweighs the denial: the same host answer showed the banner in the case
        // above.
        dismissed.storage.setItem(keys::notificationBannerDismissed, "1");
        runTask(dismissed.service.queryPermission());
        QVERIFY(!dismissed.model.shown());
    }

    void aClickOnANotificationAsksForItsChannel()
    {
        Notifications n(true);
        QSignalSpy navigate(&n.model, &NotificationBannerModel::navigate);
        // No permission query has run here, so a click is routed whatever the model knows about
        // permission.
        n.host.activateNotification("c0ffee00-0000-4000-8000-000000000001");
        QCOMPARE(navigate.size(), 1);
        QCOMPARE(navigate.first().first().toString(), "/channels/c0ffee00-0000-4000-8000-000000000001");
    }

    void theBannerIsClosedForGood()
    {
        Notifications n(false);
        runTask(n.service.queryPermission());
        // Declared after the models, the fixture is destroyed first, so the scene never outlives
        // the model it points to.
        QuickFixture ui({900, 200});
        QVERIFY2(ui.load("NotificationBanner", {{"bannerModel", QVariant::fromValue(&n.model)}}),
                 qPrintable(ui.errors()));
        QVERIFY(ui.shown("notification-banner"));
        QVERIFY(ui.click("notification-banner-close"));
        // The close button must write the same key and value that keep the banner hidden in the
        // first test.
        QCOMPARE(n.storage.getItem(keys::notificationBannerDismissed), QStringLiteral("1"));
        QVERIFY(!ui.shown("notification-banner"));
        QVERIFY2(ui.warnings().isEmpty(), qPrintable(ui.warnings().join('\n')));
    }

    void theBannerButtonAsksForPermission()
    {
        Notifications n(false);
        runTask(n.service.queryPermission());
        QuickFixture ui({900, 200});
        QVERIFY(ui.load("NotificationBanner", {{"bannerModel", QVariant::fromValue(&n.model)}}));
        // Switched only after loading, so the banner is up and its button can be clicked.
        n.host.notificationServerPresent = true;
        QVERIFY(ui.click("notification-banner-enable"));
        QTRY_VERIFY(!ui.shown("notification-banner"));
        // Exactly one request in total: the query in the setup must not count as asking the user.
        QCOMPARE(n.host.callCount("notification_request_permission"), 1);
    }

    void theDialogTextsFollowTheUpdate()
    {
        Updates u;
        QVERIFY(!u.model.shown());
        runTask(u.updater.check());
        QVERIFY(u.model.shown());
        QCOMPARE(u.model.bodyText(), QStringLiteral("La version 0.7.0 d'Calvex est prête à être installée."));
        QCOMPARE(u.model.installText(), QStringLiteral("Installer et redémarrer"));

        // The delay runs on the manual clock, which holds the download open while the texts are
        // checked.
        u.host.setDownloadDelay(1000, &u.clock);
        u.host.updateEvents = {{UpdateEvent::Kind::Started, 200, 0}, {UpdateEvent::Kind::Progress, {}, 50}};
        u.model.install();
        QTRY_VERIFY(u.model.downloading());
        // 50 of the 200 announced by the Started event gives 25 percent.
        QCOMPARE(u.model.progress(), 25);
        QCOMPARE(u.model.bodyText(), QStringLiteral("Téléchargement de la version 0.7.0 en cours…"));

        // Set while the download is still pending, so the failure arrives when the clock moves on.
        u.host.fail.downloadAndInstall = true;
        // Must be registered before the warning is logged; Qt Test also fails the test if the
        // message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Install failed"));
        u.clock.advance(1000);
        QTRY_VERIFY(!u.model.downloading());
        QCOMPARE(u.model.bodyText(),
                 QStringLiteral(
                     "L'installation de la mise à jour a échoué. Réessayez ou redémarrez l'application."));
        QCOMPARE(u.model.installText(), QStringLiteral("Réessayer"));
        // A failed install doesn't trap the user: the dialog can still be dismissed.
        u.model.dismiss();
        QVERIFY(!u.model.shown());
    }

    void theDialogOffersItsButtonsAndBlocksTheWindow()
    {
        Updates u;
        runTask(u.updater.check());
        QuickFixture ui;
        // The alias lets the model be set from the root item. The rectangle is declared before the
        // overlay, so it lies beneath it and counts any click that gets through.
        QVERIFY2(
            ui.loadQml("import QtQuick\nimport Calvex\nItem {\n property alias model: o.updateModel\n"
                       " Rectangle { objectName: \"behind\"; anchors.fill: parent; color: Theme.surface\n"
                       "  property int clicks: 0\n"
                       "  MouseArea { anchors.fill: parent; onClicked: parent.clicks++ } }\n"
                       " UpdateOverlay { id: o }\n}\n",
                       {{"model", QVariant::fromValue(&u.model)}}),
            qPrintable(ui.errors()));
        QTRY_VERIFY(ui.shown("update-card"));
        QVERIFY(ui.shown("update-later"));
        QVERIFY(ui.shown("update-install"));
        QVERIFY(!ui.shown("update-progress"));
        // Presses outside the card and Escape leave it open; the workspace behind gets nothing.
        ui.clickAt(QPoint(5, 5));
        ui.key(Qt::Key_Escape);
        QVERIFY(ui.shown("update-card"));
        QCOMPARE(ui.find("behind")->property("clicks").toInt(), 0);

        u.host.setDownloadDelay(1000, &u.clock);
        QVERIFY(ui.click("update-install"));
        // No update events are set here, so the progress view has to appear from the pending
        // download alone.
        QTRY_VERIFY(ui.shown("update-progress"));
        QVERIFY(!ui.shown("update-install"));
        QVERIFY(!ui.shown("update-later"));
        u.clock.advance(1000);
        // A successful install ends in one restart of the application.
        QTRY_COMPARE(u.host.restartCount, 1);

        // The first updater has already installed, so postponing needs a fresh updater and scene.
        Updates later;
        runTask(later.updater.check());
        QuickFixture second;
        QVERIFY(second.loadQml("import QtQuick\nimport Calvex\nItem {\n property alias model: o.updateModel\n"
                               " UpdateOverlay { id: o }\n}\n",
                               {{"model", QVariant::fromValue(&later.model)}}));
        QTRY_VERIFY(second.shown("update-later"));
        QVERIFY(second.click("update-later"));
        QTRY_VERIFY(!second.shown("update-card"));
        // Postponing puts the updater itself back to idle, besides hiding the card.
        QCOMPARE(later.updater.status(), QStringLiteral("idle"));
        QVERIFY2(ui.warnings().isEmpty(), qPrintable(ui.warnings().join('\n')));
    }
};

// The test class is declared in a .cpp, so its moc output has to be included below it.
QTEST_MAIN(TestDesktopViews)
#include "tst_desktopviews.moc"
