/*
 * Shows desktop notifications through the notification server on the given D-Bus connection,
 * reports clicks on them to listeners by tag, and broadcasts the launcher badge count. Showing
 * first learns the server's capabilities, then sends the notification and records its id under the
 * tag; incoming click and close signals are matched against that record. The tag and id maps
 * mirror each other and hold only for the current server. The coroutines that touch members after
 * a wait first check that the notifier still exists.
 */
#include "host/notifications/DesktopNotifier.h"

#include "host/HostOperations.h"

#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QPointer>

namespace calvex::notifications {

namespace {

// One string serves as both the service name and the interface name.
const QString notificationsInterface = QString::fromLatin1(DesktopNotifier::service);

} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, NotifierSettings settings, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_settings(std::move(settings)),
      m_watcher(new QDBusServiceWatcher(notificationsInterface, m_bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this))
{
    // Ids, tags and capabilities belong to one server: a server that goes away or is replaced
    // starts from nothing.
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { forgetServer(); });
    // Naming the service makes the bus deliver these signals only from the name's current owner.
    const QString objectPath = QString::fromLatin1(path);
    // The slot is found by its text at run time, so renaming it or changing its parameters still
    // compiles but stops the deliveries.
    m_bus.connect(notificationsInterface, objectPath, notificationsInterface, QStringLiteral("ActionInvoked"),
                  this, SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(notificationsInterface, objectPath, notificationsInterface,
                  QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

DesktopNotifier::~DesktopNotifier() = default;

// Bus failures come back as an error message, not an exception, so callers must check the reply's
// type. The arguments are taken by reference, so callers keep them in a named local across the
// wait. After the wait only locals are used, which lets the notifier be destroyed meanwhile.
QCoro::Task<QDBusMessage> DesktopNotifier::call(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(notificationsInterface, QString::fromLatin1(path),
                                                          notificationsInterface, method);
    message.setArguments(arguments);
    if (!m_bus.isConnected())
        co_return message.createErrorReply(QDBusError::Disconnected, QStringLiteral("no session bus"));
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(message, m_settings.callTimeoutMs));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

QCoro::Task<bool> DesktopNotifier::serverAnswers()
{
    const QVariantList none;
    const QDBusMessage reply = co_await call(QStringLiteral("GetServerInformation"), none);
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

// An unset list means not asked yet, while an empty list is a valid answer and is kept. A failed
// call leaves it unset, so the next notification asks again.
QCoro::Task<bool> DesktopNotifier::readsMarkup()
{
    if (!m_capabilities) {
        QPointer<DesktopNotifier> self(this);
        const QVariantList none;
        const QDBusMessage reply = co_await call(QStringLiteral("GetCapabilities"), none);
        if (!self)
            co_return false;
        if (reply.type() != QDBusMessage::ReplyMessage)
            throw HostError(QStringLiteral("notification_show: no notification server answered (%1)")
                                .arg(reply.errorMessage()));
        m_capabilities = reply.arguments().value(0).toStringList();
    }
    co_return m_capabilities->contains(QLatin1String("body-markup"));
}

// With markup, "a < b" is sent as "a &lt; b" so it displays as typed; a plain-text server would
// show the entity itself.
QString DesktopNotifier::bodyForServer(const QString &body, bool serverReadsMarkup)
{
    return serverReadsMarkup ? body.toHtmlEscaped() : body;
}

QCoro::Task<> DesktopNotifier::show(QString title, QString body, QString tag)
{
    QPointer<DesktopNotifier> self(this);
    const bool markup = co_await readsMarkup();
    if (!self)
        co_return;
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), m_settings.appId},
        {QStringLiteral("category"), QStringLiteral("im.received")},
    };
    // The default action is what a click on the notification does; its label is rarely shown.
    const QStringList actions{QStringLiteral("default"), QStringLiteral("Ouvrir")};
    // Looked up after the wait above, so ids forgotten during it are not reused. 0 asks for a new
    // notification. The type stays uint because the argument's D-Bus type follows from it.
    const uint replaces = tag.isEmpty() ? 0 : m_idByTag.value(tag, 0);
    // Named first: g++ 12 mishandles a braced list inside a co_await expression.
    const QVariantList arguments{m_settings.appName,
                                 replaces,
                                 m_settings.appId,
                                 title,
                                 bodyForServer(body, markup),
                                 actions,
                                 hints,
                                 -1};
    const QDBusMessage reply = co_await call(QStringLiteral("Notify"), arguments);
    if (!self)
        co_return;
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw HostError(QStringLiteral("notification_show: the notification server did not answer (%1)")
                            .arg(reply.errorMessage()));
    const uint id = reply.arguments().value(0).toUInt();
    // An untagged notification is not recorded, so a click on it reaches no listener.
    if (id == 0 || tag.isEmpty())
        co_return;
    // If the tag had id 7 and the server answers 9, the entry for 7 goes, so a late click on 7 is
    // ignored.
    if (const uint previous = m_idByTag.value(tag, 0); previous != 0 && previous != id)
        m_tagById.remove(previous);
    m_idByTag.insert(tag, id);
    m_tagById.insert(id, tag);
}

QString DesktopNotifier::launcherUri() const
{
    return QStringLiteral("application://%1.desktop").arg(m_settings.appId);
}

// An absent, zero or negative count hides the badge: -3 is sent as 0 and not visible, 5 as 5 and
// visible.
void DesktopNotifier::setBadgeCount(std::optional<int> count)
{
    const qint64 shown = count ? qMax(0, *count) : 0;
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/%1/UnityLauncher").arg(QString(m_settings.appId).replace('.', '/')),
        QString::fromLatin1(launcherInterface), QStringLiteral("Update"));
    signal.setArguments({launcherUri(), QVariantMap{{QStringLiteral("count"), shown},
                                                    {QStringLiteral("count-visible"), shown > 0}}});
    m_bus.send(signal);
}

quint64 DesktopNotifier::onActivated(std::function<void(const QString &)> listener)
{
    const quint64 id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void DesktopNotifier::offActivated(quint64 id)
{
    m_listeners.erase(id);
}

void DesktopNotifier::onActionInvoked(uint id, const QString &actionKey)
{
    const auto it = m_tagById.constFind(id);
    if (it == m_tagById.constEnd() || actionKey != QLatin1String("default"))
        return;
    // Copied because a listener may change the map or destroy the notifier while the tag is still
    // needed.
    const QString tag = *it;
    // A copy: a listener may add or remove listeners, or destroy this notifier.
    const auto listeners = m_listeners;
    QPointer<DesktopNotifier> self(this);
    for (const auto &[key, listener] : listeners) {
        if (!self)
            return;
        // A listener removed by an earlier one in this round is skipped; one added now waits for
        // the next click.
        if (m_listeners.count(key))
            listener(tag);
    }
}

void DesktopNotifier::onNotificationClosed(uint id, uint)
{
    const auto it = m_tagById.find(id);
    if (it == m_tagById.end())
        return;
    // The tag is released only if it still points to this id, so closing an old notification
    // cannot detach a newer one.
    if (m_idByTag.value(*it) == id)
        m_idByTag.remove(*it);
    m_tagById.erase(it);
}

void DesktopNotifier::forgetServer()
{
    m_capabilities.reset();
    m_idByTag.clear();
    m_tagById.clear();
}

} // namespace calvex::notifications
