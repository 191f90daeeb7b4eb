#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QQuickWindow>

namespace calvex {

class ChatLayoutModel;

namespace frame {

enum class KeyAction {
    None,
    ToggleSearch,
    PreviousChannel,
    NextChannel,
    PreviousUnread,
    NextUnread,
    Back,
    Forward
};

// The workspace's own keys, which come before anything a focused view does with them:
//   Control+K (Control or Command, without Shift)  toggles the search
//   Alt+Up / Alt+Down                              the previous / next channel of the sidebar
//   Alt+Shift+Up / Alt+Shift+Down                  the previous / next channel with unread messages
//   Alt+Left / Alt+Right                           back / forward in the history
// While a dialog covers the workspace only the search toggle passes.
KeyAction routeKey(int key, Qt::KeyboardModifiers modifiers, bool dialogOpen);

} // namespace frame

// Hands the window's key presses to the workspace frame before the focused item sees them, and
// swallows those the frame acts on (a text field's own Control+K among them).
class WindowKeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The window (a QQuickWindow; typed as an object for QML tooling).
    Q_PROPERTY(QObject *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(calvex::ChatLayoutModel *frame READ frame WRITE setFrame NOTIFY frameChanged)

public:
    explicit WindowKeys(QObject *parent = nullptr);
    ~WindowKeys() override;

    QObject *window() const { return m_window; }
    void setWindow(QObject *window);
    ChatLayoutModel *frame() const { return m_frame; }
    void setFrame(ChatLayoutModel *frame);

Q_SIGNALS:
    void windowChanged();
    void frameChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> m_window;
    QPointer<ChatLayoutModel> m_frame;
};

} // namespace calvex
