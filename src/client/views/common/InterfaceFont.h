#pragma once

#include <QFont>
#include <QGuiApplication>

namespace calvex {

// The interface's text face as the application's default, for every text that names no family:
// Inter at the theme's base size (Theme.fontBase). Without Inter the system sans serif stands in.
inline void useInterfaceFont()
{
    QFont font(QStringLiteral("Inter"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
}

} // namespace calvex
