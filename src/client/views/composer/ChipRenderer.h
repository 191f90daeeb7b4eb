#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QTextObjectInterface>

namespace calvex::composer {

// Draws the chips of an editor's document: a rounded label, trigger and name, that the layout
// treats as one character.
//
// The text area lays out and paints every line of its document again on each keystroke, asking
// each chip for its size and its picture every time; both are kept here by label, font and colours
// so that a keystroke measures and draws only the chips it has not seen.
class ChipRenderer : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QColor background = QColor(0xe0, 0xe7, 0xff);
    QColor foreground = QColor(0x37, 0x30, 0xa3);

    QSizeF intrinsicSize(QTextDocument *document, int positionInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int positionInDocument,
                    const QTextFormat &format) override;

private:
    struct Picture
    {
        QImage image;
        QSizeF size;
    };

    void paintChip(QPainter *painter, const QRectF &rect, const QString &text, qreal halfX) const;
    // Forgets what was measured or drawn with another font or other colours.
    void settle(const QFont &font, const QFont &lineFont, qreal devicePixelRatio);

    QHash<QString, QSizeF> m_sizes;
    QHash<QString, Picture> m_pictures;
    QFont m_font;
    QFont m_lineFont;
    QColor m_drawnBackground;
    QColor m_drawnForeground;
    qreal m_devicePixelRatio = 0;
    qreal m_halfX = 0;
};

} // namespace calvex::composer
