#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>

#include <functional>

namespace calvex {
class PresenceSubscription;
}

namespace calvex::cli {

class CliContext;

// One change of the user's own presence or status, made through PresenceSubscription on the
// account stream and confirmed by the server. The server echoes a change only when it changes
// something, so the subscription's opening snapshot tells whether the user is already in the
// wanted state; otherwise the run waits for the echo. The action goes out only after that
// snapshot, when the server is known to hold the subscription.
class PresenceChange : public QObject
{
    Q_OBJECT

public:
    using Change = std::function<void(PresenceSubscription &)>;
    // True when a user entry (of the snapshot, or an update event) shows the wanted state.
    using Reached = std::function<bool(const QJsonObject &entry)>;

    explicit PresenceChange(CliContext &context, QObject *parent = nullptr);

    // Throws CliError when the cable cannot be reached or the server does not confirm in time.
    QCoro::Task<> apply(Change change, Reached reached, QString echoType, int timeoutMs);

private:
    CliContext &m_context;
};

} // namespace calvex::cli
