/*
 * Pictures an item in stages, each started by a signal. A new source, reduction or window waits
 * for the window's next frameSwapped, while size changes wait for a timer; both lead to grab().
 * The finished grab is shrunk and kept as an image, which updatePaintNode() uploads as a texture
 * at the next render. m_grab holds the latest request, and a result that is no longer the one held
 * there is dropped.
 */
#include "BlurredSnapshot.h"

#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

namespace calvex {

namespace {

// How long size changes must stop before the picture is taken again.
constexpr int kRegrabDelayMs = 120;

} // namespace

BlurredSnapshot::BlurredSnapshot(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    m_regrab.setSingleShot(true);
    m_regrab.setInterval(kRegrabDelayMs);
    connect(&m_regrab, &QTimer::timeout, this, &BlurredSnapshot::grab);
}

BlurredSnapshot::~BlurredSnapshot() = default;

void BlurredSnapshot::setSource(QQuickItem *source)
{
    if (m_source == source)
        return;
    for (const QMetaObject::Connection &c : std::as_const(m_follow))
        disconnect(c);
    m_follow.clear();
    m_source = source;
    m_regrab.stop();
    disconnect(m_afterFrame);
    // Otherwise a grab of the former source still under way would pass the check in grab() and
    // appear as the picture of the new one.
    m_grab.reset();
    setPicture({});
    if (m_source) {
        // start() restarts a running countdown: changes at 0, 50 and 100 ms give a single grab at
        // about 220 ms.
        m_follow << connect(m_source, &QQuickItem::widthChanged, &m_regrab, qOverload<>(&QTimer::start))
                 << connect(m_source, &QQuickItem::heightChanged, &m_regrab, qOverload<>(&QTimer::start));
        grabAfterFrame();
    }
    Q_EMIT sourceChanged();
}

void BlurredSnapshot::setReduction(int reduction)
{
    reduction = qMax(1, reduction);
    if (m_reduction == reduction)
        return;
    m_reduction = reduction;
    Q_EMIT reductionChanged();
    retake();
}

void BlurredSnapshot::retake()
{
    m_regrab.stop();
    grabAfterFrame();
}

QImage BlurredSnapshot::shrink(const QImage &image, int reduction)
{
    if (image.isNull())
        return {};
    reduction = qMax(1, reduction);
    // Rounded up: 100 pixels at a reduction of 12 give 9, and 5 pixels give 1.
    const QSize size(qMax(1, int(std::ceil(double(image.width()) / reduction))),
                     qMax(1, int(std::ceil(double(image.height()) / reduction))));
    // Qt's smooth scaling averages the area each target pixel covers when it shrinks.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void BlurredSnapshot::grabAfterFrame()
{
    disconnect(m_afterFrame);
    // There is no frame to wait for yet; itemChange() calls retake() once the item enters a
    // window.
    if (!window())
        return;
    m_afterFrame = connect(window(), &QQuickWindow::frameSwapped, this, &BlurredSnapshot::grab,
                           Qt::SingleShotConnection);
    // An idle window renders nothing and would not emit frameSwapped, so a frame is requested.
    window()->update();
}

void BlurredSnapshot::grab()
{
    // When the source cannot be grabbed, the picture already shown stays.
    if (!m_source || !window() || !m_source->window() || m_source->width() < 1 || m_source->height() < 1)
        return;
    // At the source's own scale: see the class comment.
    QSharedPointer<QQuickItemGrabResult> result = m_source->grabToImage();
    m_grab = result;
    if (!result)
        return;
    QQuickItemGrabResult *raw = result.data();
    connect(raw, &QQuickItemGrabResult::ready, this, [this, raw] {
        if (m_grab.data() != raw)
            return;
        setPicture(shrink(raw->image(), m_reduction));
        // The full-size grab is not needed any more; let it go once its signal is done.
        QMetaObject::invokeMethod(
            this,
            [this, raw] {
                // A newer grab may have replaced this one before the queued call runs, and must be
                // kept.
                if (m_grab.data() == raw)
                    m_grab.reset();
            },
            Qt::QueuedConnection);
    });
}

void BlurredSnapshot::setPicture(const QImage &picture)
{
    // ready() is derived from m_picture, so it is read before the assignment.
    const bool wasReady = ready();
    m_picture = picture;
    m_pictureChanged = true;
    update();
    if (wasReady != ready())
        Q_EMIT readyChanged();
}

QSGNode *BlurredSnapshot::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (m_picture.isNull() || width() <= 0 || height() <= 0 || !window()) {
        delete node;
        // The texture goes with the node, so the next node has to upload the picture again.
        m_pictureChanged = true;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        // The node then deletes its texture when setTexture() replaces it and when the node itself
        // is destroyed.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_pictureChanged = true;
    }
    if (m_pictureChanged) {
        node->setTexture(window()->createTextureFromImage(m_picture));
        m_pictureChanged = false;
    }
    node->setRect(boundingRect());
    return node;
}

void BlurredSnapshot::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange && value.window)
        retake();
}

} // namespace calvex
