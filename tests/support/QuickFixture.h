#pragma once

// Loads one component of the Calvex QML module into an offscreen window and drives it as a user
// would: finds items by objectName, clicks, types and presses keys, waits for frames and grabs
// them. Header-only, for the view tests (they link calvex_views and its plugin).
//
// The test's .cpp imports the module's plugin once:
//     Q_IMPORT_QML_PLUGIN(CalvexPlugin)
// and then, for example:
//     QuickFixture ui;
//     QQuickItem *nav = ui.load("NavRail", {{"frame", QVariant::fromValue(model)}});
//     QVERIFY(ui.click("nav-rail-dms"));
//     QCOMPARE(model->activeSection(), "dms");

#include "common/InterfaceFont.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace calvex::test {

class QuickFixture
{
public:
    explicit QuickFixture(QSize size = {1200, 800})
    {
        // The interface's own text face, so that grabbed frames look as they do in the app.
        useInterfaceFont();
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&m_engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                m_warnings << e.toString();
        });
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(size);
        QObject::connect(m_window.get(), &QQuickWindow::frameSwapped, [this] { ++m_frames; });
    }

    ~QuickFixture()
    {
        delete m_root.data();
        m_window.reset();
    }

    QuickFixture(const QuickFixture &) = delete;
    QuickFixture &operator=(const QuickFixture &) = delete;

    // Makes `type` of the Calvex module with the given initial properties (required ones among
    // them), fills the window with it, shows the window and waits for its first frame. Null when
    // the component fails; errors() says why.
    QQuickItem *load(const QString &type, const QVariantMap &properties = {}, const QStringList &imports = {})
    {
        QByteArray text;
        for (const QString &import :
             QStringList{QStringLiteral("QtQuick"), QStringLiteral("Calvex")} + imports)
            text += "import " + import.toUtf8() + "\n";
        text += type.toUtf8() + " {}\n";
        return loadQml(text, properties);
    }

    // The same for a whole QML text whose root is an Item.
    QQuickItem *loadQml(const QByteArray &qml, const QVariantMap &properties = {})
    {
        QQmlComponent component(&m_engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/Calvex/tests/Fixture.qml")));
        if (component.isError()) {
            m_errors = component.errorString();
            return nullptr;
        }
        QObject *object = component.createWithInitialProperties(properties);
        auto *item = qobject_cast<QQuickItem *>(object);
        if (!item) {
            m_errors = component.errorString();
            delete object;
            return nullptr;
        }
        delete m_root.data();
        m_root = item;
        item->setParentItem(m_window->contentItem());
        fit();
        QObject::connect(m_window.get(), &QQuickWindow::widthChanged, item, [this] { fit(); });
        QObject::connect(m_window.get(), &QQuickWindow::heightChanged, item, [this] { fit(); });
        m_window->show();
        (void)QTest::qWaitForWindowExposed(m_window.get());
        waitForFrame();
        return item;
    }

    QQuickWindow *window() const { return m_window.get(); }
    QQuickItem *root() const { return m_root; }
    QQmlEngine &engine() { return m_engine; }
    QString errors() const { return m_errors; }
    // QML warnings seen since the fixture was made (binding errors, type errors).
    QStringList warnings() const { return m_warnings; }

    // The item named `name` anywhere in the window, popups included; the first in tree order.
    QQuickItem *find(const QString &name) const { return find(m_window->contentItem(), name); }
    template <typename T>
    T *findAs(const QString &name) const
    {
        return qobject_cast<T *>(find(name));
    }
    // Every item named `name`, in tree order (the rows a Repeater or a ListView made).
    QList<QQuickItem *> findAll(const QString &name) const
    {
        QList<QQuickItem *> found;
        collect(m_window->contentItem(), name, found);
        return found;
    }
    // Found, visible and inside the window.
    bool shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && visibleOnScreen(item);
    }

    // A missing item is not on screen: a check fails instead of the whole run stopping.
    static bool visibleOnScreen(QQuickItem *item)
    {
        if (!item || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
            return false;
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QQuickWindow *w = item->window();
        return w && rect.intersects(QRectF(0, 0, w->width(), w->height()));
    }

    // Clicks the centre of the item (or `at` inside it); false when it is not shown.
    bool click(const QString &name, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton)
    {
        QQuickItem *item = find(name);
        return item && click(item, modifiers, button);
    }
    bool click(QQuickItem *item, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton, std::optional<QPointF> at = std::nullopt)
    {
        if (!item || !visibleOnScreen(item))
            return false;
        QTest::mouseClick(m_window.get(), button, modifiers, scenePoint(item, at));
        waitForFrame();
        return true;
    }
    // A click at a point of the window.
    void clickAt(QPoint point, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(m_window.get(), Qt::LeftButton, modifiers, point);
        waitForFrame();
    }
    bool doubleClick(const QString &name)
    {
        QQuickItem *item = find(name);
        if (!item || !visibleOnScreen(item))
            return false;
        const QPoint p = scenePoint(item);
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(m_window.get(), Qt::LeftButton, {}, p);
        waitForFrame();
        return true;
    }
    bool hover(const QString &name)
    {
        QQuickItem *item = find(name);
        if (!item || !visibleOnScreen(item))
            return false;
        QTest::mouseMove(m_window.get(), scenePoint(item));
        waitForFrame();
        return true;
    }

    // Key presses go to the window's focus item, as they would from the keyboard.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(m_window.get(), key, modifiers);
        waitForFrame();
    }
    void type(const QString &text)
    {
        // One key event per character, with its text, as a keyboard layout delivers them.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, m_window.get(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        waitForFrame();
    }
    // Gives keyboard focus to the named item (a text field before typing).
    bool focus(const QString &name)
    {
        QQuickItem *item = find(name);
        if (!item)
            return false;
        item->forceActiveFocus(Qt::TabFocusReason);
        return item->hasActiveFocus();
    }

    // Schedules a frame and waits until it is out; false after five seconds without one.
    bool waitForFrame()
    {
        const int before = m_frames;
        m_window->update();
        return QTest::qWaitFor([&] { return m_frames > before; }, 5000);
    }
    QImage grab()
    {
        waitForFrame();
        return m_window->grabWindow();
    }

    // With CALVEX_GRAB_DIR set, saves the window's frame there as <name>.png, for looking at a
    // screen the test has set up; does nothing otherwise.
    void saveGrab(const QString &name)
    {
        const QString dir = qEnvironmentVariable("CALVEX_GRAB_DIR");
        if (!dir.isEmpty())
            grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    static QPoint scenePoint(QQuickItem *item, std::optional<QPointF> at = std::nullopt)
    {
        const QPointF local = at.value_or(QPointF(item->width() / 2, item->height() / 2));
        return item->mapToScene(local).toPoint();
    }

private:
    static QQuickItem *find(QQuickItem *from, const QString &name)
    {
        if (from->objectName() == name)
            return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }
    static void collect(QQuickItem *from, const QString &name, QList<QQuickItem *> &found)
    {
        if (from->objectName() == name)
            found << from;
        for (QQuickItem *child : from->childItems())
            collect(child, name, found);
    }
    void fit()
    {
        if (m_root)
            m_root->setSize(QSizeF(m_window->width(), m_window->height()));
    }

    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_root;
    QString m_errors;
    QStringList m_warnings;
    int m_frames = 0;
};

} // namespace calvex::test
