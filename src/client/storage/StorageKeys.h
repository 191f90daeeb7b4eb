#pragma once

// Every key the program stores, locally or in the vault, in one place.

#include <QString>

namespace calvex::keys {

// Layered values (vault, cached in local storage under localPrefix + key).
inline const QString localPrefix = QStringLiteral("calvex:");
inline const QString tokens = QStringLiteral("calvex_tokens"); // vault only
inline const QString instanceUrl = QStringLiteral("calvex_instance_url");
inline const QString clientId = QStringLiteral("calvex_client_id");
inline const QString serverHistory = QStringLiteral("calvex_server_history");

// Written directly to local storage, without the prefix.
inline const QString draftPrefix = QStringLiteral("calvex_draft_");
inline const QString sectionPrefix = QStringLiteral("chat_section_");
inline const QString recentSearches = QStringLiteral("calvex_recent_searches");
inline const QString desktopNotificationsEnabled = QStringLiteral("calvex_desktop_notifications_enabled");
inline const QString notificationBannerDismissed = QStringLiteral("calvex:notification-banner-dismissed");
// The interface's look and language, as the user chose them in the settings: "system", "light"
// or "dark"; "fr" or "en". Missing: the desktop's scheme and French.
inline const QString appearanceTheme = QStringLiteral("calvex_appearance_theme");
inline const QString appearanceLanguage = QStringLiteral("calvex_appearance_language");
// The window's normal geometry and maximised state: {"x","y","width","height","maximized"}.
inline const QString windowGeometry = QStringLiteral("calvex_window_geometry");

// The vault's coordinates.
inline const QString vaultFileName = QStringLiteral("vault.hold");
inline const QString vaultClient = QStringLiteral("calvex");

// "calvex_draft_" + channel id, or + "_" + parent message id for a thread.
inline QString draft(const QString &channelId, const QString &parentId = {})
{
    return parentId.isEmpty() ? draftPrefix + channelId
                              : draftPrefix + channelId + QLatin1Char('_') + parentId;
}

inline QString section(const QString &sectionKey)
{
    return sectionPrefix + sectionKey;
}

} // namespace calvex::keys
