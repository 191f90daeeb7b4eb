/*
 * Loads a mission's events with one request, then follows its live stream, merging both into one
 * list. A change of mission, a refresh and a wake all lead to startLoad, which stops the old live
 * stream and starts the load coroutine under a new generation number. Replies and live callbacks
 * carry that number and are dropped once it is outdated. The setters signal only when the value
 * really changes.
 */
#include "client/state/MissionStreamState.h"

#include "client/util/Async.h"

#include <QHash>
#include <QPointer>

namespace calvex {

MissionStreamState::MissionStreamState(Backend backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend))
{}

MissionStreamState::~MissionStreamState()
{
    // The QPointer held by the live callbacks is cleared only in the QObject destructor, so the
    // new generation is what silences a callback triggered by stopping the stream.
    ++m_generation;
    stopLive();
}

void MissionStreamState::setMissionId(const QString &missionId)
{
    if (missionId == m_missionId)
        return;
    m_missionId = missionId;
    Q_EMIT missionIdChanged();
    startLoad();
}

void MissionStreamState::refresh()
{
    bumpRefresh();
}

void MissionStreamState::bumpRefresh()
{
    ++m_refreshCounter;
    Q_EMIT refreshCounterChanged();
    startLoad();
}

void MissionStreamState::stopLive()
{
    if (m_stopLive) {
        // Moved out and cleared before the call, so a re-entrant stopLive finds nothing and the
        // function runs once.
        auto stop = std::move(m_stopLive);
        m_stopLive = nullptr;
        stop();
    }
}

void MissionStreamState::startLoad()
{
    // Whatever load ran before is superseded, and its live stream with it.
    const quint64 generation = ++m_generation;
    stopLive();
    // A refresh of the same mission keeps its events and m_seen, so events with a known seq are
    // not added again; only another mission starts from an empty list.
    if (m_missionId != m_loadedMissionId) {
        m_seen.clear();
        m_events.clear();
        Q_EMIT eventsReset();
        setStatus(std::nullopt);
        setError(std::nullopt);
        m_loadedMissionId = m_missionId;
        setLoading(!m_missionId.isEmpty());
    }
    if (m_missionId.isEmpty() || !m_backend.stream)
        return;
    spawn(load(generation, m_missionId), "[mission]");
}

QCoro::Task<> MissionStreamState::load(quint64 generation, QString missionId)
{
    // The object can be destroyed while the request is awaited; self is null then and must be
    // tested before any member is touched.
    QPointer<MissionStreamState> self = this;
    MissionStreamReply reply;
    try {
        reply = co_await m_backend.stream(missionId);
    } catch (const std::exception &e) {
        if (!self || generation != m_generation)
            co_return;
        const QString message = QString::fromUtf8(e.what());
        setError(message.isEmpty() ? QStringLiteral("Flux indisponible") : message);
        setLoading(false);
        co_return;
    } catch (...) {
        if (!self || generation != m_generation)
            co_return;
        setError(QStringLiteral("Flux indisponible"));
        setLoading(false);
        co_return;
    }
    // If mission A loads as generation 1 and then B as 2, A's late reply finds 1 != 2 and leaves
    // B's list alone.
    if (!self || generation != m_generation)
        co_return;

    // The status is set once after the replay, not per event. With status events "running" then
    // "done" and a reply status of "running", the result is "done"; reply.status counts only when
    // no event carries one.
    std::optional<QString> newestStatus;
    for (const MissionEvent &event : reply.events) {
        appendIfUnseen(event);
        if (event.type() == QLatin1String("status")) {
            if (const std::optional<QString> s = event.status())
                newestStatus = s;
        }
    }
    setStatus(newestStatus ? newestStatus : reply.status);
    setLoading(false);

    // Opened only after the reply is replayed, so m_seen is already filled and an event with a seq
    // that arrives both ways is listed once.
    if (reply.ws_url && reply.signed_stream_name && m_backend.openLiveStream) {
        m_stopLive = m_backend.openLiveStream(
            *reply.ws_url, *reply.signed_stream_name,
            [self, generation](const QJsonObject &event) {
                if (self && generation == self->m_generation)
                    self->takeEvent(MissionEvent::fromJson(event));
            },
            [self, generation](const QString &state) {
                if (self && generation == self->m_generation)
                    self->setConnection(state);
            });
    }
}

bool MissionStreamState::appendIfUnseen(const MissionEvent &event)
{
    // Events without a seq cannot be recognised as repeats and are appended each time.
    if (event.hasSeq()) {
        const QString key = event.seqKey();
        if (m_seen.contains(key))
            return false;
        m_seen.insert(key);
    }
    m_events.push_back(event);
    Q_EMIT eventAppended(int(m_events.size()) - 1);
    return true;
}

void MissionStreamState::takeEvent(const MissionEvent &event)
{
    // Tested before the status is read: a repeated old status event would otherwise put back an
    // outdated status.
    if (event.hasSeq() && m_seen.contains(event.seqKey()))
        return;
    if (event.type() == QLatin1String("status")) {
        if (const std::optional<QString> s = event.status())
            setStatus(s);
    }
    appendIfUnseen(event);
}

std::vector<PlanStep> MissionStreamState::todos() const
{
    for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) {
        if (it->type() != QLatin1String("todos"))
            continue;
        if (std::optional<std::vector<PlanStep>> steps = it->todos())
            return *steps;
    }
    return {};
}

std::vector<MissionInteraction> MissionStreamState::pendingInteractions() const
{
    // If q1, q2 and q1 again are asked and q2 is resolved, order is [q1, q2], latest holds the
    // second q1, and only that one is returned if still pending. Resolutions are applied after the
    // scan, so an id resolved once stays out even if asked again.
    QStringList order;
    QHash<QString, MissionInteraction> latest;
    QSet<QString> resolved;
    for (const MissionEvent &event : m_events) {
        const QString type = event.type();
        if (type == QLatin1String("interaction")) {
            std::optional<MissionInteraction> interaction = event.interaction();
            if (!interaction)
                continue;
            if (!latest.contains(interaction->id))
                order.append(interaction->id);
            latest.insert(interaction->id, *interaction);
        } else if (type == QLatin1String("interaction_resolved")) {
            if (const std::optional<QString> id = event.id())
                resolved.insert(*id);
        }
    }
    std::vector<MissionInteraction> out;
    for (const QString &id : std::as_const(order)) {
        const MissionInteraction &interaction = latest[id];
        if (!resolved.contains(id) && interaction.isPending())
            out.push_back(interaction);
    }
    return out;
}

QCoro::Task<> MissionStreamState::respondInteraction(const QString &interactionId,
                                                     const InteractionReply &reply)
{
    co_await m_backend.respondInteraction(m_missionId, interactionId, reply);
}

QCoro::Task<> MissionStreamState::cancel()
{
    co_await m_backend.cancel(m_missionId);
}

QCoro::Task<bool> MissionStreamState::wake()
{
    QPointer<MissionStreamState> self = this;
    const MissionWakeReply reply = co_await m_backend.wake(m_missionId);
    if (!self)
        co_return reply.woken;
    if (reply.woken)
        setStatus(reply.status.value_or(QStringLiteral("queued")));
    bumpRefresh();
    co_return reply.woken;
}

void MissionStreamState::setStatus(const std::optional<QString> &status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void MissionStreamState::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void MissionStreamState::setError(const std::optional<QString> &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void MissionStreamState::setConnection(const QString &connection)
{
    if (connection == m_connection)
        return;
    m_connection = connection;
    Q_EMIT connectionChanged();
}

} // namespace calvex
