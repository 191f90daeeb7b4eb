#include "ChipRenderer.h"

#include "ContentFormat.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>

namespace calvex::composer {

namespace {
constexpr qreal padding = 5;
} // namespace

QSizeF ChipRenderer::intrinsicSize(QTextDocument *document, int, const QTextFormat &format)
{
    const QFontMetricsF metrics(document->defaultFont());
    const QString text = chipOf(format.toCharFormat()).shownText();
    return {metrics.horizontalAdvance(text) + 2 * padding, metrics.height() + 2};
}

void ChipRenderer::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int,
                              const QTextFormat &format)
{
    const QString text = chipOf(format.toCharFormat()).shownText();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(background);
    painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    QFont font = document->defaultFont();
    font.setWeight(QFont::Medium);
    painter->setFont(font);
    painter->setPen(foreground);
    // The layout centres the chip on half the x-height above the baseline (AlignMiddle), so the
    // line's baseline lies that far below the box's middle: the label goes on it, level with the
    // words around it.
    const qreal halfX = QFontMetrics(format.toCharFormat().font()).xHeight() / 2.0;
    const qreal baseline = rect.top() + (rect.height() + halfX) / 2;
    const qreal width = QFontMetricsF(font).horizontalAdvance(text);
    painter->drawText(QPointF(rect.center().x() - width / 2, baseline), text);
    painter->restore();
}

} // namespace calvex::composer
