// Channels, membership, read marks, catch-up events, projects and mention suggestions.

#include "api/ApiRoutes.h"

#include "EventHub.h"
#include "model/WireJson.h"
#include "model/Workspace.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace devserver {

namespace {

// Number of messages asked for when a channel is opened; older ones are signalled by "hasMore".
constexpr int kSnapshotSize = 50;
// Number of events asked of the hub for one catch-up reply, before the per-user filter removes
// some.
constexpr int kEventPageSize = 50;
// Cap on each list of mention suggestions.
constexpr int kSuggestions = 20;

QString param(const HttpRequest &r, const char *name)
{
    return r.params.value(QLatin1String(name));
}

// A reply object with a "messages" list spliced in as ready JSON text.
HttpResponse withMessages(const QJsonObject &reply, const QByteArray &messages)
{
    // For example {"hasMore":false} loses its last brace and becomes
    // {"hasMore":false,"messages":[...]}. The reply must hold at least one key, or the text would
    // start with "{,", and must not have a "messages" key of its own. The messages text has to be
    // a complete JSON value, as nothing here parses it.
    QByteArray body = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    body.chop(1); // the closing brace
    body += ",\"messages\":" + messages + '}';
    // Building the response from the reply supplies the status and headers; its body is then
    // replaced by the spliced text.
    HttpResponse response = HttpResponse::json(reply);
    response.body = body;
    return response;
}

// An empty query matches everything, so suggestions appear before the user has typed anything.
// Case is ignored but accents count, unlike searchForm() in the directory routes: "general" does
// not find "Général" here.
bool matches(const QString &text, const QString &q)
{
    return q.isEmpty() || text.contains(q, Qt::CaseInsensitive);
}

} // namespace

void ApiRoutes::registerChannelRoutes(HttpRouter &router)
{
    // The handlers keep this reference, so the workspace must outlive the router. The hub getter
    // is copied into the lambdas that need it, because the ApiRoutes object is gone by the time
    // they run.
    Workspace &ws = *m_context.workspace;
    const auto hub = m_context.hub;

    // Lists the channels the user has joined. Direct conversations have their own route, /directs,
    // and archived channels are left out.
    add(router, "GET", QStringLiteral("/channels"), [&ws](HttpRequest &r) {
        QJsonArray list;
        for (const auto &[id, c] : ws.channels())
            if (!c.isDirect() && !c.archived && c.member(r.userId))
                list.append(wire::channel(ws, c, r.userId));
        return HttpResponse::json(QJsonObject{{QStringLiteral("channels"), list}});
    });

    // The type becomes "public" only when the key is absent. A null or blank channel_type goes
    // through requiredString() and is refused with 422.
    add(router, "POST", QStringLiteral("/channels"), [&ws](HttpRequest &r) {
        const QJsonObject b = body::object(r);
        const QString name = body::requiredString(b, QStringLiteral("name"));
        const QString type = b.contains(QStringLiteral("channel_type"))
                                 ? body::requiredString(b, QStringLiteral("channel_type"))
                                 : QStringLiteral("public");
        const Channel &c =
            ws.createChannel(r.userId, name, body::optionalString(b, QStringLiteral("description")), type,
                             body::optionalStringList(b, QStringLiteral("member_ids")));
        return HttpResponse::json(wire::channel(ws, c, r.userId), 201);
    });

    add(router, "POST", QStringLiteral("/project_channels"), [&ws](HttpRequest &r) {
        const QJsonObject b = body::object(r);
        // The value is not used; the call is there to refuse a project_type_id that is neither
        // text nor null.
        body::optionalString(b, QStringLiteral("project_type_id"));
        const Channel &c = ws.createProjectChannel(r.userId, body::requiredString(b, QStringLiteral("name")),
                                                   body::optionalString(b, QStringLiteral("description")),
                                                   body::requiredString(b, QStringLiteral("agent_id")));
        return HttpResponse::json(wire::channel(ws, c, r.userId), 201);
    });

    // Opening a channel returns one snapshot: the channel, a page of messages, the user's read
    // mark and the event position. The channel is looked up through readableChannel() with the
    // user's id before anything is read from it.
    add(router, "GET", QStringLiteral("/channels/:channelId"), [&ws, hub](HttpRequest &r) {
        const Channel &c = ws.readableChannel(param(r, "channelId"), r.userId);
        bool hasMore = false;
        const auto page = ws.page(c, r.userId, {}, kSnapshotSize, {}, &hasMore);
        QJsonObject reply{{QStringLiteral("channel"), wire::channel(ws, c, r.userId)},
                          {QStringLiteral("hasMore"), hasMore}};
        // A reader who is not a member, or who has no read mark yet, gets no lastReadMessageId
        // key, rather than an empty one.
        if (const Member *m = c.member(r.userId); m && !m->lastReadMessageId.isEmpty())
            reply.insert(QStringLiteral("lastReadMessageId"), m->lastReadMessageId);
        // This is the hub's position for the channel at the time of the snapshot, which a client
        // can hand to the events route as since_seq to get what came later. Without a hub the key
        // is absent.
        if (EventHub *h = hub())
            reply.insert(QStringLiteral("eventsSeq"), h->currentSeq(c.id));
        return withMessages(reply, wire::messagesText(ws, page));
    });

    add(router, "PATCH", QStringLiteral("/channels/:channelId"), [&ws](HttpRequest &r) {
        ws.updateChannel(r.userId, param(r, "channelId"), body::object(r));
        // The channel is fetched again so that the reply shows the updated state. The pointer is
        // dereferenced without a test, which relies on updateChannel() having thrown for an
        // unknown id.
        return HttpResponse::json(wire::channel(ws, *ws.channel(param(r, "channelId")), r.userId));
    });
    add(router, "DELETE", QStringLiteral("/channels/:channelId"), [&ws](HttpRequest &r) {
        ws.destroyChannel(r.userId, param(r, "channelId"));
        return HttpResponse::noContent();
    });
    add(router, "PATCH", QStringLiteral("/channels/:channelId/archive"), [&ws](HttpRequest &r) {
        ws.archiveChannel(r.userId, param(r, "channelId"));
        return HttpResponse::json(QJsonObject{{QStringLiteral("archived"), true}});
    });
    add(router, "DELETE", QStringLiteral("/channels/:channelId/leave"), [&ws](HttpRequest &r) {
        ws.leaveChannel(r.userId, param(r, "channelId"));
        return HttpResponse::noContent();
    });

    // Uses the same read check as the snapshot, so whoever may read the channel may also list its
    // members.
    add(router, "GET", QStringLiteral("/channels/:channelId/members"), [&ws](HttpRequest &r) {
        const Channel &c = ws.readableChannel(param(r, "channelId"), r.userId);
        QJsonArray list;
        for (const Member &m : c.members)
            list.append(wire::member(ws, m));
        return HttpResponse::json(QJsonObject{{QStringLiteral("members"), list}});
    });
    add(router, "POST", QStringLiteral("/channels/:channelId/add_member"), [&ws](HttpRequest &r) {
        const QJsonObject b = body::object(r);
        const Member &m = ws.addMember(r.userId, param(r, "channelId"),
                                       body::requiredString(b, QStringLiteral("member_id")));
        return HttpResponse::json(QJsonObject{{QStringLiteral("member"), wire::member(ws, m)}}, 201);
    });
    add(router, "DELETE", QStringLiteral("/channels/:channelId/remove_member"), [&ws](HttpRequest &r) {
        // The member id travels in the query string, as this DELETE route reads no body. A missing
        // and an empty member_id are refused alike.
        const QString memberId = r.queryValue(QStringLiteral("member_id"));
        if (memberId.isEmpty())
            throw ApiFailure::invalid(QStringLiteral("Paramètre member_id requis"));
        ws.removeMember(r.userId, param(r, "channelId"), memberId);
        return HttpResponse::noContent();
    });
    add(router, "PATCH", QStringLiteral("/channels/:channelId/membership"), [&ws](HttpRequest &r) {
        const QJsonObject b = body::object(r);
        // The reply repeats the value returned by the workspace, not the one sent, so a client
        // should take its state from there.
        const QString pref =
            ws.setNotificationPreference(r.userId, param(r, "channelId"),
                                         body::requiredString(b, QStringLiteral("notification_preference")));
        return HttpResponse::json(QJsonObject{{QStringLiteral("notificationPreference"), pref}});
    });
    // The request does not say which state is wanted. The client has to read the outcome from
    // isFavorite, and should not repeat the call blindly.
    add(router, "POST", QStringLiteral("/channels/:channelId/membership/favorite"), [&ws](HttpRequest &r) {
        return HttpResponse::json(
            QJsonObject{{QStringLiteral("isFavorite"), ws.toggleFavorite(r.userId, param(r, "channelId"))}});
    });
    add(router, "POST", QStringLiteral("/channels/:channelId/mark_read"), [&ws](HttpRequest &r) {
        const QJsonObject b = body::object(r);
        ws.markRead(r.userId, param(r, "channelId"), body::requiredString(b, QStringLiteral("message_id")));
        // Counted after markRead(), so the figures already reflect the new mark and the client
        // needs no second request.
        const UnreadState s = ws.unread(*ws.channel(param(r, "channelId")), r.userId);
        return HttpResponse::json(QJsonObject{{QStringLiteral("unreadCount"), s.count},
                                              {QStringLiteral("mentionCount"), s.mentions}});
    });

    // Pins come in the channel's message order, not in the order they were pinned. Deleted
    // messages and those the user may not see are skipped even when still marked as pinned.
    add(router, "GET", QStringLiteral("/channels/:channelId/pins"), [&ws](HttpRequest &r) {
        const Channel &c = ws.readableChannel(param(r, "channelId"), r.userId);
        QJsonArray pins;
        for (const Message &m : c.messages)
            if (m.pinned && m.deletedAt.isEmpty() && ws.canSee(m, r.userId))
                pins.append(wire::message(ws, m));
        return HttpResponse::json(QJsonObject{{QStringLiteral("pins"), pins}});
    });
    add(router, "GET", QStringLiteral("/channels/:channelId/attachments"), [&ws](HttpRequest &r) {
        const Channel &c = ws.readableChannel(param(r, "channelId"), r.userId);
        QJsonArray list;
        // Walks the messages backwards, so attachments of the latest message in the list come
        // first; within one message they keep their own order. Each entry is completed with its
        // sender, date and message id, which the attachment's own JSON is not relied on to carry.
        for (auto it = c.messages.rbegin(); it != c.messages.rend(); ++it) {
            if (!it->deletedAt.isEmpty() || !ws.canSee(*it, r.userId))
                continue;
            for (const Attachment &a : it->attachments) {
                QJsonObject o = wire::attachment(ws, a);
                o.insert(QStringLiteral("sharedBy"), ws.actorName(it->senderId));
                o.insert(QStringLiteral("createdAt"), it->createdAt);
                o.insert(QStringLiteral("messageId"), it->id);
                list.append(o);
            }
        }
        return HttpResponse::json(QJsonObject{{QStringLiteral("attachments"), list}});
    });

    // Catch-up for a client that missed live events: it names the last sequence number it knows
    // and gets a page of the later ones. since_seq is mandatory, and 0 is a valid value.
    add(router, "GET", QStringLiteral("/channels/:channelId/events"), [&ws, hub](HttpRequest &r) {
        const Channel &c = ws.readableChannel(param(r, "channelId"), r.userId);
        if (!r.hasQuery(QStringLiteral("since_seq")))
            throw ApiFailure::invalid(QStringLiteral("Paramètre since_seq requis"));
        bool ok = false;
        // toLongLong() reports failure for text, an empty value or an overflow, so these get the
        // same error as a negative number.
        const qint64 since = r.queryValue(QStringLiteral("since_seq")).toLongLong(&ok);
        if (!ok || since < 0)
            throw ApiFailure::invalid(QStringLiteral("since_seq doit être un entier positif ou nul"));
        // The hub is asked for on each request, because it may be set after the routes are
        // registered. With no hub, the default EventPage supplies an empty list and its own flags.
        EventHub *h = hub();
        EventPage page;
        if (h)
            page = h->eventsSince(c.id, since, kEventPageSize);
        // Events addressed to one user are not replayed to the others.
        QJsonArray events;
        // Filtering happens after paging and hasMore is passed on unchanged: if 3 of 50 events are
        // addressed to others, the reply holds 47 and may still say there is more. A client must
        // go by hasMore, not by the number of events.
        for (const QJsonValue &v : page.events) {
            const QJsonObject m = v.toObject().value(QStringLiteral("message")).toObject();
            const QJsonObject meta = m.value(QStringLiteral("metadata")).toObject();
            // The snake_case key is read only when visibleTo is missing or not a string. An event
            // without a message or metadata yields an empty string here and so goes to everyone.
            const QString only = meta.value(QStringLiteral("visibleTo"))
                                     .toString(meta.value(QStringLiteral("visible_to")).toString());
            if (only.isEmpty() || only == r.userId)
                events.append(v);
        }
        return HttpResponse::json(QJsonObject{{QStringLiteral("events"), events},
                                              {QStringLiteral("hasMore"), page.hasMore},
                                              {QStringLiteral("resetRequired"), page.resetRequired}});
    });

    // Having no active project is a normal answer, not an error: "project" is null and "tickets"
    // is an empty list.
    add(router, "GET", QStringLiteral("/channels/:channelId/active_project"), [&ws](HttpRequest &r) {
        const Channel &c = ws.readableChannel(param(r, "channelId"), r.userId);
        const Project *p = ws.activeProject(c.id);
        return HttpResponse::json(
            QJsonObject{{QStringLiteral("project"), p ? QJsonValue(wire::project(*p)) : QJsonValue()},
                        {QStringLiteral("tickets"), p ? wire::tickets(*p) : QJsonArray()}});
    });
    add(router, "GET", QStringLiteral("/channels/:channelId/projects"), [&ws](HttpRequest &r) {
        const Channel &c = ws.readableChannel(param(r, "channelId"), r.userId);
        const Project *active = ws.activeProject(c.id);
        QJsonArray completed;
        for (const Project &p : ws.projects())
            if (p.channelId == c.id && &p != active)
                completed.append(wire::project(p));
        return HttpResponse::json(QJsonObject{
            {QStringLiteral("activeProject"), active ? QJsonValue(wire::project(*active)) : QJsonValue()},
            {QStringLiteral("activeTickets"), active ? wire::tickets(*active) : QJsonArray()},
            {QStringLiteral("completedProjects"), completed}});
    });
    // Registers approve_project, modify_project and reject_project from one body. The word is
    // captured by value, since the loop variable is gone when a request arrives, and is also the
    // decision handed to the workspace.
    for (const char *decision : {"approve", "modify", "reject"}) {
        const QString d = QString::fromLatin1(decision);
        add(router, "POST", QStringLiteral("/channels/:channelId/%1_project").arg(d),
            [&ws, d](HttpRequest &r) {
                const QJsonObject b = body::object(r);
                ws.decideProject(r.userId, param(r, "channelId"),
                                 body::requiredString(b, QStringLiteral("project_id")), d);
                // Looked up after the decision so the reply carries the resulting state; a project
                // that can no longer be found is sent as null.
                const Project *p = ws.project(b.value(QStringLiteral("project_id")).toString());
                return HttpResponse::json(QJsonObject{
                    {QStringLiteral("project"), p ? QJsonValue(wire::project(*p)) : QJsonValue()}});
            });
    }

    // Suggests members first, then other users, then other agents, up to 20 in total. With 15
    // matching members, 5 places are left; if 5 outside users match, no outside agent is offered.
    add(router, "GET", QStringLiteral("/channels/:channelId/mentionable_actors"), [&ws](HttpRequest &r) {
        const Channel &c = ws.readableChannel(param(r, "channelId"), r.userId);
        const QString q = r.queryValue(QStringLiteral("q")).trimmed();
        QJsonArray members, others;
        auto consider = [&](const QString &id) {
            // The limit counts both lists together, because they are joined into one reply at the
            // end.
            if (!matches(ws.actorName(id), q) || members.size() + others.size() >= kSuggestions)
                return;
            QJsonObject o = wire::actor(ws, id);
            o.insert(QStringLiteral("isMember"), c.member(id) != nullptr);
            (c.member(id) ? members : others).append(o);
        };
        // Members must be considered first: once the limit is reached, later candidates are
        // dropped whatever their match. The loops below skip members so that nobody appears twice.
        for (const Member &m : c.members)
            consider(m.actorId);
        for (const User &u : ws.users())
            if (!c.member(u.id))
                consider(u.id);
        for (const Agent &a : ws.agents())
            if (!c.member(a.id))
                consider(a.id);
        for (const QJsonValue &v : others)
            members.append(v);
        return HttpResponse::json(members);
    });
    add(router, "GET", QStringLiteral("/channels/:channelId/mentionable_channels"), [&ws](HttpRequest &r) {
        // Called for its access check; the channel it returns is not needed.
        ws.readableChannel(param(r, "channelId"), r.userId);
        const QString q = r.queryValue(QStringLiteral("q")).trimmed();
        QJsonArray list;
        for (const auto &[id, c] : ws.channels()) {
            // Tests canRead() and not membership, so a channel the user may read without having
            // joined can be suggested too.
            if (c.isDirect() || c.archived || !ws.canRead(c, r.userId) || !matches(c.name, q))
                continue;
            list.append(QJsonObject{{QStringLiteral("id"), c.id},
                                    {QStringLiteral("name"), c.name},
                                    {QStringLiteral("channelType"), c.channelType}});
            // Checked after the append, so the list stops at exactly 20 entries, in container
            // order.
            if (list.size() >= kSuggestions)
                break;
        }
        return HttpResponse::json(list);
    });
    add(router, "GET", QStringLiteral("/channels/:channelId/mentionable_documents"), [&ws](HttpRequest &r) {
        ws.readableChannel(param(r, "channelId"), r.userId);
        const QString q = r.queryValue(QStringLiteral("q")).trimmed();
        QJsonArray list;
        for (const auto &[id, d] : ws.documents()) {
            // Documents that belong to no document space are not offered.
            if (d.workspaceId.isEmpty() || !matches(d.name, q))
                continue;
            list.append(wire::documentRef(d));
            if (list.size() >= kSuggestions)
                break;
        }
        return HttpResponse::json(list);
    });
}

} // namespace devserver
