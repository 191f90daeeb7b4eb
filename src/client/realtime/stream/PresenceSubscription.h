#pragma once

#include "client/realtime/cable/CableSubscription.h"

#include <QObject>

namespace calvex {

class CableTransport;
class PresenceStore;

// The user's own status actions. It shares the presence channel's one server subscription with
// the account stream and applies only presence events from it. The local status follows the
// user's choice even when the action cannot be sent (the cable drops actions while it is down).
class PresenceSubscription : public QObject
{
    Q_OBJECT

public:
    PresenceSubscription(CableTransport &transport, PresenceStore &presence, QObject *parent = nullptr);
    ~PresenceSubscription() override;

    void setAway();
    void setAvailable();
    void updateCustomStatus(const QString &emoji, const QString &text);
    void clearCustomStatus();

    void unsubscribe();

private:
    PresenceStore &m_presence;
    CableSubscription m_handle;
};

} // namespace calvex
