#pragma once

#include "client/state/records/ChannelSnapshot.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

namespace calvex {

class ChannelStore;
class PresenceStore;

// Fetches a channel that a live event names but the store does not hold, at most one fetch per
// channel id at a time. Failures are ignored: the next event naming the channel tries again.
class MissingChannelFetcher : public QObject
{
    Q_OBJECT

public:
    // The channel show resource.
    using Show = std::function<QCoro::Task<ChannelSnapshot>(const QString &channelId)>;

    MissingChannelFetcher(Show show, ChannelStore &channels, PresenceStore &presence,
                          QObject *parent = nullptr);

    void fetch(const QString &channelId);
    void operator()(const QString &channelId) { fetch(channelId); }
    bool isFetching(const QString &channelId) const { return m_running.contains(channelId); }

private:
    QCoro::Task<> run(QString channelId);

    Show m_show;
    ChannelStore &m_channels;
    PresenceStore &m_presence;
    QSet<QString> m_running;
};

} // namespace calvex
