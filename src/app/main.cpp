#include "BuildSettings.h"
#include "client/session/AuthStore.h"
#include "client/session/SessionService.h"
#include "client/session/SessionStartup.h"
#include "client/storage/LocalStorage.h"
#include "client/storage/Persistence.h"
#include "frame/SignInShell.h"
#include "host/DesktopHost.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QString::fromUtf8(build::productName));
    QGuiApplication::setApplicationVersion(QString::fromUtf8(build::version));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption serverHint(
        QStringLiteral("server-hint"),
        QStringLiteral("Server address for the sign-in field when none is stored."), QStringLiteral("url"));
    // For start-up measurements: quit once the first frame of that screen is on screen.
    const QCommandLineOption exitAfterFirstFrame(
        QStringLiteral("exit-after-first-frame"),
        QStringLiteral("Quit after the first frame of a screen: loading, sign-in or signed-in."),
        QStringLiteral("screen"));
    parser.addOptions({serverHint, exitAfterFirstFrame});
    parser.process(app);

    DesktopHost host;
    try {
        host.runSetup();
    } catch (const HostFatalError &error) {
        std::fprintf(stderr, "calvex: %s\n", qPrintable(error.message()));
        return 1;
    }
    LocalStorage local(QDir(host.localDataDir()).filePath(LocalStorage::defaultFileName()));
    Persistence persistence(host, local, QString::fromUtf8(build::vaultPassword));
    AuthStore store;
    SessionService session(host, persistence, store);
    SignInShell shell(session);
    SignInShell::setInstance(&shell);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Calvex/Main.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    host.setWindow(window);

    if (parser.isSet(exitAfterFirstFrame)) {
        const QString wanted = parser.value(exitAfterFirstFrame);
        QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&shell, wanted] {
            const QString showing = shell.loading()         ? QStringLiteral("loading")
                                    : shell.authenticated() ? QStringLiteral("signed-in")
                                                            : QStringLiteral("sign-in");
            if (showing == wanted)
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        });
    }

    shell.start(StartupOptions{}, parser.value(serverHint).trimmed());
    return app.exec();
}
