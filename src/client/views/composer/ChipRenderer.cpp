#include "ChipRenderer.h"

#include "ContentFormat.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextDocument>

#include <cmath>

namespace calvex::composer {

namespace {

constexpr qreal padding = 5;
// A draft holds a few dozen chips; the bound only keeps a long session from growing without end.
constexpr qsizetype cacheLimit = 512;

QFont labelFont(QFont font)
{
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

QSizeF ChipRenderer::intrinsicSize(QTextDocument *document, int, const QTextFormat &format)
{
    const QFont font = labelFont(document->defaultFont());
    if (font != m_font) {
        m_sizes.clear();
        m_pictures.clear();
        m_font = font;
    }
    const QString text = chipOf(format.toCharFormat()).shownText();
    if (const auto found = m_sizes.constFind(text); found != m_sizes.constEnd())
        return *found;
    const QFontMetricsF metrics(document->defaultFont());
    const QSizeF size(metrics.horizontalAdvance(text) + 2 * padding, metrics.height() + 2);
    if (m_sizes.size() >= cacheLimit)
        m_sizes.clear();
    m_sizes.insert(text, size);
    return size;
}

void ChipRenderer::settle(const QFont &font, const QFont &lineFont, qreal devicePixelRatio)
{
    if (font == m_font && lineFont == m_lineFont && devicePixelRatio == m_devicePixelRatio &&
        background == m_drawnBackground && foreground == m_drawnForeground)
        return;
    if (font != m_font)
        m_sizes.clear();
    m_pictures.clear();
    m_font = font;
    m_lineFont = lineFont;
    m_devicePixelRatio = devicePixelRatio;
    m_drawnBackground = background;
    m_drawnForeground = foreground;
    m_halfX = QFontMetrics(lineFont).xHeight() / 2.0;
}

void ChipRenderer::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int,
                              const QTextFormat &format)
{
    const QTextCharFormat charFormat = format.toCharFormat();
    const QString text = chipOf(charFormat).shownText();
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    settle(labelFont(document->defaultFont()), charFormat.font(), dpr);
    // A painter that scales (a zoomed grab, a print) gets the chip drawn at its own resolution.
    if (painter->transform().type() > QTransform::TxTranslate) {
        paintChip(painter, rect, text, m_halfX);
        return;
    }
    auto found = m_pictures.find(text);
    if (found == m_pictures.end() || found->size != rect.size()) {
        QImage image(int(std::ceil(rect.width() * dpr)), int(std::ceil(rect.height() * dpr)),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            paintChip(&p, QRectF(QPointF(0, 0), rect.size()), text, m_halfX);
        }
        if (m_pictures.size() >= cacheLimit)
            m_pictures.clear();
        found = m_pictures.insert(text, {image, rect.size()});
    }
    painter->drawImage(rect.topLeft(), found->image);
}

void ChipRenderer::paintChip(QPainter *painter, const QRectF &rect, const QString &text, qreal halfX) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(background);
    painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter->setFont(m_font);
    painter->setPen(foreground);
    // The layout centres the chip on half the x-height above the baseline (AlignMiddle), so the
    // line's baseline lies that far below the box's middle: the label goes on it, level with the
    // words around it.
    const qreal baseline = rect.top() + (rect.height() + halfX) / 2;
    const qreal width = QFontMetricsF(m_font).horizontalAdvance(text);
    painter->drawText(QPointF(rect.center().x() - width / 2, baseline), text);
    painter->restore();
}

} // namespace calvex::composer
