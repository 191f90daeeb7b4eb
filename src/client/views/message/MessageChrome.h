#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QStaticText>
#include <QtQml/qqmlregistration.h>

namespace calvex {

class MessageStyle;

// What a message shows around its text, drawn in one pass: for the first message of a group the
// avatar (the sender's letter on grey, or a robot on indigo for an agent) with its presence dot,
// the sender's name and the time with the "edited" mark; the pinned marker; for a grouped message
// the time in the avatar's column while `timeShown`. It sits at the row's left margin, sized to
// what it draws, and tells how high the text column's header is (`headerHeight`), under which the
// body goes. Colours, fonts and sizes come from the list's shared MessageStyle.
//
// A click on a person's avatar is `avatarClicked`; `avatarRect` is where the avatar is drawn.
class MessageChrome : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString senderName READ senderName WRITE setSenderName NOTIFY contentChanged)
    Q_PROPERTY(QString initial READ initial WRITE setInitial NOTIFY contentChanged)
    Q_PROPERTY(QString time READ time WRITE setTime NOTIFY contentChanged)
    Q_PROPERTY(bool edited READ edited WRITE setEdited NOTIFY contentChanged)
    Q_PROPERTY(bool agent READ agent WRITE setAgent NOTIFY contentChanged)
    Q_PROPERTY(QString presence READ presence WRITE setPresence NOTIFY contentChanged)
    Q_PROPERTY(bool firstInGroup READ firstInGroup WRITE setFirstInGroup NOTIFY contentChanged)
    Q_PROPERTY(bool pinned READ pinned WRITE setPinned NOTIFY contentChanged)
    Q_PROPERTY(bool timeShown READ timeShown WRITE setTimeShown NOTIFY contentChanged)
    Q_PROPERTY(qreal headerHeight READ headerHeight NOTIFY headerHeightChanged)
    Q_PROPERTY(QRectF avatarRect READ avatarRect NOTIFY contentChanged)

public:
    explicit MessageChrome(QQuickItem *parent = nullptr);

    QString senderName() const { return m_senderName; }
    void setSenderName(const QString &name);
    QString initial() const { return m_initial; }
    void setInitial(const QString &initial);
    QString time() const { return m_time; }
    void setTime(const QString &time);
    bool edited() const { return m_edited; }
    void setEdited(bool edited);
    bool agent() const { return m_agent; }
    void setAgent(bool agent);
    QString presence() const { return m_presence; }
    void setPresence(const QString &presence);
    bool firstInGroup() const { return m_first; }
    void setFirstInGroup(bool first);
    bool pinned() const { return m_pinned; }
    void setPinned(bool pinned);
    bool timeShown() const { return m_timeShown; }
    void setTimeShown(bool shown);
    qreal headerHeight() const { return m_headerHeight; }
    // Empty unless the avatar is drawn.
    QRectF avatarRect() const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void contentChanged();
    void headerHeightChanged();
    void avatarClicked();

protected:
    void componentComplete() override;
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;

private:
    template <typename T>
    void set(T &field, const T &value);
    bool clickable() const { return m_first && !m_agent; }
    // The time on the sender line, with the edited mark.
    QString stamp() const;
    void attachStyle();
    // Works out the header's height and asks for the item's size; called whenever an input changes.
    void relayout();

    QPointer<MessageStyle> m_style;
    QString m_senderName;
    QString m_initial;
    QString m_time;
    QString m_presence;
    bool m_edited = false;
    bool m_agent = false;
    bool m_first = false;
    bool m_pinned = false;
    bool m_timeShown = false;
    bool m_pressedOnAvatar = false;
    qreal m_headerHeight = 0;
    // The sender's name, and the time with its mark (alone on a grouped message), laid out.
    QStaticText m_nameText;
    QStaticText m_stampText;
};

} // namespace calvex
