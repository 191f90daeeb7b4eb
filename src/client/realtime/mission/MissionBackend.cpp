/*
 * Turns the REST mission calls and the signed live stream into the set of functions that a
 * MissionStreamState works through. Four of the functions start a coroutine that owns its
 * arguments and forwards one request. The fifth opens a stream client and hands back the function
 * that closes it. The `clock` pointer is kept as it is, so a clock passed in must outlive the
 * backend.
 */
#include "client/realtime/mission/MissionBackend.h"

#include "client/api/resources/MissionsResource.h"
#include "client/realtime/cable/SignedStreamClient.h"

#include <memory>

namespace calvex {

namespace {
// Each call keeps its own copy of the resource group in the coroutine frame, so a request still
// running when the panel goes away refers to nothing that has gone.
QCoro::Task<MissionStreamReply> stream(MissionsResource missions, QString missionId)
{
    co_return co_await missions.stream(std::move(missionId));
}

QCoro::Task<> respond(MissionsResource missions, QString missionId, QString interactionId,
                      InteractionReply reply)
{
    co_await missions.respondInteraction(std::move(missionId), std::move(interactionId), std::move(reply));
}

QCoro::Task<> cancel(MissionsResource missions, QString missionId)
{
    co_await missions.cancel(std::move(missionId));
}

QCoro::Task<MissionWakeReply> wake(MissionsResource missions, QString missionId)
{
    co_return co_await missions.wake(std::move(missionId));
}
} // namespace

MissionStreamState::Backend makeMissionBackend(const MissionsResource &missions, Clock *clock)
{
    MissionStreamState::Backend backend;
    backend.stream = [missions](const QString &id) { return stream(missions, id); };
    backend.respondInteraction = [missions](const QString &id, const QString &interactionId,
                                            const InteractionReply &reply) {
        return respond(missions, id, interactionId, reply);
    };
    backend.cancel = [missions](const QString &id) { return cancel(missions, id); };
    backend.wake = [missions](const QString &id) { return wake(missions, id); };
    backend.openLiveStream = [clock](const QString &url, const QString &name,
                                     std::function<void(const QJsonObject &)> onEvent,
                                     std::function<void(const QString &)> onState) -> std::function<void()> {
        // The client sits in a shared_ptr because the closing function is stored in a
        // std::function, which must be copyable. That function holds the one reference kept here,
        // so the caller should hold on to it while the stream is wanted.
        auto client = std::make_shared<SignedStreamClient>(
            url, name,
            [onEvent](const QJsonValue &event) {
                // toObject() on any other JSON value would give an empty object, which the
                // receiver could not tell from a real event.
                if (event.isObject())
                    onEvent(event.toObject());
            },
            onState, clock);
        return [client] { client->disconnect(); };
    };
    return backend;
}

} // namespace calvex
