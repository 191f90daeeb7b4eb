#pragma once

#include "ContentParts.h"

#include <QObject>
#include <QPointer>

class QQmlEngine;

namespace calvex {

// The palette rendered content is written with, read from the interface's Theme and followed when
// the theme switches between light and dark: the shared cache then renders anew and every
// MessageContentModel refreshes.
class ContentStyle : public QObject
{
    Q_OBJECT

public:
    // The style of `engine`'s Theme, made on first use (null without an engine).
    static ContentStyle *forEngine(QQmlEngine *engine);

    const ContentPalette &palette() const { return m_palette; }

Q_SIGNALS:
    void paletteChanged();

private Q_SLOTS:
    void refresh();

private:
    ContentStyle(QObject *theme, QQmlEngine *engine);
    void read();

    QPointer<QObject> m_theme;
    ContentPalette m_palette;
};

} // namespace calvex
