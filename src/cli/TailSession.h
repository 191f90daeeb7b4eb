#pragma once

#include "cli/SignalLatch.h"
#include "cli/TailPrinter.h"

#include "client/state/records/Channel.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace calvex::cli {

class ChannelTail;
class CliContext;

// One `tail` run: a ChannelTail per channel on the account's cable, kept alive until a signal
// asks it to end. When the cable first connects and whenever it comes back after a loss, every
// channel fetches what it missed. A socket the server ended for good (a token it no longer takes)
// is replaced after a successful refresh; otherwise the run ends with a failure.
class TailSession : public QObject
{
    Q_OBJECT

public:
    TailSession(CliContext &context, std::vector<Channel> channels, QObject *parent = nullptr);
    ~TailSession() override;

    // Runs until interrupted; throws CliError when the session ends under it.
    QCoro::Task<> run();

private:
    QCoro::Task<> resyncAll(bool announce);
    QCoro::Task<> recover();
    void onState(const QString &state);

    CliContext &m_context;
    std::vector<Channel> m_channels;
    TailPrinter m_printer;
    std::vector<std::unique_ptr<ChannelTail>> m_tails;
    SignalLatch m_finished;
    std::vector<std::function<void()>> m_removers;
    QString m_cableAddress;
    QString m_failure;
    int m_failureCode = 0;
    bool m_following = false;
    bool m_recovering = false;
    // Recoveries since the cable last connected; a server that keeps refusing fresh tokens ends
    // the run instead of being asked again and again.
    int m_recoveries = 0;
};

} // namespace calvex::cli
