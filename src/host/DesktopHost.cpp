/*
 * Carries out the host operations by forwarding them to the vault service, the notifier, the
 * updater, the OAuth callback server or the main window. runSetup() has to succeed first: it fixes
 * the data directory and creates the vault, and until then the vault operations and the updater
 * throw HostError. The notifier and the updater are built on first use and then kept. A failure
 * inside an operation that returns a task reaches the caller when that task is awaited.
 */
#include "host/DesktopHost.h"

#include "BuildSettings.h"
#include "host/HostDispatch.h"
#include "host/OAuthCallbackServer.h"
#include "host/Permissions.h"
#include "host/notifications/DesktopNotifier.h"
#include "host/vault/VaultKey.h"
#include "host/vault/VaultService.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QWindow>

namespace calvex {

DesktopHost::DesktopHost(DesktopHostOptions options) : m_options(std::move(options))
{
    // Path and arguments can only be asked of an application object; without one both stay empty.
    // mid(1) drops the program name, so a restart can pass the rest on.
    if (QCoreApplication::instance()) {
        m_programPath = QCoreApplication::applicationFilePath();
        m_arguments = QCoreApplication::arguments().mid(1);
    }
}

DesktopHost::~DesktopHost() = default;

QString DesktopHost::systemLocalDataDir()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Joined to an empty base, the identifier would become a path relative to the working
    // directory. The empty result is refused by runSetup() instead.
    if (base.isEmpty())
        return {};
    return QDir(base).filePath(QString::fromUtf8(build::applicationId));
}

void DesktopHost::runSetup()
{
    QString dir = m_options.localDataDir;
    // The fixed directory wins, then the resolver, then the system lookup. An empty answer from
    // the resolver does not fall back to the system.
    if (dir.isEmpty())
        dir = m_options.resolveLocalDataDir ? m_options.resolveLocalDataDir() : systemLocalDataDir();
    // A relative path would depend on where the process was started.
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir))
        throw HostFatalError(QStringLiteral("could not resolve app local data path"));
    if (!QDir().mkpath(dir))
        throw HostFatalError(QStringLiteral("could not create app local data directory"));
    // Set only once the directory exists, so after a failed set-up localDataDir() is still empty
    // and vaultService() still throws. cleanPath turns "/a/b/../c/" into "/a/c".
    m_localDataDir = QDir::cleanPath(dir);
    m_vault = std::make_unique<vault::VaultService>(QDir(m_localDataDir).filePath(vault::saltFileName),
                                                    m_options.nowMs);
}

void DesktopHost::setWindow(QWindow *window)
{
    // Held by a QPointer, which turns null when the window is destroyed; requireWindow() and the
    // activation listener test for that.
    m_window = window;
}

vault::VaultService &DesktopHost::vaultService()
{
    if (!m_vault)
        throw HostError(QStringLiteral("the vault service is not registered: set-up has not run"));
    return *m_vault;
}

notifications::DesktopNotifier &DesktopHost::notifier()
{
    if (!m_notifier) {
        notifications::NotifierSettings settings;
        settings.appId = QString::fromUtf8(build::applicationId);
        m_notifier =
            std::make_unique<notifications::DesktopNotifier>(QDBusConnection::sessionBus(), settings);
        // First of the listeners: the window comes to the front before the interface reacts.
        m_notifier->onActivated([this](const QString &) {
            // The window is looked up at each activation, so one set after the notifier was
            // created is used too, and a destroyed one is skipped.
            if (!m_window)
                return;
            m_window->show();
            m_window->raise();
            m_window->requestActivate();
        });
    }
    return *m_notifier;
}

updater::Updater &DesktopHost::updater()
{
    if (!m_updater) {
        // The vault exists only after a successful runSetup(), so it serves here as the sign that
        // set-up has run; the updater itself does not use it.
        if (!m_vault)
            throw HostError(QStringLiteral("the self-update service is not registered: set-up has not run"));
        updater::UpdaterSettings settings;
        settings.feedUrl = updater::releaseFeedUrl(QString::fromUtf8(build::releaseFeedHost));
        settings.publicKey = QString::fromUtf8(build::updatePublicKey);
        settings.currentVersion = QString::fromUtf8(build::version);
        settings.installedPath = m_programPath;
        settings.arguments = m_arguments;
        // Runs last, so it can override every value filled in above. It is called when the updater
        // is created, not on later uses.
        if (m_options.configureUpdater)
            m_options.configureUpdater(settings);
        m_updater = std::make_unique<updater::Updater>(std::move(settings));
    }
    return *m_updater;
}

QWindow *DesktopHost::requireWindow(const char *operation)
{
    if (!m_window)
        throw HostError(QStringLiteral("%1: there is no main window").arg(QLatin1String(operation)));
    return m_window;
}

QCoro::Task<quint16> DesktopHost::start_oauth_server()
{
    co_return OAuthCallbackServer::instance().start();
}

QCoro::Task<QString> DesktopHost::poll_oauth_callback()
{
    co_return OAuthCallbackServer::instance().poll();
}

QCoro::Task<> DesktopHost::open_external(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    // The permission rule looks at the text as given, the validity test at the strictly parsed
    // URL; both must pass before anything is opened.
    if (!isPermittedExternalAddress(address) || !url.isValid())
        throw HostError(QStringLiteral("open_external: the address is not permitted"));
    const bool opened = m_options.openUrl ? m_options.openUrl(url) : QDesktopServices::openUrl(url);
    if (!opened)
        throw HostError(QStringLiteral("open_external: no handler could open the address"));
    co_return;
}

QCoro::Task<QString> DesktopHost::resolve_app_data_dir()
{
    if (m_localDataDir.isEmpty())
        throw HostError(QStringLiteral("could not resolve app local data path"));
    // A copy: QCoro 0.8 moves from an lvalue given to co_return, which would empty the member.
    co_return QString(m_localDataDir);
}

QCoro::Task<> DesktopHost::vault_initialize(const QString &snapshotPath, const QString &password)
{
    // The parameters are references, and the caller's strings may be gone by the time this
    // coroutine resumes, so copies are kept in its frame.
    const QString path = snapshotPath;
    const QString pw = password;
    try {
        co_await vaultService().initialize(path, pw);
    } catch (const HostFatalError &e) {
        // The flag is set by the first fatal failure even when no handler is given, so onFatal
        // runs at most once for this host. Each failure, the first included, still reaches the
        // caller as a HostError with the same message.
        if (!std::exchange(m_fatalReported, true) && m_options.onFatal)
            m_options.onFatal(e.message());
        throw HostError(e.message());
    }
}

QCoro::Task<> DesktopHost::vault_load_client(const QString &snapshotPath, const QString &client)
{
    // Runs to its end without suspending, so the reference parameters need no copies; the same
    // holds for the other vault operations below.
    vaultService().loadClient(snapshotPath, client);
    co_return;
}

QCoro::Task<> DesktopHost::vault_create_client(const QString &snapshotPath, const QString &client)
{
    vaultService().createClient(snapshotPath, client);
    co_return;
}

QCoro::Task<std::optional<QByteArray>>
DesktopHost::vault_get_record(const QString &snapshotPath, const QString &client, const QString &key)
{
    co_return vaultService().getRecord(snapshotPath, client, key);
}

QCoro::Task<> DesktopHost::vault_put_record(const QString &snapshotPath, const QString &client,
                                            const QString &key, const QByteArray &value,
                                            std::optional<std::chrono::milliseconds> lifetime)
{
    vaultService().putRecord(snapshotPath, client, key, value, lifetime);
    co_return;
}

QCoro::Task<std::optional<QByteArray>>
DesktopHost::vault_remove_record(const QString &snapshotPath, const QString &client, const QString &key)
{
    co_return vaultService().removeRecord(snapshotPath, client, key);
}

QCoro::Task<> DesktopHost::vault_save(const QString &snapshotPath)
{
    vaultService().save(snapshotPath);
    co_return;
}

QCoro::Task<QString> DesktopHost::app_version()
{
    co_return QString::fromUtf8(build::version);
}

QCoro::Task<> DesktopHost::window_start_dragging()
{
    requireWindow("window_start_dragging")->startSystemMove();
    co_return;
}

QCoro::Task<> DesktopHost::window_toggle_maximize()
{
    QWindow *window = requireWindow("window_toggle_maximize");
    // Any state other than maximized, full screen included, leads to maximized.
    if (window->visibility() == QWindow::Maximized)
        window->showNormal();
    else
        window->showMaximized();
    co_return;
}

QCoro::Task<> DesktopHost::window_set_badge_count(std::optional<int> count)
{
    notifier().setBadgeCount(count);
    co_return;
}

QCoro::Task<bool> DesktopHost::notification_permission_granted()
{
    co_return co_await notifier().serverAnswers();
}

QCoro::Task<QString> DesktopHost::notification_request_permission()
{
    // There is nothing to ask the user on this desktop: a notification server that answers is the
    // permission, so asking again looks for one again.
    const bool granted = co_await notifier().serverAnswers();
    co_return granted ? QStringLiteral("granted") : QStringLiteral("denied");
}

QCoro::Task<> DesktopHost::notification_show(const QString &title, const QString &body, const QString &tag)
{
    co_await notifier().show(title, body, tag);
}

quint64 DesktopHost::notification_listen_activated(std::function<void(const QString &)> listener)
{
    return notifier().onActivated(std::move(listener));
}

void DesktopHost::notification_unlisten_activated(quint64 listenerId)
{
    // Asks for the member rather than notifier(), which would create one just to remove a
    // listener. With no notifier, no listener was ever registered.
    if (m_notifier)
        m_notifier->offActivated(listenerId);
}

QCoro::Task<std::optional<UpdateInfo>> DesktopHost::update_check()
{
    co_return co_await updater().check();
}

QCoro::Task<> DesktopHost::update_download_and_install(const UpdateInfo &update,
                                                       std::function<void(const UpdateEvent &)> onEvent)
{
    // The handle alone tells the updater which update is meant; the other fields of `update` are
    // not read, so a caller may leave them unset.
    const quint64 handle = update.handle;
    co_await updater().downloadAndInstall(handle, std::move(onEvent));
}

QCoro::Task<> DesktopHost::process_restart()
{
    co_await updater().restart();
}

QCoro::Task<QJsonValue> DesktopHost::invoke(const QString &operation, const QJsonObject &arguments)
{
    // Not a coroutine itself: the called one takes the name and arguments by value, so these
    // references need not outlive the call.
    return invokeHostOperation(*this, operation, arguments);
}

} // namespace calvex
