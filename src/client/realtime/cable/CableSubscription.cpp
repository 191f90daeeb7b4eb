/*
 * Forwards a handle's operations to its transport, passing the state that tells the transport
 * which identifier, handle and generation it acts for.
 */
#include "client/realtime/cable/CableSubscription.h"

#include "client/realtime/cable/CableTransport.h"

namespace calvex {

void CableSubscription::perform(const QString &action, const CableParams &data) const
{
    if (d && d->transport)
        d->transport->performFor(*d, action, data);
}

void CableSubscription::onReceived(Receiver receiver) const
{
    // A message whose text is not JSON reaches no one who asked for values.
    onReceivedMessage([receiver = std::move(receiver)](const CableMessage &message) {
        if (!message.value().isUndefined())
            receiver(message.value());
    });
}

void CableSubscription::onReceivedMessage(MessageReceiver receiver) const
{
    if (d && d->transport)
        d->transport->addReceiver(*d, std::move(receiver));
}

void CableSubscription::unsubscribe() const
{
    if (!d || d->released)
        return;
    // Set before the transport is called and shared by all copies of the handle, so a second call
    // through another copy cannot give the reference back twice.
    d->released = true;
    if (d->transport)
        d->transport->release(*d);
}

} // namespace calvex
