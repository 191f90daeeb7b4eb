#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>

class QTimer;
class QWindow;

namespace calvex {

class LocalStorage;

// The window's size, position and maximised state across restarts, kept in local storage. The
// normal geometry is remembered apart from the maximised flag, so that leaving the maximised
// state after a restart gives back the size the user had chosen. A stored place that no screen
// shows any more (a monitor unplugged) is brought back onto a screen.
class WindowGeometry : public QObject
{
    Q_OBJECT

public:
    struct State
    {
        QRect normal;
        bool maximized = false;
        bool operator==(const State &) const = default;
    };

    explicit WindowGeometry(LocalStorage &storage, QObject *parent = nullptr);
    ~WindowGeometry() override;

    // Puts `window` where it was last time (nothing changes without a stored state), then follows
    // its changes and stores them a moment after they settle, and at once when the window goes.
    // Best called before the window is first shown, so that it opens in its place.
    void attach(QWindow *window);
    // Stores a pending change now.
    void flush();

    static std::optional<State> parse(const QString &text);
    static QString serialise(const State &state);
    // `wanted` moved and shrunk as little as needed to lie within one of the screens' available
    // areas: the one holding its centre, else the first; never below `minimum` unless the screen
    // is smaller still.
    static QRect fitted(const QRect &wanted, const QList<QRect> &available, const QSize &minimum);

private:
    void changed();

    LocalStorage &m_storage;
    QPointer<QWindow> m_window;
    QTimer *m_save;
    State m_state;
    bool m_pending = false;
};

} // namespace calvex
