#include "BuildSettings.h"
#include "admin/SettingsModel.h"
#include "client/i18n/TextCatalogue.h"
#include "client/session/SessionStartup.h"
#include "common/InterfaceFont.h"
#include "composition/ProcessParts.h"
#include "frame/WindowGeometry.h"
#include "frame/WindowShell.h"
#include "host/DesktopHost.h"
#include "sidebar/SidebarModel.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <chrono>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    useInterfaceFont();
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
        QStringLiteral("Quit after the first frame of a screen: loading, sign-in, signed-in, or sidebar "
                       "(the workspace's sidebar listing its channels)."),
        QStringLiteral("screen"));
    // For looking at the interface without a display: saves the frame that ends the run as PNG.
    const QCommandLineOption grabFrame(
        QStringLiteral("grab-frame"),
        QStringLiteral("With --exit-after-first-frame, save that frame to <png>."), QStringLiteral("png"));
    // For start-up measurements with a stored session: quit once the account stream is live.
    const QCommandLineOption exitWhenLive(
        QStringLiteral("exit-when-live"),
        QStringLiteral("Quit once the workspace's account stream has delivered its first event."));
    parser.addOptions({serverHint, exitAfterFirstFrame, grabFrame, exitWhenLive});
    parser.process(app);

    ProcessPartsOptions options;
    // A fatal failure after set-up (the vault's salt file, the key derivation) stops the program.
    options.desktop.onFatal = [](const QString &message) {
        std::fprintf(stderr, "calvex: %s\n", qPrintable(message));
        QCoreApplication::exit(1);
    };
    std::unique_ptr<ProcessParts> process;
    try {
        process = std::make_unique<ProcessParts>(std::move(options));
    } catch (const HostFatalError &error) {
        std::fprintf(stderr, "calvex: %s\n", qPrintable(error.message()));
        return 1;
    }
    DesktopHost &host = *process->desktopHost();
    // The texts of the interface, before anything shows one.
    i18n::install();
    // In the language chosen in the settings, from the first screen on.
    i18n::installed()->setLanguage(SettingsModel::storedLanguage(&process->localStorage()));
    WindowShell shell(process->workspaceParts());
    WindowShell::setInstance(&shell);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Calvex/Main.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window) {
        std::fprintf(stderr, "calvex: an error occurred while running the application\n");
        return 1;
    }
    host.setWindow(window);
    shell.followWindow(window);
    // The window comes back with the size, place and maximised state it was left in, and opens
    // there.
    WindowGeometry geometry(process->localStorage());
    geometry.attach(window);
    window->setVisible(true);

    bool quitting = false;
    if (parser.isSet(exitAfterFirstFrame)) {
        const QString wanted = parser.value(exitAfterFirstFrame);
        const QString grabPath = parser.value(grabFrame);
        // Whether the sidebar listed channels when the frame now swapped was prepared.
        auto filled = std::make_shared<bool>(false);
        if (wanted == QLatin1String("sidebar"))
            QObject::connect(window, &QQuickWindow::afterAnimating, &app, [filled, window] {
                *filled = *filled || SidebarModel::listsChannelsIn(window);
            });
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &app, [&shell, &quitting, wanted, window, grabPath, filled] {
                const QString showing = *filled                 ? QStringLiteral("sidebar")
                                        : shell.loading()       ? QStringLiteral("loading")
                                        : shell.authenticated() ? QStringLiteral("signed-in")
                                                                : QStringLiteral("sign-in");
                if (quitting || showing != wanted)
                    return;
                quitting = true;
                // The moment the frame is out, on the clock a measuring program reads too.
                std::printf(
                    "first frame at %lld ns\n",
                    static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
                std::fflush(stdout);
                if (!grabPath.isEmpty()) {
                    // Grabbed once the frame is out: inside frameSwapped the first frame reads back empty.
                    QMetaObject::invokeMethod(
                        window,
                        [window, grabPath] {
                            if (!window->grabWindow().save(grabPath))
                                std::fprintf(stderr, "calvex: could not save %s\n", qPrintable(grabPath));
                            QCoreApplication::quit();
                        },
                        Qt::QueuedConnection);
                    return;
                }
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            });
    }

    if (parser.isSet(exitWhenLive)) {
        QObject::connect(&shell, &WindowShell::workspaceChanged, &app, [&shell] {
            if (WorkspaceRoot *root = shell.workspace())
                QObject::connect(root, &WorkspaceRoot::accountStreamLive, qApp, &QCoreApplication::quit,
                                 Qt::QueuedConnection);
        });
    }

    // The session starts once the first frame is out: the window appears at once, and the vault's
    // key derivation and the first requests run behind the loading screen. The icon too: reading it
    // loads the image plugins.
    const QString hint = parser.value(serverHint).trimmed();
    auto started = std::make_shared<QMetaObject::Connection>();
    *started = QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [&shell, &engine, &quitting, hint, started] {
            QObject::disconnect(*started);
            if (quitting)
                return;
            QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/128x128.png")));
            // With a stored session, starting also builds the workspace's frame, hidden, while
            // the vault's key is derived (Main.qml).
            shell.start(StartupOptions{}, hint);
            // The channel page (and, for a sign-in still to come, the frame) load on the QML
            // loader thread meanwhile, instead of later with the window waiting; kept so that the
            // loaded types stay cached until they are made.
            for (const char *screen : {"frame/ChatLayout.qml", "channel/ChannelPage.qml"})
                new QQmlComponent(&engine, QUrl(QStringLiteral("qrc:/Calvex/") + QLatin1String(screen)),
                                  QQmlComponent::Asynchronous, &engine);
        },
        Qt::QueuedConnection);
    return app.exec();
}
