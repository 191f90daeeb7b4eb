#pragma once

#include "ContentTextLayout.h"
#include "common/RestingPointer.h"

#include <QQuickPaintedItem>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace calvex {

// A run of content text drawn from its markup with ContentTextLayout: one layout pass at the item's
// width (unwrapped while it has none), whose size is the implicit size. A row a list reuses for a
// text shown before takes that text's layout as it was made.
//
// An `interactive` run follows the pointer itself, so that a list of thousands of runs needs no
// input handlers of its own: it tells the link under the pointer (and shows the hand over it),
// follows a link clicked or tapped, and tells when the pointer has stayed over it `restDelay` ms
// (what its selectable stand-in waits for). Items inside the run (that stand-in) leave it hovered.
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
    Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY interactiveChanged)
    Q_PROPERTY(int restDelay READ restDelay WRITE setRestDelay NOTIFY restDelayChanged)
    Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged)
    Q_PROPERTY(bool rested READ rested NOTIFY restedChanged)
    Q_PROPERTY(QString hoveredLink READ hoveredLink NOTIFY hoveredLinkChanged)
    // Paints nothing while something else (the stand-in) shows the text in its place.
    Q_PROPERTY(bool textHidden READ textHidden WRITE setTextHidden NOTIFY textHiddenChanged)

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
    bool interactive() const { return m_interactive; }
    void setInteractive(bool interactive);
    int restDelay() const { return m_restDelay; }
    void setRestDelay(int ms);
    bool hovered() const { return m_pointer.hovered(); }
    bool rested() const { return m_pointer.rested(); }
    QString hoveredLink() const { return m_hoveredLink; }
    bool textHidden() const { return m_textHidden; }
    void setTextHidden(bool hidden);

    Q_INVOKABLE QString linkAt(qreal x, qreal y) const;
    // The markup showing `text` as it is.
    Q_INVOKABLE static QString markupOf(const QString &text) { return text.toHtmlEscaped(); }
    // Gives the selectable stand-in's document this run's spacing and face.
    Q_INVOKABLE void compact(QQuickTextDocument *document) const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void markupChanged();
    void fontChanged();
    void colorChanged();
    void emojiFamilyChanged();
    void laidOut();
    void interactiveChanged();
    void restDelayChanged();
    void hoveredChanged();
    void restedChanged();
    void hoveredLinkChanged();
    void textHiddenChanged();
    void linkActivated(const QString &link);

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void componentComplete() override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void timerEvent(QTimerEvent *event) override;

private:
    void relayout();
    void setHovered(bool hovered);
    void pointAt(QPointF point);

    QString m_markup;
    QFont m_font;
    QColor m_color = Qt::black;
    QString m_emojiFamily;
    bool m_interactive = false;
    int m_restDelay = 0;
    RestingPointer m_pointer;
    bool m_textHidden = false;
    QString m_hoveredLink;
    // The link a press went down on, followed if the release comes up on it.
    QString m_pressedLink;
    // Shared with every run showing the same markup at the same width in the same face.
    std::shared_ptr<const ContentTextLayout> m_layout;
};

} // namespace calvex
