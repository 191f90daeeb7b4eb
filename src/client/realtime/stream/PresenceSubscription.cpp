/*
 * Sends the user's status choices over the presence channel and mirrors them in the presence
 * store, which also receives the presence events arriving on that channel. Each action performs
 * first and then updates the store, without looking at whether the send worked.
 */
#include "client/realtime/stream/PresenceSubscription.h"

#include "client/realtime/cable/CableTransport.h"
#include "client/realtime/dispatch/RealtimeDispatch.h"
#include "client/state/PresenceStore.h"
#include "client/state/records/RecordEnums.h"

#include <QJsonArray>
#include <QPointer>

namespace calvex {

PresenceSubscription::PresenceSubscription(CableTransport &transport, PresenceStore &presence,
                                           QObject *parent)
    : QObject(parent), m_presence(presence)
{
    // Guarded for the message handler, which may run after the store has gone. The actions use the
    // `m_presence` reference instead, so the store must be alive whenever one is called.
    QPointer<PresenceStore> store = &presence;
    m_handle = transport.subscribe(QStringLiteral("Calvex::PresenceChannel"));
    m_handle.onReceived([store](const QJsonValue &message) {
        if (!store || !message.isObject())
            return;
        // The account stream applies everything else that arrives on this channel.
        applyPresenceEvent(*store, message.toObject());
    });
}

PresenceSubscription::~PresenceSubscription()
{
    unsubscribe();
}

void PresenceSubscription::unsubscribe()
{
    if (m_handle.isValid())
        m_handle.unsubscribe();
    // Leaves an invalid handle, so the destructor does not unsubscribe a second time after an
    // explicit call.
    m_handle = {};
}

void PresenceSubscription::setAway()
{
    m_handle.perform(QStringLiteral("set_away"));
    m_presence.setMyStatus(PresenceStatus::Away);
}

void PresenceSubscription::setAvailable()
{
    m_handle.perform(QStringLiteral("set_available"));
    m_presence.setMyStatus(PresenceStatus::Online);
}

void PresenceSubscription::updateCustomStatus(const QString &emoji, const QString &text)
{
    m_handle.perform(QStringLiteral("update_custom_status"),
                     {{QStringLiteral("emoji"), emoji}, {QStringLiteral("text"), text}});
    m_presence.setMyCustomStatus(emoji, text);
}

void PresenceSubscription::clearCustomStatus()
{
    // Both fields go out as JSON null, which keeps clearing distinct from setting empty strings.
    m_handle.perform(QStringLiteral("update_custom_status"), {{QStringLiteral("emoji"), QJsonValue::Null},
                                                              {QStringLiteral("text"), QJsonValue::Null}});
    m_presence.clearMyCustomStatus();
}

} // namespace calvex
