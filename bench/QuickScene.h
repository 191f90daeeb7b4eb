#pragma once

// One QML scene of the Calvex module (or a bare floor written inline) in an offscreen window of
// its own, timed to its frames: the view benchmarks put theirs and their floor side by side on the
// same renderer.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>
#include <cstdlib>

namespace bench {

// The floor a list figure is measured against: a bare ListView of plain Text rows over the
// `texts` model, padded like the view beside it; `wrap` for texts longer than a line.
inline QByteArray textListFloorQml(int padding, bool wrap = false)
{
    return QByteArray("import QtQuick\n"
                      "ListView {\n"
                      "    required property var texts\n"
                      "    model: texts\n"
                      "    reuseItems: true\n"
                      "    delegate: Text { required property string display; width: ListView.view.width;"
                      " text: display; ") +
           (wrap ? "wrapMode: Text.Wrap; " : "") + "padding: " + QByteArray::number(padding) + " }\n}\n";
}

struct QuickScene
{
    QuickScene(const QByteArray &qml, const QVariantMap &properties, QSize size = {900, 700})
    {
        window.resize(size);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/Calvex/bench/Scene.qml")));
        if (!component.isReady())
            fail(component.errorString());
        // Placed and sized before it completes, as a view in a laid-out window is: a list that
        // completes at no size makes and throws away items for nothing.
        root = qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext()));
        if (!root)
            fail(component.errorString());
        component.setInitialProperties(root, properties);
        root->setParentItem(window.contentItem());
        root->setSize(window.size());
        component.completeCreate();
        if (component.isError())
            fail(component.errorString());
        window.show();
        frame();
        frame();
    }
    ~QuickScene() { delete root; }
    QuickScene(const QuickScene &) = delete;
    QuickScene &operator=(const QuickScene &) = delete;

    // Asks for a frame and waits until it is swapped; the main-thread seconds that took. update()
    // rather than requestUpdate(): a scene with nothing changed renders no frame for the latter.
    // The wait runs an event loop, as the application does: objects the views delete later go
    // then, which they never do from processEvents() called outside any loop.
    double frame()
    {
        QElapsedTimer t;
        t.start();
        QEventLoop loop;
        const QMetaObject::Connection swapped =
            QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, [] { fail(QStringLiteral("no frame within 30 s")); });
        timeout.start(30'000);
        window.update();
        loop.exec();
        QObject::disconnect(swapped);
        return t.nsecsElapsed() / 1e9;
    }

    [[noreturn]] static void fail(const QString &why)
    {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        std::exit(1);
    }

    QQuickWindow window;
    QQmlEngine engine;
    QQuickItem *root = nullptr;
};

} // namespace bench
