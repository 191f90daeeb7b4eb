#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <map>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

namespace calvex::notifications {

struct NotifierSettings
{
    QString appName = QStringLiteral("calvex");
    // Names the .desktop entry (the desktop-entry hint, the launcher entry of the badge) and the
    // themed icon installed under the same name.
    QString appId;
    // No call to the notification server waits longer than this; a server that hangs costs the
    // interface nothing.
    int callTimeoutMs = 2000;
};

// Desktop notifications through the freedesktop notification server on the session bus, and the
// launcher badge through the com.canonical.Unity.LauncherEntry signal that docks and taskbars read.
//
// Every call is asynchronous with a short time-out. A notification carries a tag (the channel it is
// about): a later one with the same tag replaces it on screen, and a click on it (its default
// action) is handed to the activation listeners with that tag. Signals are taken only from the
// current owner of the server's name, and only for notifications this notifier showed.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *service = "org.freedesktop.Notifications";
    static constexpr const char *path = "/org/freedesktop/Notifications";
    static constexpr const char *launcherInterface = "com.canonical.Unity.LauncherEntry";

    DesktopNotifier(QDBusConnection bus, NotifierSettings settings, QObject *parent = nullptr);
    ~DesktopNotifier() override;

    // True when a notification server answers on the bus within the time-out.
    QCoro::Task<bool> serverAnswers();
    // Shows a notification; fails with HostError when no server answers.
    QCoro::Task<> show(QString title, QString body, QString tag);
    // Nothing or a count of 0 hides the badge.
    void setBadgeCount(std::optional<int> count);

    quint64 onActivated(std::function<void(const QString &tag)> listener);
    void offActivated(quint64 id);

    // The body as the server shows it: escaped for servers that read markup in it.
    static QString bodyForServer(const QString &body, bool serverReadsMarkup);
    // "application://<appId>.desktop", the launcher entry's name.
    QString launcherUri() const;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QCoro::Task<QDBusMessage> call(const QString &method, const QVariantList &arguments);
    QCoro::Task<bool> readsMarkup();
    void forgetServer();

    QDBusConnection m_bus;
    NotifierSettings m_settings;
    QDBusServiceWatcher *m_watcher;
    std::optional<QStringList> m_capabilities;
    QHash<QString, uint> m_idByTag;
    QHash<uint, QString> m_tagById;
    std::map<quint64, std::function<void(const QString &)>> m_listeners;
    quint64 m_nextListener = 1;
};

} // namespace calvex::notifications
