// Messages: pages and threads, sending, edits, soft deletes, reactions, pins, block interactions.

#include "api/ApiRoutes.h"

#include "model/WireJson.h"
#include "model/Workspace.h"

namespace devserver {

namespace {

// Reads a value captured by the route pattern, such as the one matched by ":channelId", and not a
// query or body field. The name has to match the pattern's spelling without the colon.
QString param(const HttpRequest &r, const char *name)
{
    return r.params.value(QLatin1String(name));
}

} // namespace

void ApiRoutes::registerMessageRoutes(HttpRouter &router)
{
    // The handlers capture this reference, so they bind to the Workspace itself and stay valid
    // after registration returns; the Workspace must outlive the routes. The handlers pass
    // r.userId along with each request, because the decision on what that user may do is left to
    // the Workspace calls.
    Workspace &ws = *m_context.workspace;
    const QString base = QStringLiteral("/channels/:channelId/messages");

    add(router, "GET", base, [&ws](HttpRequest &r) {
        // The channel is resolved for the calling user before anything else is read, and the later
        // lookups use the channel found here.
        const Channel &c = ws.readableChannel(param(r, "channelId"), r.userId);
        const int limit = body::queryInt(r, QStringLiteral("limit"), 50, 1, 200);
        const QString before = r.queryValue(QStringLiteral("before"));
        const QString parentId = r.queryValue(QStringLiteral("parent_id"));
        // A parent id has to name a message of this same channel. Without this test a mistyped
        // thread id would go on to the page query instead of answering "not found". An empty
        // parent_id skips the test.
        if (!parentId.isEmpty() && !ws.message(c.id, parentId))
            throw ApiFailure::notFound(QStringLiteral("Message parent"));
        bool hasMore = false;
        const auto page = ws.page(c, r.userId, before, limit, parentId, &hasMore);
        HttpResponse response = HttpResponse::json(QJsonObject{});
        // The empty object only supplies a JSON response to fill in. The real body is joined as
        // text, giving {"hasMore":false,"messages":...}, so messagesText() has to yield one
        // complete JSON value.
        response.body = "{\"hasMore\":" + QByteArray(hasMore ? "true" : "false") +
                        ",\"messages\":" + wire::messagesText(ws, page) + '}';
        return response;
    });

    add(router, "POST", base, [&ws](HttpRequest &r) {
        const QJsonObject b = body::object(r);
        PostOptions options;
        options.parentId = body::optionalString(b, QStringLiteral("parent_id"));
        options.attachmentIds = body::optionalStringList(b, QStringLiteral("attachment_ids"));
        options.clientId = body::optionalString(b, QStringLiteral("client_id"));
        // Exactly 100 UTF-16 units are still accepted; 101 are refused.
        if (options.clientId.size() > 100)
            throw ApiFailure::invalid(QStringLiteral("client_id est trop long"));
        const QString content = body::optionalString(b, QStringLiteral("content"));
        // Tests whether the key is present, not whether it has text: a message with attachments
        // may omit content, while "content": "" without attachments passes here and goes on to
        // postMessage().
        if (!b.contains(QStringLiteral("content")) && options.attachmentIds.isEmpty())
            throw ApiFailure(422, QStringLiteral("Champ texte requis : content"),
                             QJsonObject{{QStringLiteral("field"), QStringLiteral("content")}});
        const Message &m = ws.postMessage(param(r, "channelId"), r.userId, content, options);
        return HttpResponse::json(wire::message(ws, m), 201);
    });

    add(router, "PATCH", base + QStringLiteral("/:messageId"), [&ws](HttpRequest &r) {
        const QJsonObject b = body::object(r);
        ws.editMessage(r.userId, param(r, "channelId"), param(r, "messageId"),
                       body::requiredString(b, QStringLiteral("content")));
        // The message is looked up again after the edit so that the reply shows the stored state.
        // The result is dereferenced directly, which relies on editMessage() not returning
        // normally for an absent message.
        return HttpResponse::json(
            wire::message(ws, *ws.message(param(r, "channelId"), param(r, "messageId"))));
    });
    add(router, "DELETE", base + QStringLiteral("/:messageId"), [&ws](HttpRequest &r) {
        ws.deleteMessage(r.userId, param(r, "channelId"), param(r, "messageId"));
        return HttpResponse::noContent();
    });

    // The emoji comes from the body when adding and from the last path segment when removing.
    // Adding answers 201 with the whole message, looked up again after the change; removing
    // answers without content.
    add(router, "POST", base + QStringLiteral("/:messageId/reactions"), [&ws](HttpRequest &r) {
        const QJsonObject b = body::object(r);
        ws.addReaction(r.userId, param(r, "channelId"), param(r, "messageId"),
                       body::requiredString(b, QStringLiteral("emoji")));
        return HttpResponse::json(
            wire::message(ws, *ws.message(param(r, "channelId"), param(r, "messageId"))), 201);
    });
    add(router, "DELETE", base + QStringLiteral("/:messageId/reactions/:emoji"), [&ws](HttpRequest &r) {
        ws.removeReaction(r.userId, param(r, "channelId"), param(r, "messageId"), param(r, "emoji"));
        return HttpResponse::noContent();
    });

    // Pinning and unpinning share setPinned() and differ only in the flag. Neither reads a body,
    // and the reply here is a constant, not a value read back.
    add(router, "POST", base + QStringLiteral("/:messageId/pin"), [&ws](HttpRequest &r) {
        ws.setPinned(r.userId, param(r, "channelId"), param(r, "messageId"), true);
        return HttpResponse::json(QJsonObject{{QStringLiteral("pinned"), true}});
    });
    add(router, "DELETE", base + QStringLiteral("/:messageId/pin"), [&ws](HttpRequest &r) {
        ws.setPinned(r.userId, param(r, "channelId"), param(r, "messageId"), false);
        return HttpResponse::noContent();
    });

    add(router, "POST", base + QStringLiteral("/:messageId/interactions"), [&ws](HttpRequest &r) {
        const QJsonObject b = body::object(r);
        // Passed on as a raw JSON value because its shape depends on the block. A missing key
        // gives an undefined value rather than an error, unlike block_id and action_id, which are
        // required.
        const QJsonValue values = b.value(QStringLiteral("values"));
        ws.interact(r.userId, param(r, "channelId"), param(r, "messageId"),
                    body::requiredString(b, QStringLiteral("block_id")),
                    body::requiredString(b, QStringLiteral("action_id")), values);
        return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
}

} // namespace devserver
