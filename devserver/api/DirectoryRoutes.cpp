// The account and the directory: profile, settings, unread counts, direct conversations, people and
// agents, documents, search, activity, uploads and snippets.

#include "api/ApiRoutes.h"

#include "api/Multipart.h"
#include "files/FileStore.h"
#include "model/WireJson.h"
#include "model/Workspace.h"

#include <QMimeDatabase>
#include <QRegularExpression>

#include <algorithm>

namespace devserver {

namespace {

// Cap on the results of the people, message and document searches.
constexpr int kSearchLimit = 50;

// Search compares texts as people read them: case and accents aside ("general" finds "Général").
QString searchForm(const QString &text)
{
    // Canonical decomposition splits "é" into "e" and a combining accent; dropping the accents and
    // folding case turns "Général" into "general". Letters without a decomposition, such as "ø",
    // are kept, so "o" does not find them.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out.toCaseFolded();
}

// The query must already have gone through searchForm(). Callers fold it once per request, while
// each text is folded here; an unfolded query such as "É" would never match.
bool searchMatches(const QString &text, const QString &foldedQuery)
{
    return searchForm(text).contains(foldedQuery);
}

// "a_setting_name" becomes "aSettingName", and a key already in camel case passes unchanged.
// Underscores are never kept: a leading one capitalises the first letter, a double one counts once
// and a trailing one vanishes.
QString snakeToCamel(const QString &key)
{
    QString out;
    bool upper = false;
    for (const QChar c : key) {
        if (c == QLatin1Char('_')) {
            upper = true;
            continue;
        }
        out += upper ? c.toUpper() : c;
        upper = false;
    }
    return out;
}

// Reduces the declared type to its bare form, so "Image/PNG; x=1" gives "image/png". When the part
// declares nothing, the generic octet-stream or something not shaped like type/subtype, the type
// is guessed from the file name and the bytes.
QString contentTypeFor(const FormPart &part)
{
    // Static, so the pattern is built once and not for each upload.
    static const QRegularExpression shape(QStringLiteral("^[a-z0-9.+-]+/[a-z0-9.+-]+$"));
    QString type = QString::fromLatin1(part.contentType).section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (type.isEmpty() || type == QLatin1String("application/octet-stream") ||
        !shape.match(type).hasMatch()) {
        const QMimeType guess = QMimeDatabase().mimeTypeForFileNameAndData(part.fileName, part.data);
        type = guess.isValid() ? guess.name() : QStringLiteral("application/octet-stream");
    }
    return type;
}

} // namespace

void ApiRoutes::registerDirectoryRoutes(HttpRouter &router)
{
    // Both references are captured by handlers that run long after this call, so the workspace and
    // the file store must outlive the router.
    Workspace &ws = *m_context.workspace;
    FileStore &files = *m_context.files;

    // The user is dereferenced without a test; this relies on the bearer check yielding the id of
    // a user that exists in the workspace.
    add(router, "GET", QStringLiteral("/me"),
        [&ws](HttpRequest &r) { return HttpResponse::json(wire::userProfile(*ws.user(r.userId))); });
    add(router, "GET", QStringLiteral("/settings"),
        [&ws](HttpRequest &r) { return HttpResponse::json(ws.user(r.userId)->settings); });
    add(router, "PATCH", QStringLiteral("/settings"), [&ws](HttpRequest &r) {
        const QJsonObject b = body::object(r);
        // Accepts snake_case keys and stores camelCase ones. Only top-level keys are converted, so
        // nested objects keep theirs. If two keys convert to the same name, the one inserted last
        // wins.
        QJsonObject camel;
        for (auto it = b.begin(); it != b.end(); ++it)
            camel.insert(snakeToCamel(it.key()), it.value());
        ws.updateSettings(r.userId, camel);
        return HttpResponse::json(ws.user(r.userId)->settings);
    });

    // Direct conversations are counted here too, although GET /channels leaves them out. Both
    // objects are keyed by channel id and hold the same channels, including those whose count is
    // zero.
    add(router, "GET", QStringLiteral("/unread_counts"), [&ws](HttpRequest &r) {
        QJsonObject unread, mentions;
        for (const auto &[id, c] : ws.channels()) {
            if (c.archived || !c.member(r.userId))
                continue;
            const UnreadState s = ws.unread(c, r.userId);
            unread.insert(id, s.count);
            mentions.insert(id, s.mentions);
        }
        return HttpResponse::json(QJsonObject{{QStringLiteral("unreadCounts"), unread},
                                              {QStringLiteral("mentionCounts"), mentions}});
    });

    add(router, "GET", QStringLiteral("/directs"), [&ws](HttpRequest &r) {
        // Holds pointers into the workspace's channels, which is fine within one handler as
        // nothing changes the channels before the reply is built.
        std::vector<const Channel *> list;
        for (const auto &[id, c] : ws.channels())
            if (c.isDirect() && c.member(r.userId))
                list.push_back(&c);
        // Most recent conversation first.
        auto lastAt = [&](const Channel *c) {
            // The last message is looked up for this user, so the order can differ between
            // participants. A conversation without such a message is placed by its creation date.
            // Dates are compared as text, which needs one format that sorts in time order.
            const Message *m = ws.lastTopLevelMessage(*c, r.userId);
            return m ? m->createdAt : c->createdAt;
        };
        std::stable_sort(list.begin(), list.end(),
                         [&](const Channel *a, const Channel *b) { return lastAt(a) > lastAt(b); });
        QJsonArray out;
        for (const Channel *c : list)
            out.append(wire::channel(ws, *c, r.userId));
        return HttpResponse::json(QJsonObject{{QStringLiteral("channels"), out}});
    });
    add(router, "POST", QStringLiteral("/directs"), [&ws](HttpRequest &r) {
        const QJsonObject b = body::object(r);
        // Tested here because optionalStringList() would take a missing or null value for an empty
        // list. An empty array still passes and is left to openDirect().
        if (!b.value(QStringLiteral("participant_ids")).isArray())
            throw ApiFailure(422, QStringLiteral("participant_ids doit être une liste"),
                             QJsonObject{{QStringLiteral("field"), QStringLiteral("participant_ids")}});
        bool created = false;
        const Channel &c =
            ws.openDirect(r.userId, body::optionalStringList(b, QStringLiteral("participant_ids")), &created);
        // 201 tells the client that a conversation was made, 200 that an existing one was
        // returned.
        return HttpResponse::json(wire::channel(ws, c, r.userId), created ? 201 : 200);
    });

    // An empty query lists everyone, up to the limit. Users are matched on name or e-mail address,
    // agents on name alone.
    add(router, "GET", QStringLiteral("/actors/search"), [&ws](HttpRequest &r) {
        const QString q = searchForm(r.queryValue(QStringLiteral("q")).trimmed());
        // Agents are included unless the value is exactly "false"; a missing parameter or "0"
        // keeps them.
        const bool agents = r.queryValue(QStringLiteral("include_agents")) != QLatin1String("false");
        QJsonArray out;
        for (const User &u : ws.users())
            if (q.isEmpty() || searchMatches(u.displayName, q) || searchMatches(u.email, q))
                out.append(wire::actor(ws, u.id));
        if (agents)
            for (const Agent &a : ws.agents())
                if (q.isEmpty() || searchMatches(a.displayName, q))
                    out.append(wire::actor(ws, a.id));
        // Users were added first, so trimming from the end removes agents before users: 45 users
        // and 10 agents leave 45 users and 5 agents.
        while (out.size() > kSearchLimit)
            out.removeLast();
        return HttpResponse::json(out);
    });
    add(router, "GET", QStringLiteral("/actors/agents"), [&ws](HttpRequest &) {
        QJsonArray out;
        for (const Agent &a : ws.agents())
            out.append(wire::agentProfile(a));
        return HttpResponse::json(out);
    });

    // Searches the channels the user has joined, direct conversations included and archived ones
    // not. Unlike the people and document searches, an empty query returns nothing.
    add(router, "GET", QStringLiteral("/messages/search"), [&ws](HttpRequest &r) {
        const QString q = searchForm(r.queryValue(QStringLiteral("q")).trimmed());
        std::vector<std::pair<QString, QJsonObject>> hits;
        if (!q.isEmpty()) {
            for (const auto &[id, c] : ws.channels()) {
                if (c.archived || !c.member(r.userId))
                    continue;
                for (const Message &m : c.messages) {
                    // The text match folds the whole message, so the cheaper tests come first and
                    // spare that work for messages that cannot be shown.
                    if (!m.deletedAt.isEmpty() || !ws.canSee(m, r.userId) || !searchMatches(m.content, q))
                        continue;
                    hits.push_back(
                        {m.createdAt, QJsonObject{{QStringLiteral("id"), m.id},
                                                  {QStringLiteral("content"), m.content},
                                                  {QStringLiteral("senderName"), ws.actorName(m.senderId)},
                                                  {QStringLiteral("channelName"),
                                                   c.isDirect() ? ws.directName(c, r.userId) : c.name},
                                                  {QStringLiteral("channelId"), c.id},
                                                  {QStringLiteral("createdAt"), m.createdAt}}});
                }
            }
        }
        // Sorting comes before the cut to 50. Stopping the scan at 50 hits would keep those of the
        // first channels visited instead of the newest ones.
        std::stable_sort(hits.begin(), hits.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        QJsonArray out;
        for (const auto &h : hits) {
            if (out.size() >= kSearchLimit)
                break;
            out.append(h.second);
        }
        return HttpResponse::json(out);
    });

    // The first 50 matches are returned in container order, without ranking. An empty query
    // matches each document that belongs to a document space.
    add(router, "GET", QStringLiteral("/documents/search"), [&ws](HttpRequest &r) {
        const QString q = searchForm(r.queryValue(QStringLiteral("q")).trimmed());
        QJsonArray out;
        for (const auto &[id, d] : ws.documents()) {
            // Names, paths and the text of documents held in memory (seeded ones, snippets).
            const bool textual = d.contentType.startsWith(QLatin1String("text/"));
            // The content test is last because it decodes and folds the whole text; it is reached
            // only when neither name nor path matches, and applies to text/ types alone.
            if (d.workspaceId.isEmpty() ||
                (!q.isEmpty() && !searchMatches(d.name, q) && !searchMatches(d.path, q) &&
                 !(textual && searchMatches(QString::fromUtf8(d.content), q))))
                continue;
            out.append(wire::documentRef(d));
            if (out.size() >= kSearchLimit)
                break;
        }
        return HttpResponse::json(out);
    });
    // Browses one level at a time. With no id the entries are the document spaces; with
    // workspace_id, the top of that space; with folder_id, the content of that folder. If both ids
    // are sent, the folder wins and workspace_id is ignored.
    add(router, "GET", QStringLiteral("/documents/browse"), [&ws](HttpRequest &r) {
        const QString folderId = r.queryValue(QStringLiteral("folder_id"));
        const QString spaceId = r.queryValue(QStringLiteral("workspace_id"));
        QJsonArray breadcrumb, entries, filesOut;
        auto entry = [](const QString &id, const QString &name, const QString &kind) {
            return QJsonObject{
                {QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("kind"), kind}};
        };
        // These two select the level listed below. An empty space means the list of spaces, and an
        // empty parent means the top level of the space.
        QString space, parent;
        if (!folderId.isEmpty()) {
            const Folder *f = ws.folder(folderId);
            if (!f)
                throw ApiFailure::notFound(QStringLiteral("Dossier"));
            space = f->workspaceId;
            parent = f->id;
            QJsonArray chain;
            // Climbs from the folder to its topmost ancestor, prepending each step so that the
            // outermost folder comes first. The climb ends at an empty parentId or at a parent
            // that cannot be found; parent links must not form a loop.
            for (const Folder *at = f; at; at = at->parentId.isEmpty() ? nullptr : ws.folder(at->parentId))
                chain.prepend(entry(at->id, at->name, QStringLiteral("folder")));
            // The space goes in front of the folders, giving a trail such as space, outer folder,
            // inner folder.
            if (const DocumentSpace *s = ws.documentSpace(space))
                breadcrumb.append(entry(s->id, s->name, QStringLiteral("workspace")));
            for (const QJsonValue &v : chain)
                breadcrumb.append(v);
        } else if (!spaceId.isEmpty()) {
            const DocumentSpace *s = ws.documentSpace(spaceId);
            if (!s)
                throw ApiFailure::notFound(QStringLiteral("Espace de documents"));
            space = s->id;
            breadcrumb.append(entry(s->id, s->name, QStringLiteral("workspace")));
        } else {
            for (const DocumentSpace &s : ws.documentSpaces())
                entries.append(entry(s.id, s.name, QStringLiteral("workspace")));
        }
        // Top-level folders and documents have an empty parentId or folderId, so comparing with
        // the empty parent finds them without a special case.
        if (!space.isEmpty()) {
            for (const Folder &f : ws.folders())
                if (f.workspaceId == space && f.parentId == parent)
                    entries.append(entry(f.id, f.name, QStringLiteral("folder")));
            for (const auto &[id, d] : ws.documents())
                if (d.workspaceId == space && d.folderId == parent)
                    filesOut.append(wire::documentRef(d));
        }
        return HttpResponse::json(QJsonObject{{QStringLiteral("breadcrumb"), breadcrumb},
                                              {QStringLiteral("entries"), entries},
                                              {QStringLiteral("files"), filesOut}});
    });

    add(router, "GET", QStringLiteral("/activity"), [&ws](HttpRequest &r) {
        // Without a limit the reply holds up to 30 items; values outside 1 to 200 are refused, not
        // clamped.
        const int limit = body::queryInt(r, QStringLiteral("limit"), 30, 1, 200);
        std::vector<const ActivityItem *> mine;
        for (const ActivityItem &i : ws.activity())
            if (i.userId == r.userId)
                mine.push_back(&i);
        // Sorted before the limit is applied, so the newest items are the ones kept. The pointers
        // refer to the workspace's own list, which this handler does not change.
        std::stable_sort(mine.begin(), mine.end(),
                         [](auto *a, auto *b) { return a->createdAt > b->createdAt; });
        QJsonArray items;
        for (const ActivityItem *i : mine) {
            if (items.size() >= limit)
                break;
            items.append(wire::activityItem(*i));
        }
        return HttpResponse::json(QJsonObject{{QStringLiteral("items"), items}});
    });

    add(router, "POST", QStringLiteral("/snippets"), [&ws](HttpRequest &r) {
        const QJsonObject b = body::object(r);
        const QString name = body::optionalString(b, QStringLiteral("name"));
        // Checked before the snippet is created, so a refused name leaves nothing behind. The name
        // itself is optional and reaches createSnippet() as an empty string when absent.
        if (name.size() > 200)
            throw ApiFailure::invalid(QStringLiteral("Le nom de l'extrait est trop long"));
        const Document &d =
            ws.createSnippet(r.userId, name, body::requiredString(b, QStringLiteral("content")));
        return HttpResponse::json(wire::documentRef(d), 201);
    });

    // An upload goes through four steps: split the form, find the part named "file", write its
    // bytes to the store, then record the document. Other parts are ignored, and if several are
    // named "file" the first is used.
    add(router, "POST", QStringLiteral("/uploads"), [&ws, &files](HttpRequest &r) {
        const auto parts = parseMultipart(r.header("content-type"), r.body);
        if (!parts)
            throw ApiFailure(422, QStringLiteral("Formulaire multipart attendu, avec une partie \"file\""));
        const auto file = std::find_if(parts->begin(), parts->end(),
                                       [](const FormPart &p) { return p.name == QLatin1String("file"); });
        if (file == parts->end())
            throw ApiFailure(422, QStringLiteral("Partie \"file\" manquante"),
                             QJsonObject{{QStringLiteral("field"), QStringLiteral("file")}});
        // The bytes are written before the document is recorded, so a failed write, reported as an
        // empty path, ends in 507 without a document that points to no file.
        const QString path = files.save(file->data);
        if (path.isEmpty())
            throw ApiFailure(507, QStringLiteral("Impossible d'enregistrer le fichier"));
        // The document's name comes from safeFileName(), while the type is worked out from the
        // part as it was sent, with its original file name.
        const Document &d = ws.storeUpload(r.userId, safeFileName(file->fileName), contentTypeFor(*file),
                                           path, file->data.size());
        QJsonObject reply = wire::documentRef(d);
        reply.insert(QStringLiteral("url"), ws.fileUrl(d, false));
        const QString preview = ws.fileUrl(d, true);
        // An empty preview address means there is none to offer, and the key is then left out of
        // the reply.
        if (!preview.isEmpty())
            reply.insert(QStringLiteral("previewUrl"), preview);
        return HttpResponse::json(reply, 201);
    });
}

} // namespace devserver
