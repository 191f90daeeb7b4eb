/*
 * Keeps one subscription to the presence channel and applies its event objects to the channel and
 * presence stores, while a timer performs a heartbeat on the same subscription. The first message
 * also announces the account as live. stop() ends both the timer and the subscription, and the
 * destructor relies on it.
 */
#include "client/realtime/stream/AccountStream.h"

#include "client/realtime/cable/CableTransport.h"
#include "client/realtime/dispatch/RealtimeDispatch.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/util/Clock.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>

namespace calvex {

AccountStream::AccountStream(CableTransport &transport, ChannelStore &channels, PresenceStore &presence,
                             std::function<void(const QString &)> onMissingChannel, Clock *clock,
                             QObject *parent)
    : QObject(parent), m_heartbeat((clock ? clock : Clock::system())->createTimer(this))
{
    DispatchOptions options;
    options.onMissingChannel = std::move(onMissingChannel);
    options.clock = clock;

    // The handler can be called after a store or the stream has gone, so it holds guarded pointers
    // and tests them on each message.
    QPointer<ChannelStore> channelStore = &channels;
    QPointer<PresenceStore> presenceStore = &presence;
    m_handle = transport.subscribe(QStringLiteral("Calvex::PresenceChannel"));
    QPointer<AccountStream> self(this);
    m_handle.onReceived([self, channelStore, presenceStore, options](const QJsonValue &message) {
        if (self && !self->m_live) {
            // Set before the signal, so a message handled from within a slot cannot announce the
            // stream twice. This precedes the object check: a message of any JSON type counts as
            // the first.
            self->m_live = true;
            Q_EMIT self->live();
        }
        if (!message.isObject() || !channelStore || !presenceStore)
            return;
        const QJsonObject event = message.toObject();
        qDebug().noquote() << "[CALVEX-RT] presence event:" << event.value(QLatin1String("type")).toString()
                           << QJsonDocument(event).toJson(QJsonDocument::Compact);
        applyRealtimeEvent(*channelStore, *presenceStore, event, nullptr, options);
    });

    connect(m_heartbeat, &ClockTimer::timeout, this,
            [this] { m_handle.perform(QStringLiteral("heartbeat")); });
    m_heartbeat->start(heartbeatPeriodMs);
}

AccountStream::~AccountStream()
{
    stop();
}

void AccountStream::stop()
{
    m_heartbeat->stop();
    if (m_handle.isValid())
        m_handle.unsubscribe();
    // An empty handle makes a second stop(), such as the destructor's after an explicit one, skip
    // the unsubscribe.
    m_handle = {};
}

} // namespace calvex
