/*
 * Shows one run of markup as a painted item and reports what the pointer does over it. Setters
 * that affect the shape of the text, and a change of width, end in relayout(), which fetches a
 * layout, publishes its size and asks for a repaint, while colour and hiding only repaint.
 * Painting and link lookup read the same layout, so a link is found where its text is drawn. Hover
 * handlers update the pointer state first and the link second.
 */
#include "ContentTextView.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace calvex {

ContentTextView::ContentTextView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ContentTextView::setMarkup(const QString &markup)
{
    if (markup == m_markup)
        return;
    m_markup = markup;
    Q_EMIT markupChanged();
    relayout();
}

void ContentTextView::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    Q_EMIT fontChanged();
    relayout();
}

void ContentTextView::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    // The colour is given to draw() and is no part of the layout, so a repaint is enough.
    update();
}

void ContentTextView::setEmojiFamily(const QString &family)
{
    if (family == m_emojiFamily)
        return;
    m_emojiFamily = family;
    Q_EMIT emojiFamilyChanged();
    relayout();
}

QString ContentTextView::linkAt(qreal x, qreal y) const
{
    return m_layout ? m_layout->linkAt(QPointF(x, y)) : QString();
}

void ContentTextView::compact(QQuickTextDocument *document) const
{
    if (document)
        ContentTextLayout::compact(document->textDocument(), m_font, m_emojiFamily);
}

void ContentTextView::setInteractive(bool interactive)
{
    if (interactive == m_interactive)
        return;
    m_interactive = interactive;
    setAcceptHoverEvents(interactive);
    setAcceptedMouseButtons(interactive ? Qt::LeftButton : Qt::NoButton);
    if (interactive) {
        setCursor(Qt::IBeamCursor);
    } else {
        unsetCursor();
        // With hover events off no leave event can be relied on to end the hover, so it is ended
        // here.
        setHovered(false);
    }
    Q_EMIT interactiveChanged();
}

void ContentTextView::setRestDelay(int ms)
{
    if (ms == m_restDelay)
        return;
    m_restDelay = ms;
    // A new delay reaches m_pointer with the next setHovered call.
    Q_EMIT restDelayChanged();
}

void ContentTextView::setTextHidden(bool hidden)
{
    if (hidden == m_textHidden)
        return;
    m_textHidden = hidden;
    Q_EMIT textHiddenChanged();
    update();
}

void ContentTextView::setHovered(bool hovered)
{
    const RestingPointer::Change change = m_pointer.setHovered(hovered, m_restDelay, this);
    // Runs before the signals below, so that on leaving their handlers already see the link
    // updated.
    if (!hovered)
        pointAt({-1, -1});
    if (change.rested)
        Q_EMIT restedChanged();
    if (change.hovered)
        Q_EMIT hoveredChanged();
}

void ContentTextView::pointAt(QPointF point)
{
    const QString link = m_pointer.hovered() ? linkAt(point.x(), point.y()) : QString();
    if (link == m_hoveredLink)
        return;
    m_hoveredLink = link;
    setCursor(link.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    Q_EMIT hoveredLinkChanged();
}

// Hover events go on to what holds the run (a message shows its actions while it is hovered).
void ContentTextView::hoverEnterEvent(QHoverEvent *event)
{
    // pointAt looks for a link only while m_pointer is hovered, so this call comes first.
    setHovered(true);
    pointAt(event->position());
    event->ignore();
}

void ContentTextView::hoverMoveEvent(QHoverEvent *event)
{
    setHovered(true);
    pointAt(event->position());
    event->ignore();
}

void ContentTextView::hoverLeaveEvent(QHoverEvent *event)
{
    setHovered(false);
    event->ignore();
}

// A press goes on to what lies under the run unless it is on a link: the list still scrolls and
// the message still takes its own clicks.
void ContentTextView::mousePressEvent(QMouseEvent *event)
{
    m_pressedLink = linkAt(event->position().x(), event->position().y());
    // An ignored press brings no release here, so only presses on links are followed up.
    event->setAccepted(!m_pressedLink.isEmpty());
}

void ContentTextView::mouseReleaseEvent(QMouseEvent *event)
{
    // Targets are compared, not positions: a press on link a released on link b, or beside any
    // link, activates nothing.
    const QString link = std::exchange(m_pressedLink, QString());
    if (!link.isEmpty() && link == linkAt(event->position().x(), event->position().y()))
        Q_EMIT linkActivated(link);
}

void ContentTextView::mouseUngrabEvent()
{
    // A drag taken over by the list is no click.
    m_pressedLink.clear();
}

void ContentTextView::timerEvent(QTimerEvent *event)
{
    if (!m_pointer.rests(event))
        return QQuickPaintedItem::timerEvent(event);
    if (m_pointer.rested())
        Q_EMIT restedChanged();
}

void ContentTextView::paint(QPainter *painter)
{
    if (!m_layout || m_textHidden)
        return;
    painter->setRenderHint(QPainter::TextAntialiasing);
    m_layout->draw(painter, m_color);
}

void ContentTextView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Height has no part in wrapping, so only a new width asks for a layout.
    if (newGeometry.width() != oldGeometry.width())
        relayout();
}

void ContentTextView::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    relayout();
}

void ContentTextView::relayout()
{
    // Inside QML the first layout waits until every property is set.
    if (!isComponentComplete())
        return;
    auto next = ContentTextLayout::shared(m_markup, m_font, m_emojiFamily, widthValid() ? width() : -1);
    if (next == m_layout)
        return;
    // Stored before the size is published: in an item with no width set, setImplicitSize can
    // change the width and come back here through geometryChange, where getting the same layout
    // again ends the nested call at the comparison above.
    m_layout = std::move(next);
    const QSizeF size = m_layout->size();
    setImplicitSize(size.width(), size.height());
    Q_EMIT laidOut();
    update();
}

} // namespace calvex
