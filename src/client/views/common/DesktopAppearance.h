#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace calvex {

// The desktop's light or dark preference: the "color-scheme" key of the "org.freedesktop.appearance"
// settings, read from the desktop portal over D-Bus and followed live through its SettingChanged
// signal. Without a portal (or with "no preference") the interface stays light. The environment
// variable CALVEX_COLOR_SCHEME ("dark" or "light") overrides the desktop, for screenshots and
// desktops without a portal.
class DesktopAppearance : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    // The user's choice in the settings: "system" follows the desktop, "light" and "dark" hold.
    Q_PROPERTY(QString choice READ choice WRITE setChoice NOTIFY choiceChanged)

public:
    // The portal's values: 0 no preference, 1 prefer dark, 2 prefer light.
    enum class Scheme { NoPreference = 0, PreferDark = 1, PreferLight = 2 };

    // Watches the portal on `bus`; `override` is "dark", "light" or empty (follow the desktop).
    explicit DesktopAppearance(const QDBusConnection &bus, const QString &override = {},
                               QObject *parent = nullptr);

    bool dark() const;
    QString choice() const { return m_choice; }
    void setChoice(const QString &choice);
    Scheme scheme() const { return m_scheme; }

    // The one QML gets: the session bus and the environment's override.
    static DesktopAppearance *create(QQmlEngine *, QJSEngine *);

    static constexpr auto portalService = "org.freedesktop.portal.Desktop";
    static constexpr auto portalPath = "/org/freedesktop/portal/desktop";
    static constexpr auto settingsInterface = "org.freedesktop.portal.Settings";
    static constexpr auto appearanceNamespace = "org.freedesktop.appearance";
    static constexpr auto colorSchemeKey = "color-scheme";

Q_SIGNALS:
    void darkChanged();
    void choiceChanged();
    // The desktop answered (or failed to); for tests.
    void schemeRead();

private Q_SLOTS:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &method);
    void setScheme(const QVariant &value);

    QDBusConnection m_bus;
    Scheme m_scheme = Scheme::NoPreference;
    bool m_fixed = false;
    QString m_choice = QStringLiteral("system");
    // A change seen before the first read's answer wins over that answer.
    bool m_changedLive = false;
};

} // namespace calvex
