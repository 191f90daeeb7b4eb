/*
 * Draws the parts of a message around its body and measures the header that the body sits under.
 * An input change passes through set to relayout, which settles the header height at once and
 * schedules a polish. The polish lays out the texts and sizes the item, and paint then draws from
 * those stored layouts. All of this waits for the shared style, which is attached on component
 * completion or on joining a window. Presses are kept only when they land on a person's avatar.
 */
#include "MessageChrome.h"

#include "MessageStyle.h"

#include <QCursor>
#include <QPaintDevice>
#include <QPainter>
#include <QQmlEngine>

#include <cmath>

namespace calvex {

MessageChrome::MessageChrome(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setObjectName(QStringLiteral("message-chrome"));
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

// An equal value stops here, so rebinding the same data costs no layout. The layout runs before
// contentChanged, so a handler of that signal already reads the new header height.
template <typename T>
void MessageChrome::set(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    relayout();
    Q_EMIT contentChanged();
}

void MessageChrome::setSenderName(const QString &name)
{
    set(m_senderName, name);
}

void MessageChrome::setInitial(const QString &initial)
{
    set(m_initial, initial);
}

void MessageChrome::setTime(const QString &time)
{
    set(m_time, time);
}

void MessageChrome::setEdited(bool edited)
{
    set(m_edited, edited);
}

void MessageChrome::setAgent(bool agent)
{
    set(m_agent, agent);
}

void MessageChrome::setPresence(const QString &presence)
{
    set(m_presence, presence);
}

void MessageChrome::setFirstInGroup(bool first)
{
    set(m_first, first);
}

void MessageChrome::setPinned(bool pinned)
{
    set(m_pinned, pinned);
}

void MessageChrome::setTimeShown(bool shown)
{
    set(m_timeShown, shown);
}

// With the time "14:05" and the mark "edited" this gives "14:05  (edited)". Without a style there
// is no mark text, so the bare time is returned.
QString MessageChrome::stamp() const
{
    return m_edited && m_style ? m_time + QStringLiteral("  (") + m_style->values().edited + QLatin1Char(')')
                               : m_time;
}

QRectF MessageChrome::avatarRect() const
{
    if (!m_first || !m_style)
        return {};
    const int side = m_style->values().avatar;
    return {0, 0, qreal(side), qreal(side)};
}

void MessageChrome::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    attachStyle();
}

void MessageChrome::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickPaintedItem::itemChange(change, data);
    // A row made outside QML (or before its engine is known) finds its style on joining a scene.
    if (change == ItemSceneChange && data.window && !m_style)
        attachStyle();
}

// Reached from both componentComplete and itemChange; the early return keeps the style from being
// connected twice. If no style can be had yet, m_style stays null and a later call tries again.
void MessageChrome::attachStyle()
{
    if (m_style)
        return;
    m_style = MessageStyle::forEngine(qmlEngine(this));
    if (!m_style)
        return;
    connect(m_style, &MessageStyle::changed, this, [this] {
        relayout();
        update();
    });
    relayout();
}

void MessageChrome::relayout()
{
    if (!m_style)
        return;
    // The header's height is what the row's layout reads, at once; the item's own size only
    // bounds what it paints, and is worked out once per frame, however many inputs changed.
    const MessageStyle::Values &v = m_style->values();
    // With a name height of 17, a gap of 2 and a marker height of 14, a pinned first message gets
    // 33, a pinned grouped one 14 and a plain grouped one 0.
    qreal header = m_first ? v.nameHeight : 0;
    if (m_pinned)
        header += (m_first ? v.stackGap : 0) + v.markerHeight;
    if (header != m_headerHeight) {
        m_headerHeight = header;
        Q_EMIT headerHeightChanged();
    }
    setAcceptHoverEvents(clickable());
    // Once hover events are off, no later move or leave would take the pointing hand away, so it
    // is dropped here.
    if (!clickable())
        unsetCursor();
    polish();
}

// Runs before the frame is drawn, after a polish request from relayout. It prepares the static
// texts that paint uses, so the branches here and in paint must test the same flags in the same
// order.
void MessageChrome::updatePolish()
{
    if (!m_style)
        return;
    const MessageStyle::Values &v = m_style->values();
    const qreal textX = v.avatar + v.gap;
    qreal width = 0;
    qreal height = m_headerHeight;
    if (m_first) {
        m_nameText = m_style->nameText(m_senderName);
        m_stampText = m_style->smallText(stamp());
        const qreal line = m_nameText.size().width() + v.lineGap + m_stampText.size().width();
        width = std::max<qreal>(v.avatar + v.dotOverhang, textX + line);
        // The presence dot hangs over the avatar's edge, so the item must cover the overhang too
        // or the dot would be cut off.
        height = std::max<qreal>(height, v.avatar + v.dotOverhang);
    } else if (m_timeShown) {
        // The bare time is used here, without the edited mark that stamp adds, since it has to fit
        // the avatar's column.
        m_stampText = m_style->smallText(m_time);
        width = v.avatar;
        height = std::max(height, v.stackGap + v.smallHeight);
    }
    if (m_pinned)
        width = std::max(width, textX + v.iconSize + v.iconGap + v.pinnedWidth);
    setX(v.inset);
    // In steps, so that a row shown for another message mostly keeps the surface it paints on.
    constexpr qreal step = 32;
    // A width of 200 becomes 224, seven steps of 32, and anything from 193 to 224 shares that
    // size.
    setSize(QSizeF(std::ceil(width / step) * step, std::ceil(height)));
    // The size may come out unchanged while the texts or colours differ, so a repaint is requested
    // explicitly.
    update();
}

void MessageChrome::paint(QPainter *painter)
{
    if (!m_style)
        return;
    const MessageStyle::Values &v = m_style->values();
    painter->setRenderHint(QPainter::TextAntialiasing);
    const qreal textX = v.avatar + v.gap;

    if (m_first) {
        painter->drawImage(QPointF(0, 0), m_style->avatar(m_initial, m_agent, m_presence,
                                                          painter->device()->devicePixelRatioF()));
        // The sender line: the name, then the time on the same baseline.
        painter->setFont(v.name);
        painter->setPen(m_agent ? v.accentText : v.text);
        painter->drawStaticText(QPointF(textX, 0), m_nameText);
        painter->setFont(v.small);
        painter->setPen(v.subtle);
        // Static text is placed by its top edge. Moving the smaller text down by the difference in
        // ascents, 3 for ascents of 13 and 10, puts both on one baseline.
        painter->drawStaticText(QPointF(textX + m_nameText.size().width() + v.lineGap,
                                        v.nameMetrics.ascent() - v.smallMetrics.ascent()),
                                m_stampText);
    } else if (m_timeShown) {
        painter->setFont(v.small);
        painter->setPen(v.subtle);
        // Right-aligned, so the time ends where the avatar's column ends.
        painter->drawStaticText(QPointF(v.avatar - m_stampText.size().width(), v.stackGap), m_stampText);
    }

    if (m_pinned) {
        const qreal top = m_first ? v.nameHeight + v.stackGap : 0;
        painter->setFont(v.markerIcon);
        painter->setPen(v.warning);
        painter->drawText(QRectF(textX, top, v.iconSize, v.iconSize), Qt::AlignCenter, v.pinGlyph);
        painter->setFont(v.small);
        painter->setPen(v.warningText);
        // Drawing at a point takes the baseline rather than the top, hence the added ascent.
        painter->drawText(QPointF(textX + v.iconSize + v.iconGap, top + v.smallMetrics.ascent()), v.pinned);
    }
}

void MessageChrome::mousePressEvent(QMouseEvent *event)
{
    // Anywhere but on a person's avatar the press goes on to what lies under the chrome.
    m_pressedOnAvatar = clickable() && avatarRect().contains(event->position());
    event->setAccepted(m_pressedOnAvatar);
}

// A click needs both press and release on the avatar. The exchange clears the flag whatever the
// outcome, so a release elsewhere leaves nothing behind for the next one.
void MessageChrome::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = std::exchange(m_pressedOnAvatar, false) && avatarRect().contains(event->position());
    if (click)
        Q_EMIT avatarClicked();
}

void MessageChrome::hoverMoveEvent(QHoverEvent *event)
{
    if (clickable() && avatarRect().contains(event->position()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // Ignored even over the avatar, so that this item does not claim the hover for itself.
    event->ignore();
}

void MessageChrome::hoverLeaveEvent(QHoverEvent *event)
{
    unsetCursor();
    event->ignore();
}

} // namespace calvex
