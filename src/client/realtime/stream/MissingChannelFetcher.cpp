/*
 * Loads a channel by id in a spawned coroutine and puts it into the channel store, then registers
 * its agents with the presence store. The set of running ids turns away repeated requests until
 * the fetch has ended.
 */
#include "client/realtime/stream/MissingChannelFetcher.h"

#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/util/Async.h"

#include <QDebug>
#include <QPointer>

namespace calvex {

MissingChannelFetcher::MissingChannelFetcher(Show show, ChannelStore &channels, PresenceStore &presence,
                                             QObject *parent)
    : QObject(parent), m_show(std::move(show)), m_channels(channels), m_presence(presence)
{}

void MissingChannelFetcher::fetch(const QString &channelId)
{
    if (channelId.isEmpty() || m_running.contains(channelId) || !m_show)
        return;
    m_running.insert(channelId);
    spawn(run(channelId), "[CALVEX-RT]");
}

QCoro::Task<> MissingChannelFetcher::run(QString channelId)
{
    // The fetcher may be destroyed during the await, so members are touched afterwards only if
    // this pointer still holds.
    QPointer<MissingChannelFetcher> self = this;
    std::optional<Channel> channel;
    try {
        ChannelSnapshot snapshot = co_await m_show(channelId);
        channel = std::move(snapshot.channel);
    } catch (...) {
        qDebug().noquote() << "[CALVEX-RT] missing channel fetch failed:"
                           << describeException(std::current_exception());
    }
    if (!self)
        co_return;
    // Also reached after a failure, or the id would stay blocked for good.
    m_running.remove(channelId);
    if (!channel || channel->id.isEmpty())
        co_return;
    // Another path may have added the channel during the fetch; the stored one is then left alone.
    if (!m_channels.hasChannel(channel->id))
        m_channels.addChannel(*channel);
    m_presence.registerAgentsFromChannels({*channel});
}

} // namespace calvex
