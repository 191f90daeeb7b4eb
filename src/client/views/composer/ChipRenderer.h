#pragma once

#include <QColor>
#include <QObject>
#include <QTextObjectInterface>

namespace calvex::composer {

// Draws the chips of an editor's document: a rounded label, trigger and name, that the layout
// treats as one character.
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
};

} // namespace calvex::composer
