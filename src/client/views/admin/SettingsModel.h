#pragma once

#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/state/records/UserSettings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace calvex {

class ApiClient;
class LocalStorage;

// The settings dialog's preferences: the notification settings kept on the server, each change
// shown at once and sent alone, put back if the server refuses it; the local switch for desktop
// notifications; and the interface's look and language, kept locally.
class SettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY settingsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(bool emailDigestEnabled READ emailDigestEnabled NOTIFY settingsChanged)
    Q_PROPERTY(int emailDigestInterval READ emailDigestInterval NOTIFY settingsChanged)
    Q_PROPERTY(int emailDigestIntervalIndex READ emailDigestIntervalIndex NOTIFY settingsChanged)
    Q_PROPERTY(bool showMessagePreview READ showMessagePreview NOTIFY settingsChanged)
    Q_PROPERTY(bool dndEnabled READ dndEnabled NOTIFY settingsChanged)
    Q_PROPERTY(QString dndStart READ dndStart NOTIFY settingsChanged)
    Q_PROPERTY(QString dndEnd READ dndEnd NOTIFY settingsChanged)
    Q_PROPERTY(bool mentionsBypassDnd READ mentionsBypassDnd NOTIFY settingsChanged)
    Q_PROPERTY(QString dndScheduleInfo READ dndScheduleInfo NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList digestIntervals READ digestIntervals NOTIFY languageChanged)
    Q_PROPERTY(bool desktopNotifications READ desktopNotifications WRITE setDesktopNotifications NOTIFY
                   desktopNotificationsChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY profileChanged)
    Q_PROPERTY(QString email READ email NOTIFY profileChanged)
    Q_PROPERTY(QString firstName READ firstName NOTIFY profileChanged)
    Q_PROPERTY(QString lastName READ lastName NOTIFY profileChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY profileChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY profileChanged)
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)

public:
    explicit SettingsModel(QObject *parent = nullptr);
    ~SettingsModel() override;

    WorkspaceRoot *workspace() const { return m_workspace; }
    void setWorkspace(WorkspaceRoot *workspace);
    void setSources(ApiClient *client, LocalStorage *storage);

    bool loaded() const { return m_settings.has_value(); }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving > 0; }
    bool emailDigestEnabled() const;
    int emailDigestInterval() const;
    int emailDigestIntervalIndex() const;
    bool showMessagePreview() const;
    bool dndEnabled() const;
    QString dndStart() const;
    QString dndEnd() const;
    bool mentionsBypassDnd() const;
    QString dndScheduleInfo() const;
    QVariantList digestIntervals() const;
    // The profile tab: the user's names, "—" for a missing first or last name.
    QString displayName() const { return m_profile.displayName; }
    QString email() const { return m_profile.email; }
    QString firstName() const;
    QString lastName() const;
    QString initials() const { return m_profile.initials(); }
    QString avatarUrl() const { return m_profile.avatarUrl; }
    void setProfile(const CurrentUser &profile);
    bool desktopNotifications() const { return m_desktopNotifications; }
    void setDesktopNotifications(bool on);
    QString theme() const { return m_theme; }
    void setTheme(const QString &theme);
    QString language() const { return m_language; }
    void setLanguage(const QString &language);

    // The dialog opens: the server's settings are read again when the preferences show.
    Q_INVOKABLE void reset();
    // The first showing of the preferences: reads the settings unless they are held.
    Q_INVOKABLE void loadIfNeeded();
    // One control changed: `field` is the record's key ("emailDigestInterval"), `value` its new
    // value (a number of minutes, a flag, an "HH:MM" text). Nothing happens before the settings
    // are held.
    Q_INVOKABLE void change(const QString &field, const QVariant &value);

    // The stored look and language ("system" and "fr" when nothing valid is stored).
    static QString storedTheme(const LocalStorage *storage);
    static QString storedLanguage(const LocalStorage *storage);

Q_SIGNALS:
    void workspaceChanged();
    void settingsChanged();
    void loadingChanged();
    void savingChanged();
    void desktopNotificationsChanged();
    void profileChanged();
    void themeChanged();
    void languageChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> send(QString field, QJsonValue previous, QJsonValue value);
    void setSaving(int delta);

    QPointer<WorkspaceRoot> m_workspace;
    QPointer<ApiClient> m_client;
    LocalStorage *m_storage = nullptr;
    std::optional<UserSettings> m_settings;
    bool m_loading = false;
    int m_saving = 0;
    bool m_desktopNotifications = true;
    CurrentUser m_profile;
    QString m_theme;
    QString m_language;
};

} // namespace calvex
