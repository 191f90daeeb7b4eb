#pragma once

#include "client/state/records/Channel.h"
#include "client/state/records/ChannelSnapshot.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace calvex {

class CableTransport;
class ChannelStore;
class Clock;
class PresenceStore;

// Fills the channel list and the unread counters for the workspace: once when shown, again when
// the cable is re-established, and on window focus or visibility, where a full load more than
// 20 s old is redone and a recent one only has its counters refreshed.
class InitialLoader : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 fullReloadAfterMs = 20'000;

    struct Dependencies
    {
        std::function<QCoro::Task<std::vector<Channel>>()> listChannels;
        std::function<QCoro::Task<std::vector<Channel>>()> listDirects;
        std::function<QCoro::Task<UnreadCountsReply>()> unreadCounts;
        ChannelStore *channels = nullptr;
        PresenceStore *presence = nullptr;
        Clock *clock = nullptr;
    };

    explicit InitialLoader(Dependencies deps, QObject *parent = nullptr);
    ~InitialLoader() override;

    // Reloads whenever `transport` reports a connection that works again.
    void followTransport(CableTransport &transport);

    // Full load; the task ends when it has been applied (or has failed and been logged).
    QCoro::Task<> load();
    // The window gained focus or the page became visible.
    void windowActivated();

    // Monotonic time of the last successful full load.
    std::optional<qint64> lastFullLoadMs() const { return m_lastFullLoad; }

Q_SIGNALS:
    // A full load was applied (for tests and for views that wait on the first list).
    void loaded();
    void countsRefreshed();

private:
    QCoro::Task<> refreshCounts();
    void applyCounts(const UnreadCountsReply &reply);

    Dependencies m_deps;
    Clock *m_clock;
    std::optional<qint64> m_lastFullLoad;
    // A newer request supersedes the answers of older ones.
    quint64 m_generation = 0;
    std::function<void()> m_removeReestablished;
};

} // namespace calvex
