/*
 * Dispatches live events as they come and, when their numbers jump, fetches the missing stretch
 * page by page. onEvent() spots the gap, start() either spawns a run or leaves its starting point
 * for the active one, and run() feeds the fetched events to the same dispatch function. The shared
 * State carries the sequence position and both kinds of postponed start. Cancelling sets a flag
 * there, which a run checks after each successful fetch and before each event it applies.
 */
#include "client/realtime/stream/ChannelStreamCatchUp.h"

#include "client/util/Async.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace calvex {

struct ChannelStreamCatchUp::State
{
    QString channelId;
    Dispatch dispatch;
    Fetch fetch;
    std::function<qint64()> getInitialSeq;
    std::function<void()> onResetRequired;
    int maxPages = 10;

    qint64 highestSeen = 0;
    bool running = false;
    // Start asked for while a run was active; that run takes it up itself once its current stretch
    // ends.
    std::optional<qint64> deferred;
    // Point where a run gave up, by page limit or failed fetch; it waits for the next live event.
    std::optional<qint64> pending;
    bool cancelled = false;

    // The snapshot's sequence counts as soon as it is larger than what was seen live. Zero means
    // that no position is known yet.
    qint64 known() const { return std::max(highestSeen, getInitialSeq ? getInitialSeq() : 0); }
};

namespace {
void keepSmaller(std::optional<qint64> &slot, qint64 value)
{
    // A fetch from the smaller start covers the larger one too: with 40 stored and 25 arriving, 25
    // stays.
    slot = slot ? std::min(*slot, value) : value;
}
} // namespace

ChannelStreamCatchUp::ChannelStreamCatchUp(QString channelId, Dispatch dispatch, Fetch fetch,
                                           std::function<qint64()> getInitialSeq,
                                           std::function<void()> onResetRequired, int maxPages)
    : d(std::make_shared<State>())
{
    d->channelId = std::move(channelId);
    d->dispatch = std::move(dispatch);
    d->fetch = std::move(fetch);
    d->getInitialSeq = std::move(getInitialSeq);
    d->onResetRequired = std::move(onResetRequired);
    // With a limit of 0 a run would stop before its first fetch and postpone itself again and
    // again.
    d->maxPages = std::max(1, maxPages);
}

ChannelStreamCatchUp::~ChannelStreamCatchUp()
{
    cancel();
}

void ChannelStreamCatchUp::cancel()
{
    d->cancelled = true;
}

qint64 ChannelStreamCatchUp::highestSeen() const
{
    return d->highestSeen;
}

bool ChannelStreamCatchUp::isRunning() const
{
    return d->running;
}

std::optional<qint64> ChannelStreamCatchUp::pendingStart() const
{
    return d->pending;
}

std::optional<qint64> ChannelStreamCatchUp::deferredStart() const
{
    return d->deferred;
}

std::optional<qint64> ChannelStreamCatchUp::sequenceOf(const RealtimeEvent &event)
{
    const QJsonValue v = event.value(QLatin1String("seq"));
    if (!v.isDouble())
        return std::nullopt;
    const double seq = v.toDouble();
    // Below about 9.007e15 (2^53) a double holds whole numbers exactly, so the cast loses nothing.
    if (!std::isfinite(seq) || seq < 1 || seq > 9e15 || std::floor(seq) != seq)
        return std::nullopt;
    return qint64(seq);
}

void ChannelStreamCatchUp::onEvent(const RealtimeEvent &event)
{
    if (d->cancelled)
        return;
    // The postponed stretch starts before this event is looked at. If the event shows a gap of its
    // own, that start is then deferred behind the active run.
    if (d->pending && !d->running) {
        const qint64 since = *d->pending;
        d->pending.reset();
        start(d, since);
    }
    const std::optional<qint64> seq = sequenceOf(event);
    if (!seq) {
        d->dispatch(event);
        return;
    }
    // Read before highestSeen is raised, or the gap would vanish. With 5 known, event 8 exceeds 6,
    // so it is dispatched and a run starts from 5. With 0 known there is nothing to compare
    // against and no run starts.
    const qint64 known = d->known();
    const bool gap = known > 0 && *seq > known + 1;
    d->highestSeen = std::max(d->highestSeen, *seq);
    d->dispatch(event);
    // The dispatch may have led to cancel(), so the flag is tested again.
    if (gap && !d->cancelled)
        start(d, known);
}

void ChannelStreamCatchUp::start(const std::shared_ptr<State> &state, qint64 since)
{
    if (state->running) {
        keepSmaller(state->deferred, since);
        return;
    }
    spawn(run(state, since), "[CALVEX-RT]");
}

QCoro::Task<> ChannelStreamCatchUp::run(std::shared_ptr<State> state, qint64 since)
{
    // The state is shared with the owner, so a run outlives a closed channel page harmlessly.
    std::optional<qint64> next = since;
    while (next) {
        const qint64 s = *next;
        next.reset();
        state->running = true;
        qint64 w = s;
        int pages = 0;
        while (true) {
            // Here `w` is the last sequence reached, so the next run continues behind the pages
            // already applied.
            if (pages == state->maxPages) {
                keepSmaller(state->pending, w);
                break;
            }
            EventPage page;
            try {
                page = co_await state->fetch(state->channelId, w);
            } catch (...) {
                // Retried from where this run got to, when the next live event arrives. Everything
                // up to w has been applied already; fetching it again would only count thread
                // replies twice.
                if (!state->cancelled)
                    keepSmaller(state->pending, w);
                qDebug().noquote() << "[CALVEX-RT] catch-up fetch failed:"
                                   << describeException(std::current_exception());
                break;
            }
            ++pages;
            if (state->cancelled)
                break;
            if (page.resetRequired) {
                // The old positions mean nothing after a reset. Clearing them before the callback
                // also means that a start requested from within it is kept and followed.
                state->deferred.reset();
                state->pending.reset();
                state->highestSeen = 0;
                if (state->onResetRequired)
                    state->onResetRequired();
                break;
            }
            qint64 largest = w;
            for (const RealtimeEvent &event : page.events) {
                if (state->cancelled)
                    break;
                state->dispatch(event);
                if (const std::optional<qint64> seq = sequenceOf(event))
                    largest = std::max(largest, *seq);
            }
            state->highestSeen = std::max(state->highestSeen, largest);
            // A page that brings no higher sequence ends the run even if it promises more, since
            // the same request would be repeated. From 5, a page with 6 to 8 and more to come
            // leads to a fetch from 8.
            if (state->cancelled || !page.hasMore || largest <= w)
                break;
            w = largest;
        }
        state->running = false;
        // The outer loop goes round for a deferred start, with a fresh page count.
        if (state->deferred && !state->cancelled) {
            next = state->deferred;
            state->deferred.reset();
        }
    }
}

} // namespace calvex
