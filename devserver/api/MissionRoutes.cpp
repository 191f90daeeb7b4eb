// Missions: the stream descriptor, answers to questions, cancel, wake and deliverables.

#include "api/ApiRoutes.h"

#include "EventHub.h"
#include "model/WireJson.h"
#include "model/Workspace.h"

namespace devserver {

void ApiRoutes::registerMissionRoutes(HttpRouter &router)
{
    Workspace &ws = *m_context.workspace;
    // Both are callables copied into the stream handler and called once per request, so the hub
    // and the address are looked up when a client asks, not when the routes are registered.
    const auto hub = m_context.hub;
    const auto cableUrl = m_context.cableUrl;

    // Shared entry step of the mission handlers: an unknown id ends in "not found", then access is
    // checked for the caller, and only then is the mission handed out. It returns a reference to
    // the Workspace's own object, not a copy.
    auto missionFor = [&ws](const HttpRequest &r) -> const Mission & {
        const Mission *m = ws.mission(r.params.value(QStringLiteral("missionId")));
        if (!m)
            throw ApiFailure::notFound(QStringLiteral("Mission"));
        ws.requireMissionAccess(r.userId, *m);
        return *m;
    };

    // Gives a client the events so far together with what it needs to follow the live stream: the
    // socket address and a signed stream name. Without a hub the signed name is empty and the rest
    // of the reply is unchanged.
    add(router, "GET", QStringLiteral("/missions/:missionId/stream"),
        [missionFor, hub, cableUrl](HttpRequest &r) {
            const Mission &m = missionFor(r);
            EventHub *h = hub();
            return HttpResponse::json(QJsonObject{
                {QStringLiteral("events"), m.events},
                {QStringLiteral("status"), m.status},
                {QStringLiteral("ws_url"), cableUrl() + QStringLiteral("/streams")},
                {QStringLiteral("signed_stream_name"), h ? h->signStreamName(m.streamName()) : QString()}});
        });
    add(router, "POST", QStringLiteral("/missions/:missionId/interactions/:interactionId/respond"),
        [&ws, missionFor](HttpRequest &r) {
            // Looked up before the body is parsed, so an unknown mission is reported ahead of a
            // malformed body.
            const Mission &m = missionFor(r);
            ws.respondToMission(r.userId, m.id, r.params.value(QStringLiteral("interactionId")),
                                body::object(r));
            return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
        });
    add(router, "POST", QStringLiteral("/missions/:missionId/cancel"), [&ws, missionFor](HttpRequest &r) {
        const Mission &m = missionFor(r);
        ws.cancelMission(r.userId, m.id);
        // The status is fetched again after the call, so the reply carries what cancelMission()
        // left behind and not an assumed value.
        return HttpResponse::json(QJsonObject{{QStringLiteral("status"), ws.mission(m.id)->status}});
    });
    add(router, "POST", QStringLiteral("/missions/:missionId/wake"), [&ws, missionFor](HttpRequest &r) {
        // Copies the id instead of keeping the reference, so nothing below depends on the mission
        // object staying in place while wakeMission() runs.
        const QString id = missionFor(r).id;
        const bool woken = ws.wakeMission(r.userId, id);
        // A mission that was not woken is still a successful reply; the client tells the cases
        // apart by "woken" and the current status.
        return HttpResponse::json(QJsonObject{{QStringLiteral("woken"), woken},
                                              {QStringLiteral("status"), ws.mission(id)->status}});
    });
    add(router, "GET", QStringLiteral("/missions/:missionId/deliverables"),
        [&ws, missionFor](HttpRequest &r) {
            const Mission &m = missionFor(r);
            QJsonArray files;
            // Ids that no longer resolve to a document are skipped silently, so the list can be
            // shorter than deliverableIds: three ids with one unresolved give two files.
            for (const QString &id : m.deliverableIds)
                if (const Document *d = ws.document(id))
                    files.append(wire::deliverable(*d));
            QJsonObject reply{{QStringLiteral("files"), files}};
            // The key is left out when there is no site, so clients test for its presence.
            if (!m.siteUrl.isEmpty())
                reply.insert(QStringLiteral("site_url"), m.siteUrl);
            return HttpResponse::json(reply);
        });
}

} // namespace devserver
