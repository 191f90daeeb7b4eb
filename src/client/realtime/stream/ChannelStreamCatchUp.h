#pragma once

#include "client/realtime/dispatch/RealtimeDispatch.h"
#include "client/state/records/ChannelSnapshot.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace calvex {

// Numbers a channel stream's live events and fetches the ones the cable lost. A live event whose
// `seq` skips past the known sequence starts a catch-up from the known one; at most one fetch runs
// at a time, and starts requested meanwhile collapse to the smallest. A run fetches at most
// `maxPages` pages; the rest resumes with the next live event, as does a run whose fetch failed.
class ChannelStreamCatchUp
{
public:
    using Dispatch = std::function<void(const RealtimeEvent &)>;
    using Fetch = std::function<QCoro::Task<EventPage>(const QString &channelId, qint64 sinceSeq)>;

    ChannelStreamCatchUp(QString channelId, Dispatch dispatch, Fetch fetch,
                         std::function<qint64()> getInitialSeq, std::function<void()> onResetRequired,
                         int maxPages = 10);
    // Cancels: a fetch still running applies nothing when it returns.
    ~ChannelStreamCatchUp();
    ChannelStreamCatchUp(const ChannelStreamCatchUp &) = delete;
    ChannelStreamCatchUp &operator=(const ChannelStreamCatchUp &) = delete;

    void onEvent(const RealtimeEvent &event);
    void cancel();

    // Observed state, for diagnostics and tests.
    qint64 highestSeen() const;
    bool isRunning() const;
    std::optional<qint64> pendingStart() const;
    std::optional<qint64> deferredStart() const;

    // `seq` when it is a whole number above 0; nothing for texts, fractions, zero or negatives.
    static std::optional<qint64> sequenceOf(const RealtimeEvent &event);

private:
    struct State;
    static QCoro::Task<> run(std::shared_ptr<State> state, qint64 since);
    static void start(const std::shared_ptr<State> &state, qint64 since);

    std::shared_ptr<State> d;
};

} // namespace calvex
