#include "ContentTextView.h"

#include <QPainter>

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
    m_layout.setMarkup(markup);
    Q_EMIT markupChanged();
    relayout();
}

void ContentTextView::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    m_layout.setFont(font);
    Q_EMIT fontChanged();
    relayout();
}

void ContentTextView::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void ContentTextView::setEmojiFamily(const QString &family)
{
    if (family == m_emojiFamily)
        return;
    m_emojiFamily = family;
    m_layout.setEmojiFamily(family);
    Q_EMIT emojiFamilyChanged();
    relayout();
}

QString ContentTextView::linkAt(qreal x, qreal y) const
{
    return m_layout.linkAt(QPointF(x, y));
}

void ContentTextView::compact(QQuickTextDocument *document) const
{
    if (document)
        ContentTextLayout::compact(document->textDocument(), m_font, m_emojiFamily);
}

void ContentTextView::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::TextAntialiasing);
    m_layout.draw(painter, m_color);
}

void ContentTextView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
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
    const QSizeF size = m_layout.layOut(widthValid() ? width() : -1);
    setImplicitSize(size.width(), size.height());
    Q_EMIT laidOut();
    update();
}

} // namespace calvex
