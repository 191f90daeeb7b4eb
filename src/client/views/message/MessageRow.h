#pragma once

#include "common/RestingPointer.h"

#include <QBasicTimer>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QVariantAnimation;

namespace calvex {

class MessageStyle;

// The frame of one message row in a list of thousands, doing in one object what would otherwise
// take a handler, a timer and an animation per row:
// - it is a focus scope and follows the pointer: `hovered`, and `rested` once the pointer has
//   stayed on the row for the style's rest delay (a row scrolling under a still pointer never
//   rests);
// - a right click is `contextMenuRequested`;
// - `startArrival(true)` fades the row's `arrival` from 0 to 1 over the entry duration (the QML
//   lifts and fades the message with it); the animation exists only while it runs;
// - it draws the highlight behind the message (`highlighted`) from `highlightTop` down, and the
//   keyboard's focus ring around it (`ringShown`).
class MessageRow : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged)
    Q_PROPERTY(bool rested READ rested NOTIFY restedChanged)
    Q_PROPERTY(qreal arrival READ arrival NOTIFY arrivalChanged)
    Q_PROPERTY(bool highlighted READ highlighted WRITE setHighlighted NOTIFY highlightedChanged)
    Q_PROPERTY(bool ringShown READ ringShown WRITE setRingShown NOTIFY ringShownChanged)
    Q_PROPERTY(qreal highlightTop READ highlightTop WRITE setHighlightTop NOTIFY highlightTopChanged)

public:
    explicit MessageRow(QQuickItem *parent = nullptr);
    ~MessageRow() override;

    bool hovered() const { return m_pointer.hovered(); }
    bool rested() const { return m_pointer.rested(); }
    qreal arrival() const { return m_arrival; }
    bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    bool ringShown() const { return m_ringShown; }
    void setRingShown(bool shown);
    qreal highlightTop() const { return m_highlightTop; }
    void setHighlightTop(qreal top);

    // Shows the row at once, or lets it come in when `animate`.
    Q_INVOKABLE void startArrival(bool animate);

Q_SIGNALS:
    void hoveredChanged();
    void restedChanged();
    void arrivalChanged();
    void highlightedChanged();
    void ringShownChanged();
    void highlightTopChanged();
    void contextMenuRequested();

protected:
    void componentComplete() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void setHovered(bool hovered);
    void setArrival(qreal arrival);
    MessageStyle *style();
    void restyle();

    QPointer<MessageStyle> m_style;
    RestingPointer m_pointer;
    bool m_highlighted = false;
    bool m_ringShown = false;
    bool m_rightPressed = false;
    qreal m_arrival = 1;
    qreal m_highlightTop = 0;
    QVariantAnimation *m_animation = nullptr;
};

} // namespace calvex
