#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QSharedPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQuickItemGrabResult;

namespace calvex {

// A blurred picture of another item (`source`), stretched over this one: the source is grabbed at
// its own scale, shrunk by `reduction` with an area filter on the CPU and drawn back with linear
// filtering. The picture is taken once the window has shown the frame in which the source was set
// (a dialog's first frame does not wait for it; `ready` tells when it shows), and again when the
// source's size changes, not on every change of its content.
//
// Shrinking the pixels rather than rendering the source into a small layer matters: the software
// scene graph of Qt 6.4 writes outside its buffers when it paints rounded rectangles through a
// strong downscale (a corner under about one pixel), which a small ShaderEffectSource of a page
// does; a grab at scale one never takes that path, and the area filter blurs better than the
// point-sampled small layer did.
class BlurredSnapshot : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int reduction READ reduction WRITE setReduction NOTIFY reductionChanged)
    // A picture of the current source is shown.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    explicit BlurredSnapshot(QQuickItem *parent = nullptr);
    ~BlurredSnapshot() override;

    QQuickItem *source() const { return m_source; }
    void setSource(QQuickItem *source);
    int reduction() const { return m_reduction; }
    void setReduction(int reduction);
    bool ready() const { return !m_picture.isNull(); }

    // Takes the picture again (the source's content changed in a way worth showing).
    Q_INVOKABLE void retake();

    // The shrunk picture of `image`: each side divided by `reduction` (at least one pixel), every
    // pixel the average of the area it covers.
    static QImage shrink(const QImage &image, int reduction);

Q_SIGNALS:
    void sourceChanged();
    void reductionChanged();
    void readyChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    // Grabs once the window's next frame is out.
    void grabAfterFrame();
    void grab();
    void setPicture(const QImage &picture);

    QPointer<QQuickItem> m_source;
    int m_reduction = 12;
    QSharedPointer<QQuickItemGrabResult> m_grab;
    QMetaObject::Connection m_afterFrame;
    QImage m_picture;
    bool m_pictureChanged = false;
    // Size changes come in bursts while a window is resized: one grab after they stop.
    QTimer m_regrab;
    QList<QMetaObject::Connection> m_follow;
};

} // namespace calvex
