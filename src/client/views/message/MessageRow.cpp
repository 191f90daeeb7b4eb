/*
 * Tracks the pointer over a message row, runs its entry animation and draws its highlight and
 * focus ring. Hover events and the timer feed m_pointer, whose reported changes become signals.
 * The style supplies delays, sizes and colours and is fetched on first need. Setters that affect
 * the drawing request an update, after which updatePaintNode rebuilds the rectangles from the
 * current state.
 */
#include "MessageRow.h"

#include "MessageStyle.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QVariantAnimation>

namespace calvex {

MessageRow::MessageRow(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope);
    // Without this flag the scene graph would not call updatePaintNode for the item.
    setFlag(ItemHasContents);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::RightButton);
}

MessageRow::~MessageRow() = default;

void MessageRow::componentComplete()
{
    QQuickItem::componentComplete();
    style();
}

// Looks the style up again while there is none, and connects to it only when one is found. The
// pointer returned may be null, so callers check it.
MessageStyle *MessageRow::style()
{
    if (!m_style) {
        m_style = MessageStyle::forEngine(qmlEngine(this));
        if (m_style)
            connect(m_style, &MessageStyle::changed, this, &MessageRow::restyle);
    }
    return m_style;
}

void MessageRow::restyle()
{
    if (m_highlighted || m_ringShown)
        update();
}

void MessageRow::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
    Q_EMIT highlightedChanged();
}

void MessageRow::setRingShown(bool shown)
{
    if (shown == m_ringShown)
        return;
    m_ringShown = shown;
    update();
    Q_EMIT ringShownChanged();
}

void MessageRow::setHighlightTop(qreal top)
{
    if (top == m_highlightTop)
        return;
    m_highlightTop = top;
    if (m_highlighted || m_ringShown)
        update();
    Q_EMIT highlightTopChanged();
}

// Replaces an animation still running, so two never drive the arrival together. Without animation
// or style the row goes straight to 1 and is fully shown.
void MessageRow::startArrival(bool animate)
{
    delete std::exchange(m_animation, nullptr);
    MessageStyle *s = style();
    if (!animate || !s) {
        setArrival(1);
        return;
    }
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(s->values().entryDuration);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setArrival(value.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        setArrival(1);
        // Deletion is deferred because this runs inside the animation's own signal. Clearing the
        // member first keeps a later startArrival from deleting it a second time.
        if (m_animation)
            std::exchange(m_animation, nullptr)->deleteLater();
    });
    // Set before the start, so the row does not show at its old arrival value first.
    setArrival(0);
    m_animation->start();
}

void MessageRow::setArrival(qreal arrival)
{
    if (arrival == m_arrival)
        return;
    m_arrival = arrival;
    Q_EMIT arrivalChanged();
}

void MessageRow::setHovered(bool hovered)
{
    // Calling style() fills m_style, which is then read directly. On leaving, or without a style,
    // the delay passed is -1.
    const int delay = hovered && style() ? m_style->values().restDelay : -1;
    const RestingPointer::Change change = m_pointer.setHovered(hovered, delay, this);
    if (change.rested)
        Q_EMIT restedChanged();
    if (change.hovered)
        Q_EMIT hoveredChanged();
}

void MessageRow::hoverEnterEvent(QHoverEvent *)
{
    setHovered(true);
}

void MessageRow::hoverLeaveEvent(QHoverEvent *)
{
    setHovered(false);
}

void MessageRow::timerEvent(QTimerEvent *event)
{
    // A timer event that m_pointer does not recognise belongs to the base class and is handed on.
    if (!m_pointer.rests(event))
        return QQuickItem::timerEvent(event);
    if (m_pointer.rested())
        Q_EMIT restedChanged();
}

void MessageRow::mousePressEvent(QMouseEvent *event)
{
    m_rightPressed = event->button() == Qt::RightButton;
    event->setAccepted(m_rightPressed);
}

void MessageRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The press must have been a right one, and the release must fall inside the row. Dragging off
    // before releasing therefore opens no menu.
    const bool click = std::exchange(m_rightPressed, false) && event->button() == Qt::RightButton &&
                       contains(event->position());
    if (click)
        Q_EMIT contextMenuRequested();
}

QSGNode *MessageRow::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    // Clamped so the area never gets a negative height: a top of 60 in a row 40 high gives 40, an
    // empty area, and nothing is drawn.
    const qreal top = std::min(m_highlightTop, height());
    const QRectF area(0, top, width(), height() - top);
    if ((!m_highlighted && !m_ringShown) || area.isEmpty() || !m_style || !window()) {
        // The old node is this method's to dispose of when it returns none.
        delete old;
        return nullptr;
    }
    const MessageStyle::Values &v = m_style->values();
    // The fill, then the ring's four sides, drawn inside the area as a bordered rectangle is.
    QSGNode *node = old;
    if (!node) {
        node = new QSGNode;
        for (int i = 0; i < 5; ++i) {
            QSGRectangleNode *part = window()->createRectangleNode();
            // Lets deleting the parent node delete its five rectangles as well.
            part->setFlag(QSGNode::OwnedByParent);
            node->appendChildNode(part);
        }
    }
    // Half the height is the limit, so the top and bottom sides cannot overlap: a ring of 2 in an
    // area 3 high is drawn 1.5 wide.
    const qreal ring = m_ringShown ? std::min<qreal>(v.ringWidth, area.height() / 2) : 0;
    // The order must match the child nodes, with the fill first so it lies under the ring. Parts
    // not wanted become empty rectangles, which keeps the node count fixed. The left and right
    // sides stop short of the top and bottom ones, so no corner is painted twice; an area 40 high
    // with a ring of 2 has sides 36 high.
    const QRectF parts[] = {
        m_highlighted ? area : QRectF(),
        QRectF(area.left(), area.top(), area.width(), ring),
        QRectF(area.left(), area.bottom() - ring, area.width(), ring),
        QRectF(area.left(), area.top() + ring, ring, area.height() - 2 * ring),
        QRectF(area.right() - ring, area.top() + ring, ring, area.height() - 2 * ring),
    };
    int i = 0;
    for (QSGNode *child = node->firstChild(); child; child = child->nextSibling(), ++i) {
        auto *part = static_cast<QSGRectangleNode *>(child);
        part->setRect(parts[i]);
        part->setColor(i == 0 ? v.highlight : v.focusRing);
    }
    return node;
}

} // namespace calvex
