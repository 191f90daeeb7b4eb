/*
 * Works out whether to show dark colours from a fixed override, an explicit choice and the colour
 * scheme that the desktop portal reports over D-Bus. The constructor subscribes to changes and
 * then sends an asynchronous read; replies and change signals both end in setScheme(). dark() lets
 * a choice of dark or light win over the scheme, and darkChanged is emitted only when that
 * combined result differs.
 */
#include "DesktopAppearance.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QQmlEngine>

namespace calvex {

namespace {

// The portal wraps the value in one variant (ReadOne) or two (the older Read).
QVariant unwrap(QVariant value)
{
    // A reply holding a variant within a variant takes two passes to reach the number; the bound
    // of four ends the loop on deeper nesting.
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>() &&
                        value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        // A variant that arrived still marshalled.
        const auto argument = qvariant_cast<QDBusArgument>(value);
        if (argument.currentType() == QDBusArgument::VariantType)
            value = unwrap(qdbus_cast<QDBusVariant>(argument).variant());
    }
    return value;
}

} // namespace

DesktopAppearance::DesktopAppearance(const QDBusConnection &bus, const QString &override, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    const QString wanted = override.trimmed().toLower();
    if (wanted == QLatin1String("dark") || wanted == QLatin1String("light")) {
        // With an override the portal is neither read nor followed, so schemeRead is not emitted.
        // A dark or light choice still takes precedence in dark().
        m_fixed = true;
        m_scheme = wanted == QLatin1String("dark") ? Scheme::PreferDark : Scheme::PreferLight;
        return;
    }
    if (!m_bus.isConnected())
        return;
    // Subscribing before reading leaves no gap in which a change could be missed.
    m_bus.connect(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                  QString::fromLatin1(settingsInterface), QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(QStringLiteral("ReadOne"));
}

void DesktopAppearance::read(const QString &method)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                                       QString::fromLatin1(settingsInterface), method);
    call << QString::fromLatin1(appearanceNamespace) << QString::fromLatin1(colorSchemeKey);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, method] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // Portals before version 2 have only Read.
            if (method == QLatin1String("ReadOne") &&
                reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
                // schemeRead waits for the reply to this second call. The test on the method name
                // keeps a failing Read from being retried.
                read(QStringLiteral("Read"));
                return;
            }
            // Any other error keeps the current scheme, yet still tells listeners that the read is
            // over.
            Q_EMIT schemeRead();
            return;
        }
        // A change signal that came before the reply has already set the scheme, and the reply may
        // carry the older value.
        if (!m_changedLive && !reply.arguments().isEmpty())
            setScheme(reply.arguments().constFirst());
        Q_EMIT schemeRead();
    });
}

void DesktopAppearance::onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    if (m_fixed || ns != QLatin1String(appearanceNamespace) || key != QLatin1String(colorSchemeKey))
        return;
    m_changedLive = true;
    setScheme(value.variant());
}

bool DesktopAppearance::dark() const
{
    if (m_choice == QLatin1String("dark"))
        return true;
    if (m_choice == QLatin1String("light"))
        return false;
    return m_scheme == Scheme::PreferDark;
}

void DesktopAppearance::setChoice(const QString &choice)
{
    // Any text other than these two, compared case-sensitively, becomes "system", so that dark()
    // follows the scheme.
    const QString chosen = choice == QLatin1String("dark") || choice == QLatin1String("light")
                               ? choice
                               : QStringLiteral("system");
    if (chosen == m_choice)
        return;
    // Going from "system" to "dark" on a desktop that already prefers dark emits choiceChanged but
    // not darkChanged.
    const bool wasDark = dark();
    m_choice = chosen;
    Q_EMIT choiceChanged();
    if (dark() != wasDark)
        Q_EMIT darkChanged();
}

void DesktopAppearance::setScheme(const QVariant &value)
{
    bool ok = false;
    // A value that does not convert to a number clears ok and resets the scheme to no preference
    // instead of keeping the former one.
    const uint number = unwrap(value).toUInt(&ok);
    // Values beyond the three known ones are treated as no preference, as the portal documents.
    const Scheme scheme = ok && number <= 2 ? Scheme(number) : Scheme::NoPreference;
    const bool wasDark = dark();
    // Stored even while an explicit choice hides it, so a return to "system" finds the latest
    // scheme.
    m_scheme = scheme;
    if (dark() != wasDark)
        Q_EMIT darkChanged();
}

DesktopAppearance *DesktopAppearance::create(QQmlEngine *, QJSEngine *)
{
    return new DesktopAppearance(QDBusConnection::sessionBus(), qEnvironmentVariable("CALVEX_COLOR_SCHEME"));
}

} // namespace calvex
