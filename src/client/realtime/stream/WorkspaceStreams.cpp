/*
 * Builds the function bundles through which the channel stream, the missing-channel fetcher and
 * the initial loader reach the network and the stores. Each REST function starts one of the small
 * coroutines below, and the subscribe function goes to the cable transport. Nothing is fetched or
 * subscribed here; that happens when the receiving object calls its functions.
 */
#include "client/realtime/stream/WorkspaceStreams.h"

#include "client/api/resources/ApiResources.h"
#include "client/realtime/cable/CableTransport.h"
#include "client/state/ActivityStore.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"

#include <QPointer>

namespace calvex {

namespace {
// Arguments are taken by value here and in the coroutines below. The caller's references may end
// at the first suspension, while the copies live in the coroutine frame until the reply is in.
QCoro::Task<EventPage> events(ChannelsResource channels, QString channelId, qint64 since)
{
    co_return co_await channels.events(std::move(channelId), since);
}

QCoro::Task<ChannelSnapshot> show(ChannelsResource channels, QString channelId)
{
    co_return co_await channels.show(std::move(channelId));
}

QCoro::Task<std::vector<Channel>> listChannels(ChannelsResource channels)
{
    co_return co_await channels.list();
}

QCoro::Task<std::vector<Channel>> listDirects(DirectsResource directs)
{
    co_return co_await directs.list();
}

QCoro::Task<UnreadCountsReply> unreadCounts(ChannelsResource channels)
{
    co_return co_await channels.unreadCounts();
}
} // namespace

ChannelStreamSubscription::Dependencies channelStreamDependencies(CableTransport &transport,
                                                                  const ChannelsResource &channels,
                                                                  const WorkspaceStores &stores, Clock *clock)
{
    ChannelStreamSubscription::Dependencies deps;
    QPointer<CableTransport> cable = &transport;
    deps.subscribeToChannel = [cable](const QString &channelId) {
        // The bundle can outlive the transport. An empty subscription is then returned, which its
        // holder sees as not valid.
        if (!cable)
            return CableSubscription();
        return cable->subscribe(QStringLiteral("Calvex::ChannelStreamChannel"),
                                {{QStringLiteral("channel_id"), channelId}});
    };
    deps.fetchEvents = [channels](const QString &channelId, qint64 since) {
        return events(channels, channelId, since);
    };
    // Plain pointers, not owned. Without a channel or presence store the subscription never
    // starts, whereas a null activity store is accepted.
    deps.channels = stores.channels;
    deps.presence = stores.presence;
    deps.activity = stores.activity;
    deps.clock = clock;
    return deps;
}

MissingChannelFetcher::Show missingChannelShow(const ChannelsResource &channels)
{
    return [channels](const QString &channelId) { return show(channels, channelId); };
}

InitialLoader::Dependencies initialLoaderDependencies(const ApiResources &api, const WorkspaceStores &stores,
                                                      Clock *clock)
{
    InitialLoader::Dependencies deps;
    // Local copies let each function capture just the group it needs, rather than a reference to
    // `api` that might not last.
    const ChannelsResource channels = api.channels;
    const DirectsResource directs = api.directs;
    deps.listChannels = [channels] { return listChannels(channels); };
    deps.listDirects = [directs] { return listDirects(directs); };
    deps.unreadCounts = [channels] { return unreadCounts(channels); };
    deps.channels = stores.channels;
    deps.presence = stores.presence;
    deps.clock = clock;
    return deps;
}

} // namespace calvex
