/*
 * Runs one subscription on a transport of its own: the constructor adds the state listener, opens
 * and subscribes, and disconnect(), which the destructor also calls, undoes this once.
 */
#include "client/realtime/cable/SignedStreamClient.h"

#include "client/util/Clock.h"

namespace calvex {

SignedStreamClient::SignedStreamClient(const QString &url, const QString &signedStreamName,
                                       EventCallback onEvent, StateCallback onState, Clock *clock,
                                       CableTransport::RandomSource random)
    : m_transport(std::make_unique<CableTransport>(clock ? clock : Clock::system(), std::move(random)))
{
    // Added before open(), so that state changes made during opening are reported too.
    if (onState)
        m_removeStateListener = m_transport->onStateChange(std::move(onState));
    m_transport->open(url, QString());
    m_subscription = m_transport->subscribe(QString::fromLatin1(ChannelName),
                                            {{QStringLiteral("signed_stream_name"), signedStreamName}});
    if (onEvent)
        m_subscription.onReceived(std::move(onEvent));
}

SignedStreamClient::~SignedStreamClient()
{
    disconnect();
}

void SignedStreamClient::disconnect()
{
    if (m_disconnected)
        return;
    // Set before the teardown, so that a callback calling disconnect() again meanwhile returns at
    // once.
    m_disconnected = true;
    m_subscription.unsubscribe();
    // Removed before close(), so that a state change made by closing does not reach onState.
    if (m_removeStateListener)
        std::exchange(m_removeStateListener, {})();
    m_transport->close();
}

} // namespace calvex
