// The sign-in and signed-in screens, loaded as the app loads them, driven through their items.

#include "../../session/SessionFixture.h"
#include "client/session/SessionStartup.h"
#include "frame/SignInViewModel.h"
#include "frame/SignedInViewModel.h"
#include "frame/WindowShell.h"
#include "support/TestHttpServer.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>

// Puts both screens in one window over a WindowShell whose host, storage, session and clock come
// from a SessionFixture, with a TestHttpServer playing the instance in the tests that submit an
// address. A test builds its own Screen, waits for the shell to stop loading, acts through clicks,
// keys, the view model or the fixture, and reads the outcome from item properties, host records
// and the store. Where the browser's answer matters, the order is fixed: submit, wait for the
// opened address, set the callback, then advance the fixture's clock.
Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;

namespace {

// Both screens exist from the start and lie on top of each other; the two opposite `visible`
// bindings let one show at a time. Looking an item up therefore finds it on the hidden screen too,
// and its visibility has to be asked separately.
const QByteArray kWindow = "import QtQuick\n"
                           "import Calvex\n"
                           "Window {\n"
                           "    width: 900; height: 700; visible: true\n"
                           "    SignInScreen { anchors.fill: parent; viewModel: WindowShell.signIn;"
                           " visible: !WindowShell.authenticated }\n"
                           "    SignedInScreen { anchors.fill: parent; viewModel: WindowShell.signedIn;"
                           " visible: WindowShell.authenticated }\n"
                           "}\n";

// Member order matters: destruction runs in reverse, so the engine and its bindings go before the
// shell they read, and the shell goes before the fixture whose host, storage and session it points
// to.
struct Screen
{
    // `stored`: what the local storage holds before the app starts.
    explicit Screen(const QString &hint = {}, const QHash<QString, QString> &stored = {})
    {
        // Has to precede start(): the tests expect the stored address and history to be on the
        // screen once loading ends.
        for (auto it = stored.begin(); it != stored.end(); ++it)
            f.persistence->localWrite(it.key(), it.value());
        shell = std::make_unique<WindowShell>(
            WorkspaceRootParts{.host = &f.host, .localStorage = f.local.get(), .session = f.session.get()});
        // The loaded QML names WindowShell directly, so the instance must be set before loadData()
        // evaluates its bindings.
        WindowShell::setInstance(shell.get());
        StartupOptions options;
        options.clock = &f.clock;
        shell->start(options, hint);
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.loadData(kWindow);
        // value(0) gives null when the QML failed to load, so `window` stays null instead of the
        // list being read out of range. The engine owns the window.
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    }
    // Searches the visual tree: items a Repeater makes are not QObject children of anything.
    static QQuickItem *find(QQuickItem *from, const QString &name)
    {
        // Depth first, the item itself before its children; the first match wins if a name occurs
        // twice.
        if (from->objectName() == name)
            return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }
    QQuickItem *item(const char *name) const { return find(window->contentItem(), QLatin1String(name)); }
    // isVisible() also takes the ancestors into account, so an item of the screen that is
    // currently hidden counts as not shown even if its own flag is set.
    bool shown(const char *name) const
    {
        QQuickItem *i = item(name);
        return i && i->isVisible();
    }
    // Sends a real mouse event to the item's centre in window coordinates: a 100 by 40 item whose
    // corner is at (20, 300) is clicked at (70, 320). A failed check marks the test as failed but
    // returns from this helper alone, so the caller's next lines still run.
    void click(const char *name)
    {
        QQuickItem *i = item(name);
        QVERIFY2(i && i->isVisible(), name);
        const QPointF centre = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }

    SessionFixture f;
    std::unique_ptr<WindowShell> shell;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
};

} // namespace

class TestSignInScreen : public QObject
{
    Q_OBJECT

private slots:
    void emptyFieldShowsTheErrorAndCallsNothing()
    {
        Screen s;
        QVERIFY(s.window);
        QTRY_VERIFY(!s.shell->loading());
        QVERIFY(s.shown("signin-screen"));
        QVERIFY(!s.shown("signin-error"));
        // Key events go to the window, which hands them to the focused item; without this the
        // spaces would not reach the field.
        s.item("signin-url-input")->forceActiveFocus();
        // Spaces rather than an untouched field: blank text has to be refused like empty text.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(s.window, Qt::Key_Space);
        QTest::keyClick(s.window, Qt::Key_Return);
        QTRY_VERIFY(s.shown("signin-error"));
        QCOMPARE(s.item("signin-error")->property("text").toString(),
                 QStringLiteral("Veuillez entrer l'URL de votre instance"));
        QVERIFY(s.shown("signin-submit"));
        // Neither the loopback listener nor the browser was asked for, so the refusal came before
        // any sign-in step.
        QCOMPARE(s.f.host.callCount("start_oauth_server"), 0);
        QCOMPARE(s.f.host.openedAddresses.size(), 0);
    }

    void historyChipsFillTheFieldAndHighlight()
    {
        Screen s(QStringLiteral("hint.example"),
                 {{keys::serverHistory,
                   QStringLiteral("[\"https://one.example\",\"http://10.0.0.2:3000\",\"two.example\"]")}});
        QTRY_VERIFY(!s.shell->loading());
        // The hint given at start fills the field, ahead of the stored history.
        QCOMPARE(s.item("signin-url-input")->property("text").toString(), QStringLiteral("hint.example"));
        QVERIFY(s.shown("signin-history"));
        const QStringList labels{"one.example", "10.0.0.2:3000", "two.example"};
        for (int i = 0; i < labels.size(); ++i) {
            QQuickItem *chip = s.item(qPrintable(QStringLiteral("signin-chip-%1").arg(i)));
            QVERIFY(chip);
            // "hint.example" equals none of the history entries, so no chip starts highlighted.
            QCOMPARE(chip->property("highlighted").toBool(), false);
        }
        s.click("signin-chip-1");
        QTRY_COMPARE(s.item("signin-url-input")->property("text").toString(),
                     QStringLiteral("http://10.0.0.2:3000"));
        QVERIFY(s.item("signin-chip-1")->property("highlighted").toBool());
        QVERIFY(!s.item("signin-chip-0")->property("highlighted").toBool());
        QCOMPARE(s.shell->signIn()->chips().at(1).toMap().value("label").toString(), labels.at(1));
    }

    void signingInDisablesTheFieldAndCancelReturnsToIdle()
    {
        // A server that never answers the configuration request keeps the sign-in in progress.
        TestHttpServer silent([](const HttpRequest &) { return std::optional<HttpResponse>(); });
        Screen s;
        QTRY_VERIFY(!s.shell->loading());
        s.shell->signIn()->setFieldText(silent.baseUrl());
        s.click("signin-submit");
        QTRY_VERIFY(s.shell->signIn()->signingIn());
        QVERIFY(!s.item("signin-url-input")->isEnabled());
        QVERIFY(s.shown("signin-hint"));
        QCOMPARE(s.item("signin-hint")->property("text").toString(),
                 QStringLiteral("Autorisez l'application dans votre navigateur, puis revenez ici."));
        QVERIFY(s.shown("signin-cancel"));
        QVERIFY(!s.shown("signin-submit"));
        // The request must have reached the server before the cancel, otherwise there would be no
        // held request to answer afterwards.
        QTRY_COMPARE(silent.requests().size(), 1);

        s.click("signin-cancel");
        QTRY_VERIFY(!s.shell->signIn()->signingIn());
        QVERIFY(s.item("signin-url-input")->isEnabled());
        QVERIFY(s.shown("signin-submit"));
        QVERIFY(!s.shown("signin-error"));
        // The late answer of the abandoned request opens nothing.
        silent.respond(silent.heldRequestIds().first(), HttpResponse::json("{\"clientId\":\"c\"}"));
        // Nothing observable marks an ignored answer, so the test gives it a fixed time to arrive
        // before checking that no step followed.
        QTest::qWait(50);
        QCOMPARE(s.f.host.callCount("start_oauth_server"), 0);
        QCOMPARE(s.f.host.openedAddresses.size(), 0);
    }

    void failuresShowTheirTextAndLeaveTheScreenUsable_data()
    {
        // Selects what breaks: 0 makes the server answer with a page instead of the configuration,
        // 1 makes the host refuse to start the listener.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("no instance configuration") << 0 << "Impossible de récupérer la configuration OAuth";
        QTest::newRow("listener") << 1 << "failed to bind the loopback listener";
    }
    void failuresShowTheirTextAndLeaveTheScreenUsable()
    {
        QFETCH(int, failure);
        QFETCH(QString, message);
        TestHttpServer server([failure](const HttpRequest &) {
            // The HTML comes with status 200, so this failure lies in the body and not in the HTTP
            // status. In the other row the configuration is valid and the sign-in gets as far as
            // the listener.
            return failure == 0 ? HttpResponse{200, "<html>hello</html>", "text/html", {}}
                                : HttpResponse::json("{\"clientId\":\"c\"}");
        });
        Screen s;
        s.f.host.fail.startOAuthServer = failure == 1;
        QTRY_VERIFY(!s.shell->loading());
        s.shell->signIn()->setFieldText(server.baseUrl());
        s.click("signin-submit");
        QTRY_VERIFY(s.shown("signin-error"));
        QCOMPARE(s.item("signin-error")->property("text").toString(), message);
        QVERIFY(!s.shell->signIn()->signingIn());
        QVERIFY(s.item("signin-url-input")->isEnabled());
        QVERIFY(s.shown("signin-submit"));
        QVERIFY(!s.f.vaultTokens());
    }

    // The browser opened: the address joins the history at once. A callback that fails (here
    // another sign-in's state) leaves the screen waiting, with the reason shown, until "Annuler".
    void failedCallbackWaitsForCancel()
    {
        TestHttpServer server([](const HttpRequest &) { return HttpResponse::json("{\"clientId\":\"c\"}"); });
        Screen s;
        QTRY_VERIFY(!s.shell->loading());
        s.shell->signIn()->setFieldText(server.baseUrl());
        s.click("signin-submit");
        QTRY_COMPARE(s.f.host.openedAddresses.size(), 1);
        // The history is written asynchronously, so it is loaded again on each try until the
        // address appears. No callback has been set yet, which shows that the entry does not wait
        // for a successful sign-in.
        QTRY_COMPARE(QCoro::waitFor(s.f.persistence->loadServerHistory()), QStringList{server.baseUrl()});

        s.f.host.setOAuthCallback(QStringLiteral("http://127.0.0.1:1/callback?code=x&state=forged"));
        const QString mismatch = QStringLiteral(
            "La réponse du navigateur ne correspond pas à cette connexion (état OAuth différent)");
        // Has to be registered before the message is logged. It is also a check: Qt Test fails the
        // test if the message never comes.
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("OAuth callback failed: ") + mismatch));
        // Lets the waiting sign-in pick up the callback without the test sleeping for that time.
        s.f.clock.advance(500);
        QTRY_VERIFY(s.shown("signin-error"));
        QCOMPARE(s.item("signin-error")->property("text").toString(), mismatch);
        QVERIFY(s.shown("signin-cancel"));
        QVERIFY(!s.f.store.isAuthenticated());
        s.click("signin-cancel");
        QTRY_VERIFY(s.shown("signin-submit"));
        QVERIFY(!s.shown("signin-error"));
        QVERIFY(s.item("signin-url-input")->isEnabled());
    }

    void signedInScreenAndSignOut()
    {
        Screen s({}, {{keys::instanceUrl, QStringLiteral("calvex.example")}});
        QTRY_VERIFY(!s.shell->loading());
        QVERIFY(!s.shell->workspace());
        // Created before the session is set, so that the first change is counted as well.
        QSignalSpy workspaceChanged(s.shell.get(), &WindowShell::workspaceChanged);
        // Writes the session straight into the store, skipping OAuth. The profile has an id and an
        // email but no name, which is why the email is expected wherever the user's name is shown.
        s.f.store.setSession(QStringLiteral("calvex.example"), QStringLiteral("a"), QStringLiteral("r"),
                             UserProfile::fromJson(QJsonObject{{"id", "u"}, {"email", "ada@example.com"}}));
        // The signed-in period has its workspace, for the session's address and user.
        QVERIFY(s.shell->workspace());
        QCOMPARE(workspaceChanged.size(), 1);
        QCOMPARE(s.shell->workspace()->baseUrl(), QStringLiteral("https://calvex.example"));
        QCOMPARE(s.shell->workspace()->currentUserName(), QStringLiteral("ada@example.com"));
        // A QPointer turns null when its object is destroyed, which makes the end of this
        // workspace visible after sign-out.
        QPointer<WorkspaceRoot> first = s.shell->workspace();
        QTRY_VERIFY(s.shown("signed-in-screen"));
        QVERIFY(!s.shown("signin-screen"));
        QCOMPARE(s.item("signed-in-name")->property("text").toString(), QStringLiteral("ada@example.com"));
        QCOMPARE(s.item("signed-in-server")->property("text").toString(), QStringLiteral("calvex.example"));
        s.click("signout-button");
        QTRY_VERIFY(s.shown("signin-screen"));
        QVERIFY(!s.f.store.isAuthenticated());
        // Sign-out ends the period: the shell lets go of its workspace, which is then destroyed.
        QVERIFY(!s.shell->workspace());
        // One change when the workspace appeared and one when it was let go.
        QCOMPARE(workspaceChanged.size(), 2);
        // Destruction may wait for the event loop, hence the retry, whereas the shell's own
        // pointer is already null.
        QTRY_VERIFY(!first);
        QCOMPARE(s.item("signin-url-input")->property("text").toString(), QStringLiteral("calvex.example"));
        QVERIFY(s.shown("signin-submit"));
    }
    // A sign-in whose tokens cannot be stored fails on the screen with the vault's path and what
    // to do, in the screen's language; nothing of the session is kept.
    void vaultFailureShowsTheFileAndWhatToDo()
    {
        // Answers the three requests of a complete sign-in by path: the token exchange, the user's
        // profile and, for anything else, the client configuration.
        TestHttpServer server([](const HttpRequest &r) -> std::optional<HttpResponse> {
            if (r.target.startsWith("/oauth/token"))
                return HttpResponse::json(
                    R"({"access_token":"a","refresh_token":"r","created_at":1700000000,"expires_in":7200})");
            if (r.target.startsWith("/calvex/api/v1/me"))
                return HttpResponse::json(R"({"id":"u","email":"ada@example.com"})");
            return HttpResponse::json(R"({"clientId":"c"})");
        });
        Screen s;
        QTRY_VERIFY(!s.shell->loading());
        s.f.host.fail.save = true;
        s.shell->signIn()->setFieldText(server.baseUrl());
        s.click("signin-submit");
        QTRY_COMPARE(s.f.host.openedAddresses.size(), 1);
        // The state is taken from the address the browser was given, so the callback passes the
        // check that "forged" fails in failedCallbackWaitsForCancel() and the sign-in reaches the
        // storing of tokens.
        const QString state = QUrlQuery(QUrl(s.f.host.openedAddresses.first())).queryItemValue("state");
        s.f.host.setOAuthCallback(QStringLiteral("http://127.0.0.1:1/callback?code=x&state=%1").arg(state));
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^OAuth callback failed: the vault .* could not be written"));
        s.f.clock.advance(500);
        QTRY_VERIFY(s.shown("signin-error"));
        const QString text = s.item("signin-error")->property("text").toString();
        // The text must name the file, must not be the English message that goes to the log, and
        // must not be a bare translation key.
        QVERIFY2(text.contains(s.f.vaultPath()) && !text.startsWith(QStringLiteral("the vault")) &&
                     !text.contains(QStringLiteral("ui.signin")),
                 qPrintable(text));
        QVERIFY(!s.f.store.isAuthenticated());
        QVERIFY(!s.f.vaultTokens());
    }
};

QTEST_MAIN(TestSignInScreen)
#include "tst_signinscreen.moc"
