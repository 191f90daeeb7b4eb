#pragma once

#include "ContentTextLayout.h"

#include <QQuickPaintedItem>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace calvex {

// A run of content text drawn from its markup with ContentTextLayout: one layout pass at the item's
// width (unwrapped while it has none), whose size is the implicit size. A row a list reuses for a
// text shown before takes that text's layout as it was made.
//   ContentTextView { width: parent.width; markup: part.markup; font: Theme font; color: Theme.text }
class ContentTextView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString markup READ markup WRITE setMarkup NOTIFY markupChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QString emojiFamily READ emojiFamily WRITE setEmojiFamily NOTIFY emojiFamilyChanged)
    Q_PROPERTY(QString plainText READ plainText NOTIFY laidOut)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY laidOut)

public:
    explicit ContentTextView(QQuickItem *parent = nullptr);

    QString markup() const { return m_markup; }
    void setMarkup(const QString &markup);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QString emojiFamily() const { return m_emojiFamily; }
    void setEmojiFamily(const QString &family);
    QString plainText() const { return m_layout ? m_layout->plainText() : QString(); }
    int lineCount() const { return m_layout ? m_layout->lineCount() : 0; }

    Q_INVOKABLE QString linkAt(qreal x, qreal y) const;
    // Gives the selectable stand-in's document this run's spacing and face.
    Q_INVOKABLE void compact(QQuickTextDocument *document) const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void markupChanged();
    void fontChanged();
    void colorChanged();
    void emojiFamilyChanged();
    void laidOut();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void componentComplete() override;

private:
    void relayout();

    QString m_markup;
    QFont m_font;
    QColor m_color = Qt::black;
    QString m_emojiFamily;
    // Shared with every run showing the same markup at the same width in the same face.
    std::shared_ptr<const ContentTextLayout> m_layout;
};

} // namespace calvex
