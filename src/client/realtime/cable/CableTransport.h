#pragma once

#include "client/realtime/cable/CableMessage.h"
#include "client/realtime/cable/CableProtocol.h"
#include "client/realtime/cable/CableSubscription.h"
#include "client/realtime/cable/ListenerList.h"

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWebSocket;

namespace calvex {

class Clock;
class ClockTimer;

// One WebSocket connection to the server's cable, carrying named subscriptions with Action Cable
// frames. It keeps itself alive: a health monitor notices dead or silent sockets, lost sockets are
// replaced after a randomised exponential back-off, and every subscription still held is sent
// again on each new socket. Listeners learn about state changes and about a connection that works
// again after having worked before (so that they can fetch what they missed).
//
// Lives on the interface thread; all timing runs on the injected Clock. Listeners may call back
// into the transport; to destroy it from one of its own callbacks, use deleteLater() or delete it
// outright (both are safe; nothing of it is touched afterwards).
class CableTransport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum class State { Idle, Connecting, Connected, Reconnecting, Disconnected };
    Q_ENUM(State)

    using StateListener = std::function<void(const QString &state)>;
    using MessageListener = std::function<void(const QJsonValue &message, const QString &identifier)>;
    using Listener = std::function<void()>;
    using Remover = std::function<void()>;
    // Uniform in [0, 1); randomises the back-off.
    using RandomSource = std::function<double()>;

    static constexpr qint64 MonitorPeriodMs = 3'000;
    static constexpr qint64 StaleLimitMs = 6'000;
    static constexpr qint64 WelcomeLimitMs = 6'000;
    static constexpr qint64 ConnectLimitMs = 30'000;
    static constexpr qint64 BackoffBaseMs = 1'000;
    static constexpr qint64 BackoffCapMs = 30'000;
    static constexpr double BackoffFactor = 1.5;
    // Larger text frames are ignored unread: parsing them would stall the interface, and no event
    // of the server comes near. Far larger ones make the socket give up (and reconnect), so that a
    // broken server cannot make the client buffer without bound.
    static constexpr qsizetype MaxFrameChars = 8 * 1024 * 1024;
    static constexpr quint64 MaxSocketMessageBytes = 64 * 1024 * 1024;

    explicit CableTransport(QObject *parent = nullptr);
    CableTransport(Clock *clock, RandomSource random, QObject *parent = nullptr);
    ~CableTransport() override;

    // Drops whatever socket and timers exist and opens a new socket to `url` with `token`.
    void open(const QString &url, const QString &token);
    // Closes everything for good; nothing reconnects until the next open().
    void close();
    // The token for the next socket; the open one is left alone.
    void updateToken(const QString &token);

    State state() const { return m_state; }
    // The state as listeners get it: "idle", "connecting", "connected", "reconnecting" or
    // "disconnected".
    QString getState() const;
    static QString stateText(State state);
    QString url() const { return m_url; }

    Remover onStateChange(StateListener listener);
    Remover onReestablished(Listener listener);
    Remover onDisconnect(Listener listener);
    Remover onReconnect(Listener listener);
    // Receivers of every message frame, whatever its subscription.
    quint64 onMessage(MessageListener listener);
    void offMessage(quint64 listenerId);

    CableSubscription subscribe(const QString &channelName, const CableParams &params = {});

    // Every text frame of the current socket comes in here.
    void handleFrame(const QString &frame);

    // Before attempt `attempt` (0 for the first), the transport waits min(cap, base × factor^attempt)
    // scaled to between half and all of it by `random` in [0, 1), in whole milliseconds.
    static qint64 backoffDelayMs(int attempt, double random);
    // The address a socket opens: the token joined to `url` as a query item.
    static QString socketAddress(const QString &url, const QString &token);

    int reconnectAttempts() const { return m_reconnectAttempts; }
    bool hasBeenConnected() const { return m_hasBeenConnected; }
    bool isSocketOpen() const;
    // For diagnostics and leak checks.
    int subscriptionCount() const { return int(m_subscriptions.size()); }
    int pendingCommandCount() const { return int(m_pending.size()); }
    int listenerCount() const;
    QStringList subscribedIdentifiers() const { return m_order; }
    // Sockets of every transport of the process that are not destroyed yet.
    static int liveSocketCount();

    // Step-by-step debug lines (never with the token). Off unless CALVEX_CABLE_DEBUG=1.
    void setDebug(bool on) { m_debug = on; }

Q_SIGNALS:
    void stateChanged(calvex::CableTransport::State state);

private:
    friend class CableSubscription;

    struct Subscription
    {
        quint64 generation = 0;
        int refs = 0;
        ListenerList<const CableMessage &> receivers;
    };

    struct Command
    {
        bool subscribe = false;
        QString identifier;
        QString text;
    };

    void openSocket();
    void retireSocket(bool graceful);
    void onSocketOpen(QWebSocket *socket);
    void onSocketClosed(QWebSocket *socket);
    void onMonitorTick();
    void onReconnectTimer();
    void forceReconnect();
    void scheduleReconnect();
    void markConnected();
    void setState(State state);
    void handleDisconnectFrame(const QJsonValue &reason, const QJsonValue &reconnect);
    void forget(const QString &identifier);
    void sendCommand(Command command);
    void dispatch(const QString &identifier, const CableMessage &message);
    template <typename List>
    Remover removerFor(List CableTransport::*list, quint64 id);
    QString redacted(QString text) const;

    // Entry points of CableSubscription.
    void performFor(const CableSubscription::State &handle, const QString &action, const CableParams &data);
    void addReceiver(const CableSubscription::State &handle, CableSubscription::MessageReceiver receiver);
    void release(const CableSubscription::State &handle);

    Clock *m_clock;
    RandomSource m_random;
    ClockTimer *m_monitor;
    ClockTimer *m_reconnectTimer;
    QWebSocket *m_socket = nullptr;

    State m_state = State::Idle;
    QString m_url;
    QString m_token;
    QHash<QString, std::shared_ptr<Subscription>> m_subscriptions;
    QStringList m_order; // identifiers in the order they were first subscribed
    QList<Command> m_pending;
    int m_reconnectAttempts = 0;
    bool m_hasBeenConnected = false;
    bool m_intentionalClose = false;
    qint64 m_createdAt = 0;
    qint64 m_openedAt = 0;
    qint64 m_lastFrameAt = 0;
    bool m_socketOpen = false;
    quint64 m_nextHandle = 1;
    quint64 m_nextGeneration = 1;
    bool m_debug;

    ListenerList<const QString &> m_stateListeners;
    ListenerList<> m_reestablishedListeners;
    ListenerList<> m_disconnectListeners;
    ListenerList<> m_reconnectListeners;
    ListenerList<const QJsonValue &, const QString &> m_messageListeners;
};

} // namespace calvex
