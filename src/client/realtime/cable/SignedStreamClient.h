#pragma once

#include "client/realtime/cable/CableSubscription.h"
#include "client/realtime/cable/CableTransport.h"

#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>

namespace calvex {

class Clock;

// Follows one signed public stream (a mission's live steps) on a cable connection of its own, so
// that the stream's life is the panel's and not the workspace's. The stream's address and name
// come from the server; the connection carries no token. It starts at construction and ends with
// disconnect() or the destructor.
class SignedStreamClient
{
public:
    using EventCallback = std::function<void(const QJsonValue &event)>;
    using StateCallback = std::function<void(const QString &state)>;

    static constexpr auto ChannelName = "$pubsub";

    SignedStreamClient(const QString &url, const QString &signedStreamName, EventCallback onEvent,
                       StateCallback onState = {}, Clock *clock = nullptr,
                       CableTransport::RandomSource random = {});
    ~SignedStreamClient();
    SignedStreamClient(const SignedStreamClient &) = delete;
    SignedStreamClient &operator=(const SignedStreamClient &) = delete;

    // Unsubscribes, stops reporting states and closes the connection. Only the first call counts.
    void disconnect();

    CableTransport *transport() const { return m_transport.get(); }
    QString getState() const { return m_transport->getState(); }

private:
    std::unique_ptr<CableTransport> m_transport;
    CableSubscription m_subscription;
    CableTransport::Remover m_removeStateListener;
    bool m_disconnected = false;
};

} // namespace calvex
