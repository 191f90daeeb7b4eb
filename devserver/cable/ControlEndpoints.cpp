/*
 * Adds HTTP routes under /__devserver/ through which a test can act as a seeded user or agent,
 * start simulated missions and projects, and arm, inspect or clear faults. A handler that takes
 * input merges the JSON body and the query into one object, then pulls typed values out of it with
 * small helpers that throw ApiFailure when a value is unusable. Acting routes mostly go through
 * the workspace, while typing goes to the event hub and presence to the cable's registry. Fault
 * routes write into two structs, one held by the HTTP layer and one by the cable server, which the
 * clear route resets together. Handlers run after the registrar is gone, so they capture the
 * long-lived objects and not the registrar.
 */
#include "ControlEndpoints.h"

#include "CableService.h"
#include "Server.h"
#include "model/WireJson.h"
#include "sim/MissionSimulator.h"
#include "sim/ProjectSimulator.h"

#include <QJsonDocument>

namespace devserver {

namespace {

// The request's fields: its JSON body, with query items for what the body leaves out.
QJsonObject fields(const HttpRequest &request)
{
    QJsonObject out;
    // A body that is empty or only whitespace counts as no fields, so a POST can carry its input
    // in the query alone.
    if (!request.body.trimmed().isEmpty()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw ApiFailure::invalid(QStringLiteral("Le corps doit être un objet JSON"));
        out = doc.object();
    }
    // The body wins over the query, and the first of several equal query keys wins, since a key
    // already present is skipped. With body {"count": 2} and query count=5&ms=10, the result has
    // count 2 and ms "10". Query values go in as strings, which is why number() and flag() also
    // accept text.
    for (const auto &[key, value] : request.query.queryItems(QUrl::FullyDecoded)) {
        if (!out.contains(key))
            out.insert(key, value);
    }
    return out;
}

// Required text must be a non-empty string. Optional text may be absent, null or empty, and these
// all give an empty string. A value of another type, such as a number, is refused even when the
// field is optional.
QString text(const QJsonObject &f, const QString &key, bool required = true)
{
    const QJsonValue v = f.value(key);
    if (v.isString() && (!required || !v.toString().isEmpty()))
        return v.toString();
    if (!required && (v.isUndefined() || v.isNull()))
        return {};
    throw ApiFailure::invalid(QStringLiteral("%1 est requis (texte)").arg(key));
}

// Numbers arrive as JSON numbers or, from a query string, as decimal texts.
qint64 number(const QJsonObject &f, const QString &key, qint64 fallback, qint64 min, qint64 max)
{
    const QJsonValue v = f.value(key);
    qint64 value = fallback;
    bool ok = true;
    // A JSON number loses its fraction, so 2.9 becomes 2, whereas the text "2.9" fails to parse as
    // an integer and is refused.
    if (v.isDouble())
        value = qint64(v.toDouble());
    else if (v.isString())
        value = v.toString().toLongLong(&ok);
    else if (!v.isUndefined() && !v.isNull())
        ok = false;
    // The fallback goes through the same range check as a given value. Callers use this to make a
    // field mandatory: with fallback -1 and minimum 10, leaving the field out ends in this error.
    if (!ok || value < min || value > max)
        throw ApiFailure::invalid(
            QStringLiteral("%1 doit être un nombre entre %2 et %3").arg(key).arg(min).arg(max));
    return value;
}

// Among strings only "true" and "1" mean true; another string means false even if the fallback is
// true. An absent value, or one that is neither boolean nor string, gives the fallback.
bool flag(const QJsonObject &f, const QString &key, bool fallback)
{
    const QJsonValue v = f.value(key);
    if (v.isBool())
        return v.toBool();
    if (v.isString())
        return v.toString() == QLatin1String("true") || v.toString() == QLatin1String("1");
    return fallback;
}

// A seeded actor by id, or a user by e-mail.
QString actor(const Workspace &ws, const QJsonObject &f)
{
    // Ids are tried before e-mail addresses, and callers get back an id in either case, so they
    // can pass the result straight to the workspace.
    const QString as = text(f, QStringLiteral("as"));
    if (ws.user(as) || ws.agent(as))
        return as;
    if (const User *user = ws.userByEmail(as))
        return user->id;
    throw ApiFailure::notFound(QStringLiteral("Acteur"));
}

HttpResponse ok()
{
    return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
}

} // namespace

void ControlEndpoints::registerRoutes(HttpRouter &router)
{
    // Routes outlive this registrar: they hold the service and the server, never `this`.
    CableService *service = &m_service;
    Server *srv = &m_server;
    // The two helpers add the acting and fault routes; the routes for cable state and simulators
    // follow here.
    registerActing(router);
    registerFaults(router);
    router.addRoute("GET", QStringLiteral("/__devserver/cable"), [service, srv](HttpRequest &) {
        return HttpResponse::json(QJsonObject{{"connections", service->cable().connectionCount()},
                                              {"pingIntervalMs", service->cable().pingIntervalMs()},
                                              {"pingTicks", service->cable().pingTicks()},
                                              {"simSpeed", service->simClock().speed()},
                                              {"log", service->cable().log()}});
    });
    router.addRoute("POST", QStringLiteral("/__devserver/cable/log/clear"), [service](HttpRequest &) {
        service->cable().clearLog();
        return ok();
    });
    router.addRoute("POST", QStringLiteral("/__devserver/cable/ping-interval"),
                    [service, srv](HttpRequest &r) {
                        // The -1 fallback lies below the minimum, so `ms` must be given. The upper
                        // bound keeps the value well within an int.
                        service->cable().setPingIntervalMs(int(number(fields(r), "ms", -1, 10, 600000)));
                        return ok();
                    });
    router.addRoute(
        "POST", QStringLiteral("/__devserver/sim/missions/:missionId/start"), [service, srv](HttpRequest &r) {
            const QString id = r.params.value("missionId");
            if (!srv->workspace().mission(id))
                throw ApiFailure::notFound(QStringLiteral("Mission"));
            // A speed of 0 switches the simulated agents off, so the request is refused instead of
            // answering ok for a mission that would not move.
            if (!service->simClock().enabled())
                throw ApiFailure::invalid(QStringLiteral("Les agents simulés sont arrêtés (--sim-speed 0)"));
            service->missions().start(id);
            return ok();
        });
    router.addRoute(
        "POST", QStringLiteral("/__devserver/sim/projects/:projectId/start"), [service, srv](HttpRequest &r) {
            const QString id = r.params.value("projectId");
            if (!srv->workspace().project(id))
                throw ApiFailure::notFound(QStringLiteral("Projet"));
            if (!service->simClock().enabled())
                throw ApiFailure::invalid(QStringLiteral("Les agents simulés sont arrêtés (--sim-speed 0)"));
            service->projects().start(id);
            return ok();
        });
}

void ControlEndpoints::registerActing(HttpRouter &router)
{
    // Routes outlive this registrar: they hold the service and the workspace, never `this`.
    CableService *service = &m_service;
    // The lambdas capture this reference by reference, which binds them to the workspace itself
    // and not to the local name, so they stay valid after this method returns.
    Workspace &ws = m_server.workspace();
    router.addRoute("POST", QStringLiteral("/__devserver/act/send"), [&ws](HttpRequest &r) {
        const QJsonObject f = fields(r);
        PostOptions options;
        options.parentId = text(f, "parent_id", false);
        options.clientId = text(f, "client_id", false);
        const QString as = actor(ws, f);
        // Posts by agents carry their own message type; posts by people keep the default of
        // PostOptions.
        if (ws.isAgent(as))
            options.messageType = QStringLiteral("agent_response");
        const Message &m = ws.postMessage(text(f, "channel_id"), as, text(f, "content"), options);
        return HttpResponse::json(QJsonObject{{"message", wire::message(ws, m)}}, 201);
    });
    router.addRoute("POST", QStringLiteral("/__devserver/act/edit"), [&ws](HttpRequest &r) {
        const QJsonObject f = fields(r);
        // Only the presence of the fields and the existence of the actor are checked here. The
        // channel and message ids go to the workspace as given.
        ws.editMessage(actor(ws, f), text(f, "channel_id"), text(f, "message_id"), text(f, "content"));
        return ok();
    });
    router.addRoute("POST", QStringLiteral("/__devserver/act/delete"), [&ws](HttpRequest &r) {
        const QJsonObject f = fields(r);
        ws.deleteMessage(actor(ws, f), text(f, "channel_id"), text(f, "message_id"));
        return ok();
    });
    router.addRoute("POST", QStringLiteral("/__devserver/act/react"), [&ws](HttpRequest &r) {
        const QJsonObject f = fields(r);
        const QString as = actor(ws, f);
        // A plain request adds the reaction; `remove` set to true, or remove=1 in the query, takes
        // it away. Both directions need the same fields.
        if (flag(f, "remove", false))
            ws.removeReaction(as, text(f, "channel_id"), text(f, "message_id"), text(f, "emoji"));
        else
            ws.addReaction(as, text(f, "channel_id"), text(f, "message_id"), text(f, "emoji"));
        return ok();
    });
    router.addRoute("POST", QStringLiteral("/__devserver/act/read"), [&ws](HttpRequest &r) {
        const QJsonObject f = fields(r);
        ws.markRead(actor(ws, f), text(f, "channel_id"), text(f, "message_id"));
        return ok();
    });
    router.addRoute("POST", QStringLiteral("/__devserver/act/typing"), [service, &ws](HttpRequest &r) {
        const QJsonObject f = fields(r);
        const QString as = actor(ws, f);
        const QString channelId = text(f, "channel_id");
        const Channel *channel = ws.channel(channelId);
        // The typing event goes straight to the hub and not through a workspace method, so
        // membership has to be checked here.
        if (!channel || !channel->member(as))
            throw ApiFailure::forbidden(QStringLiteral("Cet acteur n'est pas membre du canal"));
        QJsonObject event{
            {"type", "typing"}, {"channelId", channelId}, {"userId", as}, {"userName", ws.actorName(as)}};
        const QString status = text(f, "status", false);
        if (!status.isEmpty())
            event.insert("status", status);
        service->hub().publishTransient(channelId, event, as);
        return ok();
    });
    router.addRoute("POST", QStringLiteral("/__devserver/act/presence"), [service, &ws](HttpRequest &r) {
        const QJsonObject f = fields(r);
        const QString as = actor(ws, f);
        // actor() also accepts agents, which have no presence, so they are turned away here.
        if (!ws.user(as))
            throw ApiFailure::invalid(QStringLiteral("Seules les personnes ont une présence"));
        PresenceRegistry &presence = service->cable().presence();
        // Status is touched only when the key is present. A null or empty value is accepted and
        // reaches the registry as an empty string.
        if (f.contains("status")) {
            const QString status = text(f, "status", false);
            static const QStringList known{"online", "away", "offline", ""};
            if (!known.contains(status))
                throw ApiFailure::invalid(QStringLiteral("status vaut online, away, offline ou vide"));
            presence.setSimulatedStatus(as, status);
        }
        // Emoji and text are set as a pair: sending only one of them passes the other as empty, so
        // {"emoji": "x"} also clears the text.
        if (f.contains("emoji") || f.contains("text")) {
            const QString emoji = text(f, "emoji", false);
            const QString statusText = text(f, "text", false);
            if (emoji.size() > PresenceRegistry::kMaxEmoji || statusText.size() > PresenceRegistry::kMaxText)
                throw ApiFailure::invalid(QStringLiteral("Statut trop long"));
            presence.setCustomStatus(as, emoji, statusText);
        }
        // The status is read back from the registry and not echoed from the request, so the caller
        // sees what the registry now reports.
        return HttpResponse::json(QJsonObject{{"userId", as}, {"status", presence.status(as)}});
    });
}

void ControlEndpoints::registerFaults(HttpRouter &router)
{
    // As with the workspace above, capturing these references binds the handlers to the objects
    // themselves, not to this method's locals.
    CableServer &cable = m_service.cable();
    Server &server = m_server;
    router.addRoute("POST", QStringLiteral("/__devserver/faults/cable/drop"), [&cable](HttpRequest &) {
        // Counted before the drop, so the answer tells how many connections were open when the
        // request came in.
        const int dropped = cable.connectionCount();
        cable.dropAllConnections();
        return HttpResponse::json(QJsonObject{{"dropped", dropped}});
    });
    router.addRoute("POST", QStringLiteral("/__devserver/faults/cable/disconnect"), [&cable](HttpRequest &r) {
        const QJsonObject f = fields(r);
        // The default is the reason also sent when the application quits, so a bare request looks
        // to clients like a restart. A `reason` that is present but empty is refused.
        const QString reason = f.contains("reason") ? text(f, "reason") : QStringLiteral("server_restart");
        const int count = cable.connectionCount();
        cable.disconnectAll(reason, flag(f, "reconnect", true));
        return HttpResponse::json(QJsonObject{{"disconnected", count}});
    });
    router.addRoute("POST", QStringLiteral("/__devserver/faults/cable/silent"), [&cable](HttpRequest &r) {
        // A bare POST switches silence on; {"on": false} switches it off again.
        cable.faults().silent = flag(fields(r), "on", true);
        return ok();
    });
    router.addRoute("POST", QStringLiteral("/__devserver/faults/cable/refuse"), [&cable](HttpRequest &r) {
        // Seconds become milliseconds. The maximum of 3600 gives 3,600,000, which fits an int.
        cable.refuseConnectionsFor(int(number(fields(r), "seconds", -1, 0, 3600) * 1000));
        return ok();
    });
    router.addRoute("POST", QStringLiteral("/__devserver/faults/cable/gap"), [&cable](HttpRequest &r) {
        const QJsonObject f = fields(r);
        const int count = int(number(f, "count", 1, 1, 1000));
        const QString mode = f.contains("mode") ? text(f, "mode") : QStringLiteral("withhold");
        // The duplicate route writes this same field, so the latest request of either kind decides
        // the channel. Leaving out channel_id stores an empty string.
        cable.faults().seqFaultChannel = text(f, "channel_id", false);
        // Counts add up over requests: withholding 2 and then 3 leaves 5 pending if none was used
        // in between.
        if (mode == QLatin1String("withhold"))
            cable.faults().withholdNext += count;
        else if (mode == QLatin1String("skip"))
            cable.faults().skipSeqNext += count;
        else
            throw ApiFailure::invalid(QStringLiteral("mode vaut withhold ou skip"));
        return ok();
    });
    router.addRoute("POST", QStringLiteral("/__devserver/faults/cable/duplicate"), [&cable](HttpRequest &r) {
        const QJsonObject f = fields(r);
        cable.faults().duplicateNext += int(number(f, "count", 1, 1, 1000));
        cable.faults().seqFaultChannel = text(f, "channel_id", false);
        return ok();
    });
    router.addRoute("POST", QStringLiteral("/__devserver/faults/rest"), [&server](HttpRequest &r) {
        const QJsonObject f = fields(r);
        // The range alone would let through values such as 404; the branches below narrow it to
        // 401 and 500.
        const qint64 status = number(f, "status", -1, 401, 500);
        // Unlike the cable counters, this count replaces the earlier one, so a count of 0 disarms
        // the fault.
        const int count = int(number(f, "count", 1, 0, 100000));
        if (status == 500)
            server.http().faults().failNextWith500 = count;
        else if (status == 401)
            server.http().faults().failNextWith401 = count;
        else
            throw ApiFailure::invalid(QStringLiteral("status vaut 500 ou 401"));
        return ok();
    });
    router.addRoute("POST", QStringLiteral("/__devserver/faults/uploads/drop"), [&server](HttpRequest &r) {
        server.http().faults().dropNextUploads = int(number(fields(r), "count", 1, 0, 100000));
        return ok();
    });
    router.addRoute("POST", QStringLiteral("/__devserver/faults/expire-tokens"), [&server](HttpRequest &) {
        server.oauth().expireAllAccessTokens();
        return ok();
    });
    router.addRoute("POST", QStringLiteral("/__devserver/faults/latency"), [&server, &cable](HttpRequest &r) {
        // One request sets the same delay for HTTP and for the cable, replacing the earlier
        // values.
        const int ms = int(number(fields(r), "ms", -1, 0, 600000));
        server.http().faults().extraLatencyMs = ms;
        cable.faults().latencyMs = ms;
        return ok();
    });
    router.addRoute("POST", QStringLiteral("/__devserver/faults/clear"), [&server, &cable](HttpRequest &) {
        // Assigning fresh structs puts each field back to its default, so a fault added to either
        // struct is covered without a change here. Access tokens that were expired stay expired,
        // as they are not part of these structs.
        server.http().faults() = Faults{};
        cable.faults() = CableFaults{};
        return ok();
    });
    router.addRoute("GET", QStringLiteral("/__devserver/faults"), [&server, &cable](HttpRequest &) {
        const Faults &rest = server.http().faults();
        const CableFaults &c = cable.faults();
        // The counters show what is still pending at this moment. refusingForMs is the time left
        // until the deadline, or 0 once it has passed.
        return HttpResponse::json(QJsonObject{
            {"rest", QJsonObject{{"failNextWith500", rest.failNextWith500},
                                 {"failNextWith401", rest.failNextWith401},
                                 {"extraLatencyMs", rest.extraLatencyMs},
                                 {"dropNextUploads", rest.dropNextUploads}}},
            {"cable",
             QJsonObject{{"silent", c.silent},
                         {"refusingForMs", c.refuseUntil.hasExpired() ? 0 : c.refuseUntil.remainingTime()},
                         {"duplicateNext", c.duplicateNext},
                         {"withholdNext", c.withholdNext},
                         {"skipSeqNext", c.skipSeqNext},
                         {"latencyMs", c.latencyMs}}}});
    });
}

} // namespace devserver
