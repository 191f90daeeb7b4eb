// Loading a seed document into the Workspace.
//
// A seed names its rows by short keys ("claire", "general"); every key becomes a stable UUID (a
// version-5 UUID of the key, or the key itself when it already is a lower-case UUID), and "{{key}}"
// inside texts and blocks is replaced by that id, so mention tokens can be written by hand.

#include "model/Workspace.h"

#include <QFile>
#include <QRegularExpression>
#include <QUuid>

namespace devserver {

namespace {

// Holds no state: an id is computed from the key alone, so the same key gives the same id in each
// section and on each load, and a row can refer to another without a lookup table. The price is
// that a misspelt key also yields a well-formed id, so only an explicit check in loadSeed() can
// tell that nothing stands behind it.
class Keys
{
public:
    // Only lower-case UUIDs without braces pass through; an upper-case one is hashed like an
    // ordinary key. An empty key is hashed too and gives a non-empty id, which is why optional
    // references are tested for emptiness before they come here.
    QString id(const QString &key) const
    {
        static const QRegularExpression uuid(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
        // This early return makes the call idempotent: id(id("claire")) equals id("claire"). The
        // default channel creator, which is already an id, depends on it.
        if (uuid.match(key).hasMatch())
            return key;
        // Part of the input of each derived id, so changing it changes the id of every row named
        // by a plain key.
        static const QUuid ns(QStringLiteral("{6d1f3a52-8c0e-4b7a-9a51-3f2b8f0c7d11}"));
        return QUuid::createUuidV5(ns, key).toString(QUuid::WithoutBraces);
    }
    // Copies the text between matches and puts the id in place of each reference, so
    // "@[Claire]({{claire}})" becomes "@[Claire](<uuid>)", the token form loadSeed() later scans
    // for. Inserted ids are not scanned again.
    QString expand(QString text) const
    {
        // Spaces are not in the accepted set, so "{{ claire }}" stays in the text as written.
        static const QRegularExpression ref(QStringLiteral("\\{\\{([A-Za-z0-9_.:-]+)\\}\\}"));
        QString out;
        qsizetype last = 0;
        auto it = ref.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            out += text.mid(last, m.capturedStart() - last);
            out += id(m.captured(1));
            last = m.capturedEnd();
        }
        // The tail after the last reference; with no match, last is still 0 and the whole text is
        // copied.
        out += text.mid(last);
        return out;
    }
    // Walks arrays and objects recursively and expands string values only. Object keys, numbers,
    // booleans and null come back unchanged, and so does an undefined value, which lets callers
    // pass an absent field and convert the result.
    QJsonValue expand(const QJsonValue &value) const
    {
        if (value.isString())
            return expand(value.toString());
        if (value.isArray()) {
            QJsonArray out;
            for (const QJsonValue &v : value.toArray())
                out.append(expand(v));
            return out;
        }
        if (value.isObject()) {
            QJsonObject out;
            const QJsonObject in = value.toObject();
            for (auto it = in.begin(); it != in.end(); ++it)
                out.insert(it.key(), expand(it.value()));
            return out;
        }
        return value;
    }
};

// An absent field and one of another type both read as an empty string, so a number written where
// text is expected looks the same as a missing field.
QString str(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

// Absent, non-string and empty values all fail alike. The where argument only names the seed
// section in the error message; the value is not trimmed, so a single space passes.
QString required(const QJsonObject &o, const char *key, const QString &where)
{
    const QString v = str(o, key);
    if (v.isEmpty())
        throw ApiFailure::invalid(QStringLiteral("seed: %1 sans \"%2\"").arg(where, QLatin1String(key)));
    return v;
}

// A path starting with ':' is a full Qt resource path and is used as it is; any other is taken
// below the devserver prefix, so "a.png" opens ":/devserver/resources/a.png". Throws when the file
// cannot be opened, which stops the load.
QByteArray resourceBytes(const QString &path)
{
    QFile file(path.startsWith(QLatin1Char(':')) ? path : QStringLiteral(":/devserver/resources/") + path);
    if (!file.open(QIODevice::ReadOnly))
        throw ApiFailure::invalid(QStringLiteral("seed: fichier introuvable %1").arg(path));
    return file.readAll();
}

// The base that loadSeed() lays each user's own settings over, so a seed needs to name only what
// differs.
QJsonObject defaultSettings()
{
    return QJsonObject{{QStringLiteral("emailDigestEnabled"), false},
                       {QStringLiteral("emailDigestInterval"), 60},
                       {QStringLiteral("showMessagePreview"), true},
                       {QStringLiteral("dndEnabled"), false},
                       {QStringLiteral("dndStart"), QStringLiteral("22:00")},
                       {QStringLiteral("dndEnd"), QStringLiteral("08:00")},
                       {QStringLiteral("mentionsBypassDnd"), true}};
}

// UTC with milliseconds gives texts of one fixed shape, so comparing them as strings follows time
// order. The milliseconds matter: seeded messages may differ by no more than that.
QString timeText(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

// Sections are read in order of dependency: users and agents before the members and senders
// checked against them, folders and spaces before document paths, documents before attachments and
// deliverables, channels before projects, missions and activity. Moving a section up makes its
// lookups fail. A failed check throws ApiFailure, and nothing here takes back the rows already
// added.
void Workspace::loadSeed(const QJsonObject &seed)
{
    clear();
    const Keys keys;
    // Read once, so all the relative times of one load are counted from the same instant.
    const QDateTime now = m_now();

    // A missing section reads as an empty array, so sections are optional; users is the exception,
    // checked after the loop.
    for (const QJsonValue &v : seed.value(QStringLiteral("users")).toArray()) {
        const QJsonObject o = v.toObject();
        User u;
        u.id = keys.id(required(o, "key", QStringLiteral("users")));
        u.email = required(o, "email", QStringLiteral("users"));
        u.firstName = str(o, "firstName");
        u.lastName = str(o, "lastName");
        u.displayName = str(o, "displayName");
        // Trimming covers a user with one name only: "Claire" and no last name gives "Claire",
        // without a trailing space.
        if (u.displayName.isEmpty())
            u.displayName = (u.firstName + QLatin1Char(' ') + u.lastName).trimmed();
        u.avatarUrl = str(o, "avatarUrl");
        u.presence = o.value(QStringLiteral("presence")).toString(QStringLiteral("offline"));
        u.statusEmoji = str(o, "statusEmoji");
        u.statusText = str(o, "statusText");
        // Defaults go in first and the seed's entries replace them key by key: {"dndEnabled":
        // true} changes that one setting and keeps the other six. Keys unknown to the defaults are
        // added as well.
        u.settings = defaultSettings();
        const QJsonObject settings = o.value(QStringLiteral("settings")).toObject();
        for (auto it = settings.begin(); it != settings.end(); ++it)
            u.settings.insert(it.key(), it.value());
        m_users.push_back(u);
    }
    // The first user is also the default creator of channels, so m_users.front() below needs this
    // check.
    if (m_users.empty())
        throw ApiFailure::invalid(QStringLiteral("seed: au moins un utilisateur est requis"));

    for (const QJsonValue &v : seed.value(QStringLiteral("agents")).toArray()) {
        const QJsonObject o = v.toObject();
        Agent a;
        a.id = keys.id(required(o, "key", QStringLiteral("agents")));
        a.displayName = required(o, "displayName", QStringLiteral("agents"));
        a.model = str(o, "model");
        a.description = str(o, "description");
        a.tools = o.value(QStringLiteral("tools")).toArray();
        a.avatarUrl = str(o, "avatarUrl");
        m_agents.push_back(a);
    }

    for (const QJsonValue &v : seed.value(QStringLiteral("documentSpaces")).toArray()) {
        const QJsonObject o = v.toObject();
        m_spaces.push_back(DocumentSpace{keys.id(required(o, "key", QStringLiteral("documentSpaces"))),
                                         required(o, "name", QStringLiteral("documentSpaces"))});
    }
    for (const QJsonValue &v : seed.value(QStringLiteral("folders")).toArray()) {
        const QJsonObject o = v.toObject();
        Folder f;
        f.id = keys.id(required(o, "key", QStringLiteral("folders")));
        f.name = required(o, "name", QStringLiteral("folders"));
        f.workspaceId = keys.id(required(o, "space", QStringLiteral("folders")));
        // A parent may be listed after its child, because its id is computed from the key and
        // looked up only when a document path is built. An empty parentId marks a top-level
        // folder.
        if (!str(o, "parent").isEmpty())
            f.parentId = keys.id(str(o, "parent"));
        m_folders.push_back(f);
    }
    for (const QJsonValue &v : seed.value(QStringLiteral("documents")).toArray()) {
        const QJsonObject o = v.toObject();
        Document d;
        d.id = keys.id(required(o, "key", QStringLiteral("documents")));
        d.name = required(o, "name", QStringLiteral("documents"));
        d.contentType =
            o.value(QStringLiteral("contentType")).toString(QStringLiteral("application/octet-stream"));
        // The emptiness tests here and below keep an absent reference empty; hashing an empty key
        // would turn it into an id that matches no row.
        if (!str(o, "space").isEmpty())
            d.workspaceId = keys.id(str(o, "space"));
        if (!str(o, "folder").isEmpty())
            d.folderId = keys.id(str(o, "folder"));
        if (!str(o, "uploader").isEmpty())
            d.uploaderId = keys.id(str(o, "uploader"));
        // A "resource" wins over "content" when both are given. Resource bytes are taken raw,
        // while inline content has its {{key}} references expanded and is encoded as UTF-8.
        d.content = o.contains(QStringLiteral("resource")) ? resourceBytes(str(o, "resource"))
                                                           : keys.expand(str(o, "content")).toUtf8();
        if (o.contains(QStringLiteral("preview"))) {
            d.previewContent = resourceBytes(str(o, "preview"));
            d.previewContentType =
                o.value(QStringLiteral("previewContentType")).toString(QStringLiteral("image/png"));
        }
        // Counts bytes after encoding, not characters: "é" written inline counts for two.
        d.size = d.content.size();
        d.createdAt = timeText(now.addDays(-3));
        // Built from the file name upwards, each ancestor being put in front: "bail.pdf" in folder
        // "Baux" inside "Juridique", in space "Docs", gives "Docs/Juridique/Baux/bail.pdf".
        QStringList path{d.name};
        for (QString folderId = d.folderId; !folderId.isEmpty();) {
            const Folder *f = folder(folderId);
            // A folder that cannot be found stops the load, whether the document names it or a
            // folder above does. An unknown space, by contrast, only leaves its name out of the
            // path.
            if (!f)
                throw ApiFailure::invalid(QStringLiteral("seed: dossier inconnu pour %1").arg(d.name));
            path.prepend(f->name);
            folderId = f->parentId;
        }
        if (const DocumentSpace *s = documentSpace(d.workspaceId))
            path.prepend(s->name);
        d.path = path.join(QLatin1Char('/'));
        m_documents.emplace(d.id, d);
    }

    for (const QJsonValue &v : seed.value(QStringLiteral("channels")).toArray()) {
        const QJsonObject o = v.toObject();
        Channel c;
        c.id = keys.id(required(o, "key", QStringLiteral("channels")));
        c.channelType = o.value(QStringLiteral("type")).toString(QStringLiteral("public"));
        c.name = str(o, "name");
        c.description = keys.expand(str(o, "description"));
        c.topic = keys.expand(str(o, "topic"));
        // The fallback is an id rather than a key, and id() hands it back unchanged.
        c.creatorId = keys.id(o.value(QStringLiteral("creator")).toString(m_users.front().id));
        // The count is negated to go back in time; without "daysAgo" the channel is thirty days
        // old.
        c.createdAt = timeText(now.addDays(-o.value(QStringLiteral("daysAgo")).toInt(30)));
        c.metadata = keys.expand(o.value(QStringLiteral("metadata"))).toObject();
        // A member is either a bare key, which keeps the defaults of Member, or an object that may
        // also set role, favourite, notifications and an unread count.
        for (const QJsonValue &mv : o.value(QStringLiteral("members")).toArray()) {
            Member m;
            if (mv.isString()) {
                m.actorId = keys.id(mv.toString());
            } else {
                const QJsonObject mo = mv.toObject();
                m.actorId = keys.id(required(mo, "actor", QStringLiteral("members")));
                m.role = mo.value(QStringLiteral("role")).toString(QStringLiteral("member"));
                m.favorite = mo.value(QStringLiteral("favorite")).toBool();
                m.notificationPreference = mo.value(QStringLiteral("notificationPreference"))
                                               .toString(QStringLiteral("all_messages"));
                // Borrows the cursor field to carry the unread count, as "#3" for three, because
                // the messages are not loaded yet. The read cursor pass at the end of the channel
                // decodes and clears it.
                m.lastReadMessageId =
                    mo.value(QStringLiteral("unread")).toInt() > 0
                        ? QStringLiteral("#%1").arg(mo.value(QStringLiteral("unread")).toInt())
                        : QString();
            }
            // An empty type means the id belongs to neither a known user nor a known agent, which
            // is how a misspelt member key is caught.
            if (actorType(m.actorId).isEmpty())
                throw ApiFailure::invalid(QStringLiteral("seed: membre inconnu dans %1").arg(c.name));
            // The creator of a channel that is not direct becomes owner unless the seed gave
            // another role: "admin" is kept, while an explicit "member" is still raised to owner.
            if (m.actorId == c.creatorId && m.role == QLatin1String("member") && !c.isDirect())
                m.role = QStringLiteral("owner");
            m.joinedAt = c.createdAt;
            c.members.push_back(m);
        }
        // An unnamed direct conversation takes the names of all its members, joined as "Claire,
        // Paul". Other channels must bring their own name or the check below throws.
        if (c.isDirect() && c.name.isEmpty()) {
            QStringList names;
            for (const Member &m : c.members)
                names << actorName(m.actorId);
            c.name = names.join(QStringLiteral(", "));
        }
        if (c.name.isEmpty())
            throw ApiFailure::invalid(QStringLiteral("seed: canal sans nom"));

        const QJsonArray messages = o.value(QStringLiteral("messages")).toArray();
        for (qsizetype i = 0; i < messages.size(); ++i) {
            const QJsonObject mo = messages[i].toObject();
            Message m;
            // Only a message with a key keeps its id from one load to the next, and only such a
            // message can be named as a parent by its key.
            m.id = mo.contains(QStringLiteral("key")) ? keys.id(str(mo, "key")) : Workspace::newId();
            m.channelId = c.id;
            m.senderId = keys.id(required(mo, "sender", QStringLiteral("messages")));
            if (actorType(m.senderId).isEmpty())
                throw ApiFailure::invalid(QStringLiteral("seed: expéditeur inconnu dans %1").arg(c.name));
            m.content = keys.expand(str(mo, "content"));
            // Without a "type", the sender decides: an agent's message becomes "agent_response", a
            // person's "text".
            m.messageType = mo.value(QStringLiteral("type"))
                                .toString(isAgent(m.senderId) ? QStringLiteral("agent_response")
                                                              : QStringLiteral("text"));
            if (!str(mo, "parent").isEmpty())
                m.parentId = keys.id(str(mo, "parent"));
            // Spread over the past, oldest first, a few minutes apart unless the seed says when.
            const int minutesAgo =
                mo.value(QStringLiteral("minutesAgo")).toInt(int((messages.size() - i) * 7));
            // The index is added as milliseconds so that messages set to the same minute still get
            // distinct times in seed order.
            m.createdAt = timeText(now.addSecs(-60LL * minutesAgo).addMSecs(i));
            if (mo.value(QStringLiteral("edited")).toBool())
                m.editedAt = timeText(now.addSecs(-60LL * minutesAgo + 30));
            m.pinned = mo.value(QStringLiteral("pinned")).toBool();
            const QJsonObject reactions = mo.value(QStringLiteral("reactions")).toObject();
            // QJsonObject iterates in sorted key order, so reactions follow their keys and not the
            // order written in the seed.
            for (auto it = reactions.begin(); it != reactions.end(); ++it) {
                Reaction r{it.key(), {}};
                for (const QJsonValue &a : it.value().toArray())
                    r.actorIds << keys.id(a.toString());
                m.reactions.push_back(r);
            }
            for (const QJsonValue &a : mo.value(QStringLiteral("attachments")).toArray()) {
                const QString documentId = keys.id(a.toString());
                if (!document(documentId))
                    throw ApiFailure::invalid(
                        QStringLiteral("seed: pièce jointe inconnue %1").arg(a.toString()));
                // The attachment id is hashed from the document key and the message id together,
                // so one document attached to two messages gets two ids. It is stable across loads
                // only if the message has a key.
                m.attachments.push_back(
                    Attachment{keys.id(a.toString() + QStringLiteral(":") + m.id), documentId});
            }
            m.blocks = keys.expand(mo.value(QStringLiteral("blocks"))).toArray();
            m.metadata = keys.expand(mo.value(QStringLiteral("metadata"))).toObject();
            // Must come after the metadata assignment, which would otherwise wipe it. It also
            // replaces a "visibleTo" written inside the metadata.
            if (!str(mo, "visibleTo").isEmpty())
                m.metadata.insert(QStringLiteral("visibleTo"), keys.id(str(mo, "visibleTo")));
            // Runs on the expanded content, since the part in parentheses must already be an id:
            // "@[Claire](<uuid>)" names an actor and "+[Bail](<uuid>)" a document. A key left
            // unexpanded there does not match.
            static const QRegularExpression token(QStringLiteral("([@+])\\[[^\\]]+\\]\\(([0-9a-f-]+)\\)"));
            auto it = token.globalMatch(m.content);
            while (it.hasNext()) {
                const auto t = it.next();
                QStringList &ids =
                    t.captured(1) == QLatin1String("@") ? m.mentionedActorIds : m.mentionedDocumentIds;
                // Something mentioned twice is listed once, at the place of its first mention.
                if (!ids.contains(t.captured(2)))
                    ids << t.captured(2);
            }
            c.messages.push_back(m);
            // The index stores positions in c.messages, so the message is appended first and the
            // list must not be reordered afterwards.
            c.messageIndex.insert(m.id, int(c.messages.size() - 1));
        }
        // A second pass, so a reply may be written before its parent. Only direct replies are
        // counted: a reply to a reply adds to that reply's count, not to the top message's.
        for (Message &m : c.messages)
            if (!m.parentId.isEmpty()) {
                if (!c.messageIndex.contains(m.parentId))
                    throw ApiFailure::invalid(
                        QStringLiteral("seed: message parent inconnu dans %1").arg(c.name));
                ++c.messages[size_t(c.messageIndex.value(m.parentId))].threadRepliesCount;
            }
        // Read cursors: everything read, except the last N top-level messages for members marked
        // "unread": N.
        for (Member &m : c.members) {
            // Turns the "#N" marker back into a number; members without one start at 0, which
            // means everything is read.
            int leaveUnread =
                m.lastReadMessageId.startsWith(QLatin1Char('#')) ? m.lastReadMessageId.mid(1).toInt() : 0;
            // Cleared before the walk so the marker does not survive when no message qualifies;
            // the cursor then stays empty.
            m.lastReadMessageId.clear();
            // Walks from newest to oldest and stops at the first message that counts as read.
            // Replies and messages the member cannot see neither use up the count nor hold the
            // cursor.
            for (auto it = c.messages.rbegin(); it != c.messages.rend(); ++it) {
                if (!it->parentId.isEmpty() || !canSee(*it, m.actorId))
                    continue;
                // The member's own message ends the walk even if some count is left. With A from
                // another, B from the member and C from another, "unread": 2 skips C and puts the
                // cursor on B, leaving one unread.
                if (it->senderId != m.actorId && leaveUnread > 0) {
                    --leaveUnread;
                    continue;
                }
                m.lastReadMessageId = it->id;
                m.lastReadAt = it->createdAt;
                break;
            }
        }
        // Moved in only once messages, counts and cursors are complete. messageIndex holds
        // positions rather than pointers, so it stays valid after the move.
        m_channels.emplace(c.id, std::move(c));
    }

    for (const QJsonValue &v : seed.value(QStringLiteral("projects")).toArray()) {
        const QJsonObject o = v.toObject();
        Project p;
        p.id = keys.id(required(o, "key", QStringLiteral("projects")));
        p.channelId = keys.id(required(o, "channel", QStringLiteral("projects")));
        if (!channel(p.channelId))
            throw ApiFailure::invalid(QStringLiteral("seed: canal inconnu pour un projet"));
        p.label = required(o, "label", QStringLiteral("projects"));
        p.status = o.value(QStringLiteral("status")).toString(QStringLiteral("active"));
        p.createdAt = timeText(now.addDays(-o.value(QStringLiteral("daysAgo")).toInt(2)));
        // Presence decides, not the value: "completedDaysAgo": 0 marks the project as completed
        // now.
        if (o.contains(QStringLiteral("completedDaysAgo")))
            p.completedAt = timeText(now.addDays(-o.value(QStringLiteral("completedDaysAgo")).toInt()));
        int n = 0;
        for (const QJsonValue &tv : o.value(QStringLiteral("tickets")).toArray()) {
            const QJsonObject t = tv.toObject();
            Ticket ticket;
            // Derived from the project id and the position, as in "<project id>:ticket:0", so ids
            // are stable across loads but shift when tickets are reordered. Subtasks follow the
            // same scheme below the ticket id.
            ticket.id = keys.id(p.id + QStringLiteral(":ticket:") + QString::number(n++));
            ticket.title = required(t, "title", QStringLiteral("tickets"));
            ticket.status = t.value(QStringLiteral("status")).toString(QStringLiteral("open"));
            ticket.assigneeType = t.value(QStringLiteral("assigneeType")).toString(QStringLiteral("agent"));
            int s = 0;
            for (const QJsonValue &sv : t.value(QStringLiteral("subtasks")).toArray()) {
                QJsonObject sub = sv.toObject();
                // Replaces any id the seed wrote for the subtask, whereas the status is filled in
                // only when absent.
                sub.insert(QStringLiteral("id"),
                           keys.id(ticket.id + QStringLiteral(":") + QString::number(s++)));
                if (!sub.contains(QStringLiteral("status")))
                    sub.insert(QStringLiteral("status"), QStringLiteral("open"));
                ticket.subtasks.append(sub);
            }
            p.tickets.push_back(ticket);
        }
        m_projects.push_back(p);
    }

    for (const QJsonValue &v : seed.value(QStringLiteral("missions")).toArray()) {
        const QJsonObject o = v.toObject();
        Mission m;
        m.id = keys.id(required(o, "key", QStringLiteral("missions")));
        m.channelId = keys.id(required(o, "channel", QStringLiteral("missions")));
        m.agentId = keys.id(required(o, "agent", QStringLiteral("missions")));
        // Kept as a pointer to the stored channel because the mission summary is written into its
        // metadata below.
        Channel *c = channel(m.channelId);
        if (!c || !agent(m.agentId))
            throw ApiFailure::invalid(QStringLiteral("seed: mission sans canal ou sans agent"));
        m.status = o.value(QStringLiteral("status")).toString(QStringLiteral("running"));
        m.siteUrl = str(o, "siteUrl");
        for (const QJsonValue &e : keys.expand(o.value(QStringLiteral("events"))).toArray()) {
            QJsonObject event = e.toObject();
            // Numbers the events in seed order, over any "seq" they bring, and leaves nextSeq one
            // past the last for whatever is appended later.
            event.insert(QStringLiteral("seq"), m.nextSeq++);
            m.events.append(event);
        }
        for (const QJsonValue &d : o.value(QStringLiteral("deliverables")).toArray()) {
            const QString documentId = keys.id(d.toString());
            if (!document(documentId))
                throw ApiFailure::invalid(QStringLiteral("seed: livrable inconnu %1").arg(d.toString()));
            m.deliverableIds << documentId;
        }
        // The channel's copy of the mission facts, taken from the values just read. It replaces a
        // "mission" entry given in the channel's own metadata, and "site_url" is present only when
        // there is one.
        QJsonObject info{{QStringLiteral("mission_id"), m.id},
                         {QStringLiteral("agent_name"), actorName(m.agentId)},
                         {QStringLiteral("synapse_status"), m.status}};
        if (!m.siteUrl.isEmpty())
            info.insert(QStringLiteral("site_url"), m.siteUrl);
        c->metadata.insert(QStringLiteral("mission"), info);
        m_missions.emplace(m.id, m);
    }

    for (const QJsonValue &v : seed.value(QStringLiteral("activity")).toArray()) {
        const QJsonObject o = v.toObject();
        ActivityItem item;
        // Activity rows have no key, so their ids are new on each load.
        item.id = Workspace::newId();
        item.userId = keys.id(required(o, "user", QStringLiteral("activity")));
        item.kind = o.value(QStringLiteral("kind")).toString(QStringLiteral("mention"));
        item.actorName = actorName(keys.id(str(o, "actor")));
        item.channelId = keys.id(required(o, "channel", QStringLiteral("activity")));
        // An unknown channel does not stop the load here; the item just has an empty channel name.
        const Channel *c = channel(item.channelId);
        item.channelName = c ? c->name : QString();
        item.preview = keys.expand(str(o, "preview"));
        item.emoji = str(o, "emoji");
        item.createdAt = timeText(now.addSecs(-60LL * o.value(QStringLiteral("minutesAgo")).toInt(30)));
        m_activity.push_back(item);
    }
}

} // namespace devserver
