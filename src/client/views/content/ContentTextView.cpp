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

void ContentTextView::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::TextAntialiasing);
    if (m_layout)
        m_layout->draw(painter, m_color);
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
    auto next = ContentTextLayout::shared(m_markup, m_font, m_emojiFamily, widthValid() ? width() : -1);
    if (next == m_layout)
        return;
    m_layout = std::move(next);
    const QSizeF size = m_layout->size();
    setImplicitSize(size.width(), size.height());
    Q_EMIT laidOut();
    update();
}

} // namespace calvex
