/*
 * Gathers the theme's sizes, colours and fonts with the translated marker texts into one set of
 * values shared by an engine's message items. A theme or language change queues refresh, which
 * reads everything again and then emits changed so that items can lay out and repaint. Laid-out
 * texts and avatar pictures are cached between refreshes. Those caches hold results of the old
 * values, so read empties them whenever it replaces the values.
 */
#include "MessageStyle.h"

#include "IconCatalogue.h"
#include "ThemeSingleton.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

#include <cmath>

namespace calvex {

namespace {

const QString kObjectName = QStringLiteral("calvex-message-style");

// Without a theme the colour is an invalid QColor, there being no fallback as there is for
// numbers.
QColor colour(QObject *theme, const char *role)
{
    return theme ? theme->property(role).value<QColor>() : QColor();
}

// The fallback serves both a missing theme and a property that is absent or does not convert to an
// integer.
int number(QObject *theme, const char *role, int fallback)
{
    bool ok = false;
    const int n = theme ? theme->property(role).toInt(&ok) : 0;
    return ok ? n : fallback;
}

QFont font(const QString &family, int pixelSize, int weight)
{
    QFont f(family);
    // Qt accepts only pixel sizes above zero, so a zero or negative theme value is raised to 1.
    f.setPixelSize(std::max(1, pixelSize));
    f.setWeight(QFont::Weight(weight));
    return f;
}

} // namespace

// The engine becomes the parent and so destroys the style with itself. The first read happens
// directly, without emitting changed, as nobody can be connected yet.
MessageStyle::MessageStyle(QObject *theme, QQmlEngine *engine) : QObject(engine), m_theme(theme)
{
    setObjectName(kObjectName);
    if (theme)
        // Queued: the theme's colours follow `dark` through bindings that run on the same signal.
        connect(theme, SIGNAL(darkChanged()), this, SLOT(refresh()), Qt::QueuedConnection);
    // The marker texts come from the catalogue, which the language switch replaces.
    QCoreApplication::instance()->installEventFilter(this);
    read();
}

// The style is kept as a named direct child of the engine, so the first call creates it and later
// ones find it. A null engine gives null, which callers have to expect.
MessageStyle *MessageStyle::forEngine(QQmlEngine *engine)
{
    if (!engine)
        return nullptr;
    if (auto *style = engine->findChild<MessageStyle *>(kObjectName, Qt::FindDirectChildrenOnly))
        return style;
    return new MessageStyle(themeSingleton(engine, "message"), engine);
}

bool MessageStyle::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application sees the events of its other objects too, so the watched object
    // is checked as well as the type. The refresh is queued to run after the event has been dealt
    // with. The event itself is passed on.
    if (event->type() == QEvent::LanguageChange && watched == QCoreApplication::instance())
        QMetaObject::invokeMethod(this, &MessageStyle::refresh, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void MessageStyle::refresh()
{
    read();
    Q_EMIT changed();
}

void MessageStyle::read()
{
    QObject *t = m_theme;
    // Filled completely before it replaces m_values. Each number falls back to the default already
    // in this fresh object, not to the value last read.
    Values v;
    v.inset = number(t, "space4", v.inset);
    v.avatar = number(t, "messageAvatarSize", v.avatar);
    v.avatarRadius = number(t, "radiusMd", v.avatarRadius);
    v.gap = number(t, "space3", v.gap);
    v.lineGap = number(t, "space2", v.lineGap);
    v.stackGap = number(t, "spaceHalf", v.stackGap);
    v.iconGap = number(t, "space1", v.iconGap);
    v.iconSize = number(t, "iconXs", v.iconSize);
    v.dot = number(t, "dotMd", v.dot);
    v.dotRing = number(t, "focusRingWidth", v.dotRing);
    v.dotOverhang = number(t, "spaceHalf", v.dotOverhang);
    v.ringWidth = number(t, "focusRingWidth", v.ringWidth);
    v.restDelay = number(t, "durationFast", v.restDelay);
    v.entryDuration = number(t, "messageEntryDuration", v.entryDuration);
    v.entryRise = number(t, "messageEntryRise", v.entryRise);

    const QString family = t ? t->property("fontFamily").toString() : QString();
    const QString iconFamily = IconCatalogue::fontFamily();
    const int bold = number(t, "weightBold", QFont::Bold);
    v.name = font(family, number(t, "fontBase", 14), bold);
    v.small = font(family, number(t, "fontXs", 11), number(t, "weightRegular", QFont::Normal));
    // The avatar's letter and robot scale with it, as the kit's avatar draws them.
    v.initial = font(family, int(std::lround(v.avatar * 0.4)), number(t, "weightSemiBold", QFont::DemiBold));
    v.icon = font(iconFamily, int(std::lround(v.avatar * 0.6)), QFont::Normal);
    v.markerIcon = font(iconFamily, v.iconSize, QFont::Normal);

    v.text = colour(t, "text");
    v.accentText = colour(t, "accentText");
    v.subtle = colour(t, "textSubtle");
    v.onAccent = colour(t, "textOnAccent");
    v.accent = colour(t, "accent");
    v.avatarGround = colour(t, "messageAvatarGround");
    v.warning = colour(t, "warning");
    v.warningText = colour(t, "warningText");
    v.surface = colour(t, "surface");
    v.online = colour(t, "online");
    v.away = colour(t, "presenceAway");
    v.agentPresence = colour(t, "presenceAgent");
    v.offline = colour(t, "offline");
    v.highlight = colour(t, "surfaceMuted");
    v.focusRing = colour(t, "focusRing");

    v.robotGlyph = IconCatalogue::glyph(QStringLiteral("robot"));
    v.pinGlyph = IconCatalogue::glyph(QStringLiteral("pin"));
    v.edited = qtTrId("common.edited");
    v.pinned = qtTrId("common.pinned");
    // The metrics need the finished fonts, and the heights and the pinned width below need the
    // metrics, so this order matters.
    v.nameMetrics = QFontMetricsF(v.name);
    v.smallMetrics = QFontMetricsF(v.small);
    // Rounded up to whole pixels, so a fractional font height does not cut the text or put what
    // follows between pixels.
    v.nameHeight = std::ceil(v.nameMetrics.height());
    v.smallHeight = std::ceil(v.smallMetrics.height());
    v.markerHeight = std::max<qreal>(v.iconSize, v.smallHeight);
    v.pinnedWidth = v.smallMetrics.horizontalAdvance(v.pinned);
    m_values = std::move(v);
    // These entries are keyed by their content and not by font or colour, so old ones would
    // otherwise still be found after a theme change.
    m_avatars.clear();
    m_names.clear();
    m_smalls.clear();
}

QStaticText MessageStyle::laidOut(QHash<QString, QStaticText> &cache, const QString &text, const QFont &font)
{
    if (const auto found = cache.constFind(text); found != cache.cend())
        return *found;
    QStaticText laid(text);
    // Left to detect the format itself, QStaticText would treat a name containing markup as rich
    // text.
    laid.setTextFormat(Qt::PlainText);
    // Lays the text out with the given font now; otherwise its size would be measured with a
    // default font.
    laid.prepare(QTransform(), font);
    // A bound on what a long session can gather.
    if (cache.size() > 2048)
        cache.clear();
    cache.insert(text, laid);
    return laid;
}

QImage MessageStyle::avatar(const QString &initial, bool agent, const QString &presence, qreal dpr) const
{
    // An agent's initial is left out of the key because the robot is drawn instead, so agents with
    // the same presence share a picture. The pixel ratio is included because it decides the
    // image's resolution. A person with the letter A, online at ratio 2, has the key "A|online|2".
    const QString key = (agent ? QStringLiteral("agent") : initial) + QLatin1Char('|') + presence +
                        QLatin1Char('|') + QString::number(dpr);
    if (const auto found = m_avatars.constFind(key); found != m_avatars.cend())
        return *found;
    const Values &v = m_values;
    const int side = v.avatar + v.dotOverhang;
    // An avatar of 36 with an overhang of 2 makes a side of 38, or 76 device pixels at ratio 2.
    // Once the ratio is set on the image, the drawing below works in logical units.
    QImage image(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A new QImage has uninitialised pixels, which would show around the rounded corners.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF square(0, 0, v.avatar, v.avatar);
    QPainterPath path;
    path.addRoundedRect(square, v.avatarRadius, v.avatarRadius);
    painter.fillPath(path, agent ? v.accent : v.avatarGround);
    painter.setPen(v.onAccent);
    painter.setFont(agent ? v.icon : v.initial);
    painter.drawText(square, Qt::AlignCenter, agent ? v.robotGlyph : initial);

    // The presence dot straddles the lower right corner, ringed in the surface colour.
    const qreal edge = side - v.dot;
    const QRectF dot(edge, edge, v.dot, v.dot);
    // An empty or unrecognised presence is drawn as offline.
    const QColor status = presence == QLatin1String("online")  ? v.online
                          : presence == QLatin1String("away")  ? v.away
                          : presence == QLatin1String("agent") ? v.agentPresence
                                                               : v.offline;
    painter.setPen(Qt::NoPen);
    painter.setBrush(v.surface);
    painter.drawEllipse(dot);
    painter.setBrush(status);
    // The status disc is inset on all sides, leaving the surface colour visible as a ring: a dot
    // of 10 with a ring of 2 has a disc 6 wide.
    painter.drawEllipse(dot.adjusted(v.dotRing, v.dotRing, -v.dotRing, -v.dotRing));
    // Ended before the image is copied into the cache, as copying a QImage that is still being
    // painted on makes a deep copy.
    painter.end();
    // A bound on what a long session can gather (names, looks, screens).
    if (m_avatars.size() > 512)
        m_avatars.clear();
    m_avatars.insert(key, image);
    return image;
}

} // namespace calvex
