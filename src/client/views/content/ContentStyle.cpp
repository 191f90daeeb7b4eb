/*
 * Reads colours and icon glyphs from the QML theme into a ContentPalette and hands it to the
 * shared content cache. One instance hangs under each engine that asks; a dark switch runs
 * refresh, which reads again and then tells the listeners.
 */
#include "ContentStyle.h"

#include "ContentCache.h"
#include "IconCatalogue.h"
#include "ThemeSingleton.h"

#include <QColor>
#include <QQmlEngine>

namespace calvex {

namespace {

// A missing theme, or a role that is no colour, gives an empty string. Opaque colours are written
// #RRGGBB, others #AARRGGBB.
QString colour(QObject *theme, const char *role)
{
    const QColor c = theme ? theme->property(role).value<QColor>() : QColor();
    return c.isValid() ? c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb) : QString();
}

} // namespace

ContentStyle::ContentStyle(QObject *theme, QQmlEngine *engine) : QObject(engine), m_theme(theme)
{
    // forEngine() finds the instance by this name among the engine's direct children, so name and
    // parent must both stay.
    setObjectName(QStringLiteral("calvex-content-style"));
    if (theme)
        // Queued: the theme's colours follow `dark` through bindings that run on the same signal.
        connect(theme, SIGNAL(darkChanged()), this, SLOT(refresh()), Qt::QueuedConnection);
    read();
}

ContentStyle *ContentStyle::forEngine(QQmlEngine *engine)
{
    if (!engine)
        return nullptr;
    if (auto *style = engine->findChild<ContentStyle *>(QStringLiteral("calvex-content-style"),
                                                        Qt::FindDirectChildrenOnly))
        return style;
    return new ContentStyle(themeSingleton(engine, "content"), engine);
}

void ContentStyle::refresh()
{
    // The cache must hold the new palette before the signal, or listeners would fetch content in
    // the old colours.
    read();
    Q_EMIT paletteChanged();
}

void ContentStyle::read()
{
    ContentPalette p;
    p.link = colour(m_theme, "link");
    p.codeText = colour(m_theme, "codeText");
    p.codeBackground = colour(m_theme, "codeBackground");
    p.tableBorder = colour(m_theme, "border");
    p.personText = colour(m_theme, "accentText");
    p.personBackground = colour(m_theme, "accentSubtle");
    p.documentText = colour(m_theme, "successText");
    p.documentBackground = colour(m_theme, "successSubtle");
    p.channelText = colour(m_theme, "infoText");
    p.channelBackground = colour(m_theme, "infoSubtle");
    p.iconFont = IconCatalogue::fontFamily();
    p.personGlyph = IconCatalogue::glyph(QStringLiteral("person"));
    p.documentGlyph = IconCatalogue::glyph(QStringLiteral("file-text"));
    p.channelGlyph = IconCatalogue::glyph(QStringLiteral("hash"));
    m_palette = p;
    ContentCache::shared().setPalette(p);
}

} // namespace calvex
