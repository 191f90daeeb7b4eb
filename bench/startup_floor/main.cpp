// The floor of the start-up figures: the smallest Qt Quick program that shows a window like
// calvex's loading screen and quits after its first frame. With --controls the window is a bare
// Qt Quick Controls ApplicationWindow with one Label (the style Qt picks by default), the floor of
// the figures whose screens are built of controls.

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const bool controls = QCoreApplication::arguments().contains(QStringLiteral("--controls"));
    QQmlApplicationEngine engine;
    if (controls) {
        engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 1200
    height: 800
    visible: true
    title: "floor"
    Label { anchors.centerIn: parent; text: "Chargement..." }
}
)");
    } else {
        engine.loadData(R"(
import QtQuick
import QtQuick.Window
Window {
    width: 1200
    height: 800
    visible: true
    title: "floor"
    Text { anchors.centerIn: parent; text: "Chargement..." }
}
)");
    }
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    // The moment the frame is out, on the clock the measuring program reads too (the teardown that
    // follows is not part of start-up).
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [] {
            std::printf("first frame at %lld ns\n",
                        static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
            std::fflush(stdout);
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    return app.exec();
}
