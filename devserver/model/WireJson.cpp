#include "model/WireJson.h"

#include "model/Workspace.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace devserver::wire {

namespace {

void insertIfSet(QJsonObject &object, const QString &key, const QString &value)
{
    if (!value.isEmpty())
        object.insert(key, value);
}

const QRegularExpression &tokenPattern()
{
    static const QRegularExpression re(QStringLiteral("([@#+])\\[([^\\]]+)\\]\\(([0-9a-f-]+)\\)"));
    return re;
}

} // namespace

QJsonObject channel(const Workspace &ws, const Channel &c, const QString &viewerId)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), c.id);
    o.insert(QStringLiteral("name"), c.isDirect() ? ws.directName(c, viewerId) : c.name);
    o.insert(QStringLiteral("channelType"), c.channelType);
    insertIfSet(o, QStringLiteral("description"), c.description);
    insertIfSet(o, QStringLiteral("topic"), c.topic);
    o.insert(QStringLiteral("createdAt"), c.createdAt);
    insertIfSet(o, QStringLiteral("creatorName"), ws.actorName(c.creatorId));
    o.insert(QStringLiteral("membershipsCount"), int(c.members.size()));
    if (c.archived)
        o.insert(QStringLiteral("archived"), true);
    if (const Member *m = c.member(viewerId)) {
        o.insert(QStringLiteral("memberRole"), m->role);
        o.insert(QStringLiteral("isFavorite"), m->favorite);
        o.insert(QStringLiteral("notificationPreference"), m->notificationPreference);
    }
    if (c.isDirect()) {
        const QString other = ws.otherMember(c, viewerId);
        if (!other.isEmpty()) {
            o.insert(QStringLiteral("otherMemberId"), other);
            o.insert(QStringLiteral("otherMemberType"), ws.actorType(other));
        }
    }
    if (const Message *last = ws.lastTopLevelMessage(c, viewerId)) {
        o.insert(QStringLiteral("lastMessageAt"), last->createdAt);
        o.insert(QStringLiteral("lastMessagePreview"), previewText(last->content));
        o.insert(QStringLiteral("lastMessageSenderName"), ws.actorName(last->senderId));
    }
    if (!c.metadata.isEmpty())
        o.insert(QStringLiteral("metadata"), c.metadata);
    return o;
}

QJsonObject message(const Workspace &ws, const Message &m)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), m.id);
    o.insert(QStringLiteral("channelId"), m.channelId);
    o.insert(QStringLiteral("senderId"), m.senderId);
    o.insert(QStringLiteral("senderName"), ws.actorName(m.senderId));
    o.insert(QStringLiteral("senderType"), ws.actorType(m.senderId));
    o.insert(QStringLiteral("content"), m.content);
    o.insert(QStringLiteral("messageType"), m.messageType);
    insertIfSet(o, QStringLiteral("parentId"), m.parentId);
    o.insert(QStringLiteral("threadRepliesCount"), m.threadRepliesCount);
    o.insert(QStringLiteral("createdAt"), m.createdAt);
    insertIfSet(o, QStringLiteral("editedAt"), m.editedAt);
    insertIfSet(o, QStringLiteral("deletedAt"), m.deletedAt);
    o.insert(QStringLiteral("pinned"), m.pinned);
    QJsonArray reactions;
    for (const Reaction &r : m.reactions) {
        if (r.actorIds.isEmpty())
            continue;
        reactions.append(QJsonObject{{QStringLiteral("emoji"), r.emoji},
                                     {QStringLiteral("count"), int(r.actorIds.size())},
                                     {QStringLiteral("actorIds"), QJsonArray::fromStringList(r.actorIds)}});
    }
    o.insert(QStringLiteral("reactions"), reactions);
    QJsonArray attachments;
    for (const Attachment &a : m.attachments)
        attachments.append(attachment(ws, a));
    o.insert(QStringLiteral("attachments"), attachments);
    o.insert(QStringLiteral("mentionedActorIds"), QJsonArray::fromStringList(m.mentionedActorIds));
    o.insert(QStringLiteral("mentionedDocumentIds"), QJsonArray::fromStringList(m.mentionedDocumentIds));
    if (!m.blocks.isEmpty())
        o.insert(QStringLiteral("blocks"), m.blocks);
    if (!m.metadata.isEmpty())
        o.insert(QStringLiteral("metadata"), m.metadata);
    insertIfSet(o, QStringLiteral("clientId"), m.clientId);
    return o;
}

QJsonArray messages(const Workspace &ws, const std::vector<const Message *> &list)
{
    QJsonArray out;
    for (const Message *m : list)
        out.append(message(ws, *m));
    return out;
}

QByteArray messagesText(const Workspace &ws, const std::vector<const Message *> &list)
{
    QByteArray out;
    out.reserve(qsizetype(list.size()) * 700 + 2);
    out += '[';
    for (size_t i = 0; i < list.size(); ++i) {
        const Message &m = *list[i];
        if (m.wireCache.isEmpty())
            m.wireCache = QJsonDocument(message(ws, m)).toJson(QJsonDocument::Compact);
        if (i > 0)
            out += ',';
        out += m.wireCache;
    }
    out += ']';
    return out;
}

QJsonObject member(const Workspace &ws, const Member &m)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), m.actorId);
    o.insert(QStringLiteral("name"), ws.actorName(m.actorId));
    o.insert(QStringLiteral("type"), ws.actorType(m.actorId));
    o.insert(QStringLiteral("role"), m.role);
    if (const User *u = ws.user(m.actorId))
        o.insert(QStringLiteral("online"), u->presence == QLatin1String("online"));
    else
        o.insert(QStringLiteral("online"), true); // agents are always reachable
    return o;
}

QJsonObject actor(const Workspace &ws, const QString &actorId)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), actorId);
    o.insert(QStringLiteral("displayName"), ws.actorName(actorId));
    o.insert(QStringLiteral("name"), ws.actorName(actorId));
    o.insert(QStringLiteral("type"), ws.actorType(actorId));
    QString avatar;
    if (const User *u = ws.user(actorId))
        avatar = u->avatarUrl;
    else if (const Agent *a = ws.agent(actorId))
        avatar = a->avatarUrl;
    insertIfSet(o, QStringLiteral("avatarUrl"), avatar);
    return o;
}

QJsonObject agentProfile(const Agent &a)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), a.id);
    o.insert(QStringLiteral("displayName"), a.displayName);
    insertIfSet(o, QStringLiteral("model"), a.model);
    insertIfSet(o, QStringLiteral("description"), a.description);
    o.insert(QStringLiteral("tools"), a.tools);
    insertIfSet(o, QStringLiteral("avatarUrl"), a.avatarUrl);
    o.insert(QStringLiteral("type"), QString::fromLatin1(kAgentType));
    return o;
}

QJsonObject userProfile(const User &u)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), u.id);
    o.insert(QStringLiteral("email"), u.email);
    insertIfSet(o, QStringLiteral("firstName"), u.firstName);
    insertIfSet(o, QStringLiteral("lastName"), u.lastName);
    insertIfSet(o, QStringLiteral("displayName"), u.displayName);
    insertIfSet(o, QStringLiteral("avatarUrl"), u.avatarUrl);
    return o;
}

QJsonObject attachment(const Workspace &ws, const Attachment &a)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), a.id);
    o.insert(QStringLiteral("attachableId"), a.documentId);
    const Document *d = ws.document(a.documentId);
    if (!d) {
        o.insert(QStringLiteral("url"), QString());
        return o;
    }
    o.insert(QStringLiteral("name"), d->name);
    o.insert(QStringLiteral("url"), ws.fileUrl(*d, false));
    const QString preview = ws.fileUrl(*d, true);
    insertIfSet(o, QStringLiteral("previewUrl"), preview);
    insertIfSet(o, QStringLiteral("contentType"), d->contentType);
    o.insert(QStringLiteral("size"), d->size);
    return o;
}

QJsonObject documentRef(const Document &d)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), d.id);
    o.insert(QStringLiteral("name"), d.name);
    insertIfSet(o, QStringLiteral("path"), d.path);
    insertIfSet(o, QStringLiteral("contentType"), d.contentType);
    o.insert(QStringLiteral("size"), d.size);
    return o;
}

QJsonObject deliverable(const Document &d)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), d.id);
    o.insert(QStringLiteral("name"), d.name);
    insertIfSet(o, QStringLiteral("path"), d.path);
    o.insert(QStringLiteral("content_type"), d.contentType);
    o.insert(QStringLiteral("byte_size"), d.size);
    return o;
}

QJsonObject ticket(const Ticket &t)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), t.id);
    o.insert(QStringLiteral("title"), t.title);
    o.insert(QStringLiteral("status"), t.status);
    o.insert(QStringLiteral("assigneeType"), t.assigneeType);
    if (!t.subtasks.isEmpty())
        o.insert(QStringLiteral("subtasks"), t.subtasks);
    return o;
}

QJsonArray tickets(const Project &p)
{
    QJsonArray out;
    for (const Ticket &t : p.tickets)
        out.append(ticket(t));
    return out;
}

QJsonObject project(const Project &p)
{
    int done = 0;
    for (const Ticket &t : p.tickets)
        if (t.status == QLatin1String("done"))
            ++done;
    QJsonObject o;
    o.insert(QStringLiteral("id"), p.id);
    o.insert(QStringLiteral("label"), p.label);
    o.insert(QStringLiteral("status"), p.status);
    o.insert(QStringLiteral("progress"),
             QJsonObject{{QStringLiteral("done"), done}, {QStringLiteral("total"), int(p.tickets.size())}});
    insertIfSet(o, QStringLiteral("createdAt"), p.createdAt);
    insertIfSet(o, QStringLiteral("completedAt"), p.completedAt);
    return o;
}

QJsonObject activityItem(const ActivityItem &i)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), i.id);
    o.insert(QStringLiteral("kind"), i.kind);
    insertIfSet(o, QStringLiteral("actorName"), i.actorName);
    o.insert(QStringLiteral("channelId"), i.channelId);
    o.insert(QStringLiteral("channelName"), i.channelName);
    insertIfSet(o, QStringLiteral("preview"), i.preview);
    insertIfSet(o, QStringLiteral("emoji"), i.emoji);
    o.insert(QStringLiteral("createdAt"), i.createdAt);
    return o;
}

QString previewText(const QString &content)
{
    QString text = content;
    text.replace(tokenPattern(), QStringLiteral("\\2"));
    static const QRegularExpression marks(QStringLiteral("[*_~`#>]"));
    text.remove(marks);
    text = text.simplified();
    if (text.size() > 80)
        text = text.left(79) + QChar(0x2026);
    return text;
}

QStringList mentionIds(const QString &content, QChar trigger)
{
    QStringList out;
    auto it = tokenPattern().globalMatch(content);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(1).at(0) == trigger && !out.contains(m.captured(3)))
            out << m.captured(3);
    }
    return out;
}

} // namespace devserver::wire
