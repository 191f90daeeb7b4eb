#include "client/realtime/cable/CableTransport.h"

#include "client/util/Clock.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <atomic>
#include <cmath>

namespace calvex {

// The step-by-step lines cost nothing while debugging is off: the stream is never built.
#define CABLE_DEBUG                                                                                          \
    if (!m_debug) {                                                                                          \
    } else                                                                                                   \
        qDebug().noquote() << "[CALVEX-RT] cable:"

namespace {

std::atomic<int> g_liveSockets{0};

bool debugFromEnvironment()
{
    return qEnvironmentVariableIntValue("CALVEX_CABLE_DEBUG") == 1;
}

// The address without its query, for log lines: whatever the caller put in the query may be a
// secret too.
QString displayAddress(const QString &url)
{
    return QUrl(url).toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
}

// The server checks the origin of a cable request; a native client has none of its own, so it
// presents the cable's own host, which a server accepts as same-origin.
QString originFor(const QUrl &address)
{
    QUrl origin;
    origin.setScheme(address.scheme() == QLatin1String("wss") ? QStringLiteral("https")
                                                              : QStringLiteral("http"));
    origin.setHost(address.host());
    origin.setPort(address.port());
    return origin.toString();
}

} // namespace

CableTransport::CableTransport(QObject *parent) : CableTransport(Clock::system(), {}, parent) {}

CableTransport::CableTransport(Clock *clock, RandomSource random, QObject *parent)
    : QObject(parent), m_clock(clock ? clock : Clock::system()), m_random(std::move(random)),
      m_monitor(m_clock->createTimer(this)), m_reconnectTimer(m_clock->createTimer(this)),
      m_debug(debugFromEnvironment())
{
    if (!m_random)
        m_random = [] { return QRandomGenerator::global()->generateDouble(); };
    m_monitor->setSingleShot(false);
    m_reconnectTimer->setSingleShot(true);
    QObject::connect(m_monitor, &ClockTimer::timeout, this, &CableTransport::onMonitorTick);
    QObject::connect(m_reconnectTimer, &ClockTimer::timeout, this, &CableTransport::onReconnectTimer);
}

CableTransport::~CableTransport()
{
    // A receiver may be destroying the transport from inside a dispatch; the receivers after it
    // must not run on a transport that is gone.
    for (const auto &subscription : std::as_const(m_subscriptions))
        subscription->receivers.clear();
    retireSocket(false);
}

// --- owner operations ------------------------------------------------------------------------------

void CableTransport::open(const QString &url, const QString &token)
{
    m_reconnectTimer->stop();
    m_monitor->stop();
    retireSocket(false);
    m_intentionalClose = false;
    m_url = url;
    m_token = token;
    setState(State::Connecting);
    // A state listener may have taken the transport elsewhere meanwhile.
    if (m_state != State::Connecting || m_intentionalClose || m_socket)
        return;
    openSocket();
}

void CableTransport::close()
{
    m_intentionalClose = true;
    m_pending.clear();
    m_reconnectTimer->stop();
    m_monitor->stop();
    if (m_socket) {
        CABLE_DEBUG << "closed, code: 1000 reason: client disconnect intentional: true";
    }
    retireSocket(true);
    setState(State::Disconnected);
}

void CableTransport::updateToken(const QString &token)
{
    m_token = token;
}

QString CableTransport::getState() const
{
    return stateText(m_state);
}

bool CableTransport::isSocketOpen() const
{
    return m_socket && m_socketOpen;
}

int CableTransport::listenerCount() const
{
    int receivers = 0;
    for (const auto &subscription : m_subscriptions)
        receivers += subscription->receivers.size();
    return receivers + m_stateListeners.size() + m_reestablishedListeners.size() +
           m_disconnectListeners.size() + m_reconnectListeners.size() + m_messageListeners.size();
}

int CableTransport::liveSocketCount()
{
    return g_liveSockets.load();
}

template <typename List>
CableTransport::Remover CableTransport::removerFor(List CableTransport::*list, quint64 id)
{
    return [self = QPointer<CableTransport>(this), list, id] {
        if (self)
            ((*self).*list).remove(id);
    };
}

CableTransport::Remover CableTransport::onStateChange(StateListener listener)
{
    return removerFor(&CableTransport::m_stateListeners, m_stateListeners.add(std::move(listener)));
}

CableTransport::Remover CableTransport::onReestablished(Listener listener)
{
    return removerFor(&CableTransport::m_reestablishedListeners,
                      m_reestablishedListeners.add(std::move(listener)));
}

CableTransport::Remover CableTransport::onDisconnect(Listener listener)
{
    return removerFor(&CableTransport::m_disconnectListeners, m_disconnectListeners.add(std::move(listener)));
}

CableTransport::Remover CableTransport::onReconnect(Listener listener)
{
    return removerFor(&CableTransport::m_reconnectListeners, m_reconnectListeners.add(std::move(listener)));
}

quint64 CableTransport::onMessage(MessageListener listener)
{
    return m_messageListeners.add(std::move(listener));
}

void CableTransport::offMessage(quint64 listenerId)
{
    m_messageListeners.remove(listenerId);
}

// --- subscriptions ---------------------------------------------------------------------------------

CableSubscription CableTransport::subscribe(const QString &channelName, const CableParams &params)
{
    const QString identifier = cableIdentifier(channelName, params);
    std::shared_ptr<Subscription> &entry = m_subscriptions[identifier];
    if (!entry) {
        entry = std::make_shared<Subscription>();
        entry->generation = m_nextGeneration++;
        m_order.append(identifier);
    }
    ++entry->refs;

    auto handle = std::make_shared<CableSubscription::State>();
    handle->transport = this;
    handle->identifier = identifier;
    handle->handleId = m_nextHandle++;
    handle->generation = entry->generation;

    sendCommand({true, identifier, cableCommand(QStringLiteral("subscribe"), identifier)});
    return CableSubscription(std::move(handle));
}

void CableTransport::performFor(const CableSubscription::State &handle, const QString &action,
                                const CableParams &data)
{
    const QString text = cablePerformCommand(handle.identifier, action, data);
    if (handle.released) {
        CABLE_DEBUG << "dropping" << text << "of a released subscription";
        return;
    }
    sendCommand({false, handle.identifier, text});
}

void CableTransport::addReceiver(const CableSubscription::State &handle,
                                 CableSubscription::MessageReceiver receiver)
{
    const auto entry = m_subscriptions.value(handle.identifier);
    // A rejected subscription delivers nothing to the handles that still hold it.
    if (handle.released || !entry || entry->generation != handle.generation)
        return;
    entry->receivers.add(std::move(receiver), handle.handleId);
}

void CableTransport::release(const CableSubscription::State &handle)
{
    const auto it = m_subscriptions.find(handle.identifier);
    // Rejected (the server holds nothing), or rejected and subscribed anew since: either way this
    // handle has nothing left to give back.
    if (it == m_subscriptions.end() || (*it)->generation != handle.generation)
        return;
    const std::shared_ptr<Subscription> entry = *it;
    entry->receivers.removeOwnedBy(handle.handleId);
    if (--entry->refs > 0)
        return;
    forget(handle.identifier);
    sendCommand({false, handle.identifier, cableCommand(QStringLiteral("unsubscribe"), handle.identifier)});
}

void CableTransport::forget(const QString &identifier)
{
    m_subscriptions.remove(identifier);
    m_order.removeOne(identifier);
    // A subscribe still waiting for a socket would create a server subscription nobody holds.
    m_pending.removeIf([&](const Command &command) { return command.identifier == identifier; });
}

void CableTransport::sendCommand(Command command)
{
    if (isSocketOpen()) {
        m_socket->sendTextMessage(command.text);
        return;
    }
    if (command.subscribe) {
        // One queued subscribe per identifier is enough: the next socket subscribes it once anyway.
        const bool queued = std::any_of(m_pending.cbegin(), m_pending.cend(), [&](const Command &c) {
            return c.subscribe && c.identifier == command.identifier;
        });
        if (!queued)
            m_pending.append(std::move(command));
        return;
    }
    CABLE_DEBUG << "dropping" << command.text << "while disconnected";
}

// --- sockets ---------------------------------------------------------------------------------------

QString CableTransport::socketAddress(const QString &url, const QString &token)
{
    // Percent-encoded so that a token can never add query items or a fragment of its own; the
    // server decodes it back to the same text.
    return url + (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
           QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
}

void CableTransport::openSocket()
{
    retireSocket(false);
    const QUrl address(socketAddress(m_url, m_token));
    auto *socket = new QWebSocket(originFor(address), QWebSocketProtocol::VersionLatest);
    ++g_liveSockets;
    QObject::connect(socket, &QObject::destroyed, [] { --g_liveSockets; });
    socket->setMaxAllowedIncomingMessageSize(MaxSocketMessageBytes);
    m_socket = socket;

    m_createdAt = m_lastFrameAt = m_clock->monotonicMs();
    m_openedAt = 0;
    m_socketOpen = false;
    m_monitor->start(MonitorPeriodMs);

    // Every handler checks that its socket is still the current one: a replaced socket is detached
    // at once, but a few of its events may already be on their way.
    QObject::connect(socket, &QWebSocket::connected, this, [this, socket] { onSocketOpen(socket); });
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &frame) {
        if (socket == m_socket)
            handleFrame(frame);
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &) {
        if (socket != m_socket)
            return;
        m_lastFrameAt = m_clock->monotonicMs();
        CABLE_DEBUG << "ignoring binary frame";
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, socket](QAbstractSocket::SocketError) {
                         if (socket != m_socket)
                             return;
                         CABLE_DEBUG << "error:" << redacted(socket->errorString());
                         // A socket that fails before it ever connects reports no state change;
                         // it counts as closed all the same. Queued, as this may run inside open().
                         QMetaObject::invokeMethod(
                             this,
                             [this, guard = QPointer<QWebSocket>(socket)] {
                                 if (guard && guard == m_socket &&
                                     guard->state() == QAbstractSocket::UnconnectedState)
                                     onSocketClosed(guard);
                             },
                             Qt::QueuedConnection);
                     });
    // A socket that never connects emits no `disconnected`, but always ends in the unconnected state.
    QObject::connect(socket, &QWebSocket::stateChanged, this, [this, socket](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::UnconnectedState)
            onSocketClosed(socket);
    });

    CABLE_DEBUG << "opening" << displayAddress(m_url);
    socket->open(address);
}

void CableTransport::retireSocket(bool graceful)
{
    QWebSocket *socket = m_socket;
    if (!socket)
        return;
    m_socket = nullptr;
    m_socketOpen = false;
    QObject::disconnect(socket, nullptr, this, nullptr);
    // Closed on the next turn of the event loop: this may run inside one of the socket's own
    // signals, which must finish on a live object.
    QMetaObject::invokeMethod(
        socket,
        [socket, graceful] {
            if (graceful && socket->state() == QAbstractSocket::ConnectedState) {
                QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
                // A server that never answers the close frame does not keep the socket alive.
                QTimer::singleShot(2'000, socket, &QObject::deleteLater);
                socket->close();
            } else {
                socket->abort();
                socket->deleteLater();
            }
        },
        Qt::QueuedConnection);
}

void CableTransport::onSocketOpen(QWebSocket *socket)
{
    if (socket != m_socket)
        return;
    m_openedAt = m_clock->monotonicMs();
    m_socketOpen = true;
    CABLE_DEBUG << "onopen (awaiting welcome/ping)";
    for (const QString &identifier : std::as_const(m_order)) {
        CABLE_DEBUG << "subscribing to" << identifier;
        socket->sendTextMessage(cableCommand(QStringLiteral("subscribe"), identifier));
    }
    // What was queued has just been sent with the subscriptions above (a queued command is always
    // the subscribe of an identifier still held); sending it again would subscribe twice.
    const QList<Command> queued = std::exchange(m_pending, {});
    for (const Command &command : queued)
        if (!command.subscribe || !m_subscriptions.contains(command.identifier))
            socket->sendTextMessage(command.text);
}

void CableTransport::onSocketClosed(QWebSocket *socket)
{
    if (socket != m_socket)
        return;
    CABLE_DEBUG << "closed, code:" << int(socket->closeCode()) << "reason:" << redacted(socket->closeReason())
                << "intentional:" << m_intentionalClose;
    retireSocket(false);
    m_monitor->stop();
    if (m_intentionalClose)
        return;
    QPointer<CableTransport> self(this);
    if (!m_disconnectListeners.call() || !self)
        return;
    // A listener that connected or disconnected the transport has decided what comes next.
    if (m_socket || m_intentionalClose || m_state == State::Disconnected)
        return;
    setState(State::Reconnecting);
    if (!self || m_state != State::Reconnecting)
        return;
    scheduleReconnect();
}

// --- health and reconnection -----------------------------------------------------------------------

void CableTransport::onMonitorTick()
{
    if (!m_socket) {
        m_monitor->stop();
        return;
    }
    const qint64 now = m_clock->monotonicMs();
    if (m_state == State::Connected && now - m_lastFrameAt > StaleLimitMs) {
        CABLE_DEBUG << "stale-detected: no frames for" << (now - m_lastFrameAt) << "ms";
        forceReconnect();
    } else if (m_state == State::Connecting && m_socketOpen && now - m_openedAt > WelcomeLimitMs) {
        CABLE_DEBUG << "welcome-timeout: reactor never proved alive (#506)";
        forceReconnect();
    } else if (m_state == State::Connecting && !m_socketOpen && now - m_createdAt > ConnectLimitMs) {
        CABLE_DEBUG << "connect-timeout: handshake never completed";
        forceReconnect();
    }
}

void CableTransport::forceReconnect()
{
    retireSocket(false);
    m_monitor->stop();
    QPointer<CableTransport> self(this);
    setState(State::Reconnecting);
    if (!self || m_state != State::Reconnecting)
        return;
    scheduleReconnect();
}

qint64 CableTransport::backoffDelayMs(int attempt, double random)
{
    const double full =
        std::min(double(BackoffCapMs), double(BackoffBaseMs) * std::pow(BackoffFactor, attempt));
    const double r = std::clamp(random, 0.0, 1.0);
    // Whole milliseconds that stay inside [full / 2, full] even when the bounds are fractional.
    return std::clamp<qint64>(std::llround(full / 2 + r * (full / 2)), qint64(std::ceil(full / 2)),
                              qint64(std::floor(full)));
}

void CableTransport::scheduleReconnect()
{
    if (m_intentionalClose)
        return;
    m_reconnectTimer->stop();
    const qint64 delay = backoffDelayMs(m_reconnectAttempts, m_random());
    CABLE_DEBUG << "scheduling reconnect in" << delay << "ms (attempt" << (m_reconnectAttempts + 1) << ")";
    m_reconnectTimer->start(delay);
}

void CableTransport::onReconnectTimer()
{
    if (m_intentionalClose || m_socket)
        return;
    ++m_reconnectAttempts;
    QPointer<CableTransport> self(this);
    setState(State::Connecting);
    if (!self || m_state != State::Connecting || m_intentionalClose || m_socket)
        return;
    openSocket();
    m_reconnectListeners.call();
}

void CableTransport::markConnected()
{
    m_reconnectAttempts = 0;
    const bool reestablished = m_hasBeenConnected && m_state != State::Connected;
    m_hasBeenConnected = true;
    QPointer<CableTransport> self(this);
    setState(State::Connected);
    if (reestablished && self)
        m_reestablishedListeners.call();
}

void CableTransport::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    const QString text = stateText(state);
    CABLE_DEBUG << "state ->" << text;
    QPointer<CableTransport> self(this);
    if (!m_stateListeners.call(text) || !self)
        return;
    Q_EMIT stateChanged(state);
}

QString CableTransport::stateText(State state)
{
    switch (state) {
    case State::Idle:
        return QStringLiteral("idle");
    case State::Connecting:
        return QStringLiteral("connecting");
    case State::Connected:
        return QStringLiteral("connected");
    case State::Reconnecting:
        return QStringLiteral("reconnecting");
    case State::Disconnected:
        return QStringLiteral("disconnected");
    }
    return {};
}

QString CableTransport::redacted(QString text) const
{
    if (!m_token.isEmpty()) {
        text.replace(m_token, QStringLiteral("***"));
        text.replace(QString::fromLatin1(QUrl::toPercentEncoding(m_token)), QStringLiteral("***"));
    }
    return text;
}

// --- frames ----------------------------------------------------------------------------------------

void CableTransport::handleFrame(const QString &frame)
{
    // Frames belong to a socket; with none, whatever arrives is from a socket already let go.
    if (!m_socket)
        return;
    m_lastFrameAt = m_clock->monotonicMs();
    if (frame.size() > MaxFrameChars) {
        CABLE_DEBUG << "ignoring oversized frame of" << frame.size() << "characters";
        return;
    }
    // A subscription's message goes out as text, for its receivers to read or parse as they need.
    if (const std::optional<CableMessageFrame> parts = readCableMessageFrame(frame)) {
        dispatch(parts->identifier, CableMessage(parts->message));
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(frame.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        CABLE_DEBUG << "ignoring non-JSON frame";
        return;
    }
    const QJsonObject object = document.object();

    const QJsonValue type = object.value(QLatin1String("type"));
    if (type.isString()) {
        const QString kind = type.toString();
        if (kind == QLatin1String("welcome")) {
            markConnected();
            return;
        }
        if (kind == QLatin1String("ping")) {
            if (m_state == State::Connecting)
                markConnected();
            return;
        }
        if (kind == QLatin1String("confirm_subscription"))
            return;
        if (kind == QLatin1String("reject_subscription")) {
            const QString identifier = object.value(QLatin1String("identifier")).toString();
            CABLE_DEBUG << "subscription rejected:" << identifier;
            forget(identifier);
            return;
        }
        if (kind == QLatin1String("disconnect")) {
            handleDisconnectFrame(object.value(QLatin1String("reason")),
                                  object.value(QLatin1String("reconnect")));
            return;
        }
    }

    const QJsonValue identifier = object.value(QLatin1String("identifier"));
    const auto message = object.constFind(QLatin1String("message"));
    if (!identifier.isString() || message == object.constEnd())
        return;
    dispatch(identifier.toString(), CableMessage(message.value()));
}

void CableTransport::dispatch(const QString &identifier, const CableMessage &message)
{
    QPointer<CableTransport> self(this);
    // Held here: a receiver may unsubscribe, and with it remove the entry, while it is called.
    if (const std::shared_ptr<Subscription> entry = m_subscriptions.value(identifier)) {
        entry->receivers.call(message);
        if (!self)
            return;
    }
    if (m_messageListeners.size() > 0 && !message.value().isUndefined())
        m_messageListeners.call(message.value(), identifier);
}

void CableTransport::handleDisconnectFrame(const QJsonValue &reason, const QJsonValue &reconnect)
{
    CABLE_DEBUG << "server disconnect:" << reason.toString()
                << "reconnect:" << reconnect.toVariant().toString();
    if (!(reconnect.isBool() && !reconnect.toBool())) {
        forceReconnect();
        return;
    }
    m_pending.clear();
    m_reconnectTimer->stop();
    retireSocket(true);
    m_monitor->stop();
    QPointer<CableTransport> self(this);
    setState(State::Disconnected);
    if (!self)
        return;
    m_disconnectListeners.call();
}

} // namespace calvex
