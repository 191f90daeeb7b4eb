#include "Motion.h"

#include <QSettings>
#include <QStandardPaths>

namespace calvex {

Motion::Motion(QObject *parent) : QObject(parent)
{
    const QByteArray forced = qgetenv("CALVEX_REDUCED_MOTION");
    if (!forced.isEmpty()) {
        m_reduced = forced != "0";
        return;
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const char *gtk : {"/gtk-4.0/settings.ini", "/gtk-3.0/settings.ini"}) {
        QSettings settings(config + QLatin1String(gtk), QSettings::IniFormat);
        const QVariant enabled = settings.value(QStringLiteral("Settings/gtk-enable-animations"));
        if (enabled.isValid()) {
            const QString v = enabled.toString().trimmed().toLower();
            m_reduced = v == QLatin1String("false") || v == QLatin1String("0");
            return;
        }
    }
}

} // namespace calvex
