#include "client/realtime/loading/InitialLoader.h"

#include "client/realtime/cable/CableTransport.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/util/Async.h"
#include "client/util/Clock.h"

#include <QDebug>
#include <QPointer>
#include <QSet>

namespace calvex {

InitialLoader::InitialLoader(Dependencies deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_clock(m_deps.clock ? m_deps.clock : Clock::system())
{}

InitialLoader::~InitialLoader()
{
    if (m_removeReestablished)
        m_removeReestablished();
}

void InitialLoader::followTransport(CableTransport &transport)
{
    if (m_removeReestablished)
        m_removeReestablished();
    QPointer<InitialLoader> self = this;
    m_removeReestablished = transport.onReestablished([self] {
        if (!self)
            return;
        qInfo().noquote() << "[CALVEX-RT] connection reestablished -> refetching channels + counts";
        spawn(self->load(), "[init]");
    });
}

void InitialLoader::applyCounts(const UnreadCountsReply &reply)
{
    for (auto it = reply.unreadCounts.cbegin(); it != reply.unreadCounts.cend(); ++it)
        m_deps.channels->setUnreadCount(it.key(), it.value());
    if (reply.mentionCounts) {
        for (auto it = reply.mentionCounts->cbegin(); it != reply.mentionCounts->cend(); ++it)
            m_deps.channels->setMentionCount(it.key(), it.value());
    }
}

QCoro::Task<> InitialLoader::load()
{
    QPointer<InitialLoader> self = this;
    const quint64 generation = ++m_generation;
    std::vector<Channel> channels;
    std::vector<Channel> directs;
    UnreadCountsReply counts;
    try {
        // Tasks start at once, so the three requests are in flight together.
        auto channelsTask = m_deps.listChannels();
        auto directsTask = m_deps.listDirects();
        auto countsTask = m_deps.unreadCounts();
        channels = co_await std::move(channelsTask);
        directs = co_await std::move(directsTask);
        counts = co_await std::move(countsTask);
    } catch (...) {
        qWarning().noquote() << "Failed to load channels:" << describeException(std::current_exception());
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;

    std::vector<Channel> combined;
    combined.reserve(directs.size() + channels.size());
    QSet<QString> seen;
    for (std::vector<Channel> *part : {&directs, &channels}) {
        for (Channel &c : *part) {
            if (seen.contains(c.id))
                continue;
            seen.insert(c.id);
            combined.push_back(std::move(c));
        }
    }
    m_deps.channels->setChannels(combined);
    if (m_deps.presence)
        m_deps.presence->registerAgentsFromChannels(m_deps.channels->channels());
    applyCounts(counts);
    m_lastFullLoad = m_clock->monotonicMs();
    Q_EMIT loaded();
}

QCoro::Task<> InitialLoader::refreshCounts()
{
    QPointer<InitialLoader> self = this;
    const quint64 generation = m_generation;
    UnreadCountsReply counts;
    try {
        counts = co_await m_deps.unreadCounts();
    } catch (...) {
        co_return;
    }
    // A full load started meanwhile brings newer counts of its own.
    if (!self || generation != m_generation)
        co_return;
    applyCounts(counts);
    Q_EMIT countsRefreshed();
}

void InitialLoader::windowActivated()
{
    const bool stale = !m_lastFullLoad || m_clock->monotonicMs() - *m_lastFullLoad > fullReloadAfterMs;
    if (stale)
        spawn(load(), "[init]");
    else
        spawn(refreshCounts(), "[init]");
}

} // namespace calvex
