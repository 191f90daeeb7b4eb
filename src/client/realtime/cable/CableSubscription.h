#pragma once

#include "client/realtime/cable/CableMessage.h"
#include "client/realtime/cable/CableProtocol.h"

#include <QJsonValue>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace calvex {

class CableTransport;

// A caller's hold on one subscription identifier of a CableTransport. Handles of equal requests
// share the identifier (and the one server subscription behind it); each handle has its own
// receivers and its own release. Copies of a handle are the same handle. Every operation is a
// no-op once the transport is gone, and releasing is explicit: dropping the last copy does not
// unsubscribe.
class CableSubscription
{
public:
    using Receiver = std::function<void(const QJsonValue &message)>;
    using MessageReceiver = std::function<void(const CableMessage &message)>;

    CableSubscription() = default;

    bool isValid() const { return d && d->transport; }
    QString identifier() const { return d ? d->identifier : QString(); }

    // Sends the action with its fields (in the given order). Dropped when no socket is open or
    // once this handle was released.
    void perform(const QString &action, const CableParams &data = {}) const;
    // Adds a receiver of this identifier's messages.
    void onReceived(Receiver receiver) const;
    // The same, for a receiver that may read the message's text itself before asking for its value.
    void onReceivedMessage(MessageReceiver receiver) const;
    // Releases this handle: its receivers go, and the last handle of the identifier unsubscribes.
    // Only the first call counts.
    void unsubscribe() const;

private:
    friend class CableTransport;

    struct State
    {
        QPointer<CableTransport> transport;
        QString identifier;
        quint64 handleId = 0;
        // The subscription this handle belongs to: after a rejection the identifier may be
        // subscribed anew, and a stale handle must not touch the new subscription.
        quint64 generation = 0;
        bool released = false;
    };

    explicit CableSubscription(std::shared_ptr<State> state) : d(std::move(state)) {}

    std::shared_ptr<State> d;
};

} // namespace calvex
