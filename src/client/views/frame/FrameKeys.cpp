/*
 * Turns a window's key presses into frame actions. WindowKeys filters the window's events and
 * offers each key press to the frame's handleKey(), which asks routeKey() for its meaning; a
 * handled press stops there.
 */
#include "FrameKeys.h"

#include "ChatLayoutModel.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace calvex {

namespace frame {

KeyAction routeKey(int key, Qt::KeyboardModifiers modifiers, bool dialogOpen)
{
    // Qt can set the keypad bit on arrow keys, as on macOS, and the exact comparisons below would
    // then fail.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    if (key == Qt::Key_K && (mods & (Qt::ControlModifier | Qt::MetaModifier)) && !(mods & Qt::ShiftModifier))
        return KeyAction::ToggleSearch;
    // Checked after the search key, because the open search itself counts as a dialog and must
    // still be closable by that key.
    if (dialogOpen)
        return KeyAction::None;
    // An exact match, so Control+Alt+Up is left to the focused view.
    if (mods == Qt::AltModifier) {
        switch (key) {
        case Qt::Key_Up:
            return KeyAction::PreviousChannel;
        case Qt::Key_Down:
            return KeyAction::NextChannel;
        case Qt::Key_Left:
            return KeyAction::Back;
        case Qt::Key_Right:
            return KeyAction::Forward;
        default:
            return KeyAction::None;
        }
    }
    if (mods == (Qt::AltModifier | Qt::ShiftModifier)) {
        if (key == Qt::Key_Up)
            return KeyAction::PreviousUnread;
        if (key == Qt::Key_Down)
            return KeyAction::NextUnread;
    }
    return KeyAction::None;
}

} // namespace frame

WindowKeys::WindowKeys(QObject *parent) : QObject(parent) {}

WindowKeys::~WindowKeys()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void WindowKeys::setWindow(QObject *object)
{
    // An object that is not a QQuickWindow becomes null, which detaches the filter.
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    Q_EMIT windowChanged();
}

void WindowKeys::setFrame(ChatLayoutModel *frame)
{
    if (frame == m_frame)
        return;
    m_frame = frame;
    Q_EMIT frameChanged();
}

bool WindowKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::KeyPress && m_frame) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_frame->handleKey(key->key(), int(key->modifiers()))) {
            key->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace calvex
