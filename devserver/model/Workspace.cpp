#include "model/Workspace.h"

#include "EventHub.h"
#include "model/WireJson.h"

#include <QUuid>

#include <algorithm>

namespace devserver {

Workspace::Workspace(QObject *parent) : QObject(parent), m_now([] { return QDateTime::currentDateTimeUtc(); })
{}

Workspace::~Workspace() = default;

QString Workspace::nowText() const
{
    return m_now().toUTC().toString(Qt::ISODateWithMs);
}

QString Workspace::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString Workspace::fileUrl(const Document &document, bool preview) const
{
    return m_fileUrl ? m_fileUrl(document, preview) : QString();
}

void Workspace::clear()
{
    m_users.clear();
    m_agents.clear();
    m_channels.clear();
    m_spaces.clear();
    m_folders.clear();
    m_documents.clear();
    m_projects.clear();
    m_missions.clear();
    m_activity.clear();
}

// --- lookups ---

const User *Workspace::user(const QString &id) const
{
    for (const User &u : m_users)
        if (u.id == id)
            return &u;
    return nullptr;
}

User *Workspace::user(const QString &id)
{
    return const_cast<User *>(static_cast<const Workspace *>(this)->user(id));
}

const User *Workspace::userByEmail(const QString &email) const
{
    for (const User &u : m_users)
        if (u.email.compare(email, Qt::CaseInsensitive) == 0)
            return &u;
    return nullptr;
}

const Agent *Workspace::agent(const QString &id) const
{
    for (const Agent &a : m_agents)
        if (a.id == id)
            return &a;
    return nullptr;
}

QString Workspace::actorName(const QString &actorId) const
{
    if (const User *u = user(actorId))
        return u->displayName.isEmpty() ? u->email : u->displayName;
    if (const Agent *a = agent(actorId))
        return a->displayName;
    return {};
}

QString Workspace::actorType(const QString &actorId) const
{
    if (user(actorId))
        return QString::fromLatin1(kUserType);
    if (agent(actorId))
        return QString::fromLatin1(kAgentType);
    return {};
}

const Channel *Workspace::channel(const QString &id) const
{
    const auto it = m_channels.find(id);
    return it == m_channels.end() ? nullptr : &it->second;
}

Channel *Workspace::channel(const QString &id)
{
    const auto it = m_channels.find(id);
    return it == m_channels.end() ? nullptr : &it->second;
}

const Message *Workspace::message(const QString &channelId, const QString &messageId) const
{
    const Channel *c = channel(channelId);
    if (!c)
        return nullptr;
    const auto it = c->messageIndex.constFind(messageId);
    return it == c->messageIndex.constEnd() ? nullptr : &c->messages[size_t(*it)];
}

const Document *Workspace::document(const QString &id) const
{
    const auto it = m_documents.find(id);
    return it == m_documents.end() ? nullptr : &it->second;
}

Document *Workspace::document(const QString &id)
{
    const auto it = m_documents.find(id);
    return it == m_documents.end() ? nullptr : &it->second;
}

const Project *Workspace::project(const QString &id) const
{
    for (const Project &p : m_projects)
        if (p.id == id)
            return &p;
    return nullptr;
}

Project *Workspace::mutableProject(const QString &id)
{
    return const_cast<Project *>(project(id));
}

const Mission *Workspace::mission(const QString &id) const
{
    const auto it = m_missions.find(id);
    return it == m_missions.end() ? nullptr : &it->second;
}

Mission *Workspace::mission(const QString &id)
{
    const auto it = m_missions.find(id);
    return it == m_missions.end() ? nullptr : &it->second;
}

const Mission *Workspace::missionForChannel(const QString &channelId) const
{
    for (const auto &[id, m] : m_missions)
        if (m.channelId == channelId)
            return &m;
    return nullptr;
}

const Folder *Workspace::folder(const QString &id) const
{
    for (const Folder &f : m_folders)
        if (f.id == id)
            return &f;
    return nullptr;
}

const DocumentSpace *Workspace::documentSpace(const QString &id) const
{
    for (const DocumentSpace &s : m_spaces)
        if (s.id == id)
            return &s;
    return nullptr;
}

// --- access rules ---

bool Workspace::canRead(const Channel &c, const QString &userId) const
{
    if (c.member(userId))
        return true;
    return c.channelType == QLatin1String("public");
}

bool Workspace::isAdmin(const Channel &c, const QString &userId) const
{
    const Member *m = c.member(userId);
    return m && (m->role == QLatin1String("owner") || m->role == QLatin1String("admin"));
}

bool Workspace::canSee(const Message &m, const QString &userId) const
{
    const QString only = m.visibleTo();
    return only.isEmpty() || only == userId;
}

const Channel &Workspace::readableChannel(const QString &channelId, const QString &userId) const
{
    const Channel *c = channel(channelId);
    if (!c || !canRead(*c, userId))
        throw ApiFailure::notFound(QStringLiteral("Canal"));
    return *c;
}

const Channel &Workspace::writableChannel(const QString &channelId, const QString &userId) const
{
    const Channel &c = readableChannel(channelId, userId);
    if (c.archived)
        throw ApiFailure::invalid(QStringLiteral("Ce canal est archivé"));
    if (!c.member(userId))
        throw ApiFailure::forbidden(QStringLiteral("Vous n'êtes pas membre de ce canal"));
    return c;
}

// --- viewer-dependent reads ---

UnreadState Workspace::unread(const Channel &c, const QString &userId) const
{
    UnreadState state;
    const Member *m = c.member(userId);
    if (!m)
        return state;
    if (m->cachedUnread >= 0)
        return UnreadState{m->cachedUnread, m->cachedMentions};
    size_t from = 0;
    const auto it = c.messageIndex.constFind(m->lastReadMessageId);
    if (it != c.messageIndex.constEnd())
        from = size_t(*it) + 1;
    for (size_t i = from; i < c.messages.size(); ++i) {
        const Message &msg = c.messages[i];
        if (!msg.parentId.isEmpty() || !msg.deletedAt.isEmpty() || msg.senderId == userId ||
            !canSee(msg, userId))
            continue;
        if (!m->lastReadAt.isEmpty() && msg.createdAt <= m->lastReadAt)
            continue;
        ++state.count;
        if (msg.mentionedActorIds.contains(userId))
            ++state.mentions;
    }
    m->cachedUnread = state.count;
    m->cachedMentions = state.mentions;
    return state;
}

std::vector<const Message *> Workspace::page(const Channel &c, const QString &userId, const QString &before,
                                             int limit, const QString &parentId, bool *hasMore) const
{
    qsizetype end = qsizetype(c.messages.size());
    if (!before.isEmpty()) {
        const auto it = c.messageIndex.constFind(before);
        if (it == c.messageIndex.constEnd())
            throw ApiFailure::notFound(QStringLiteral("Message"));
        end = *it;
    }
    std::vector<const Message *> out;
    *hasMore = false;
    for (qsizetype i = end - 1; i >= 0; --i) {
        const Message &m = c.messages[size_t(i)];
        if (m.parentId != parentId || !canSee(m, userId))
            continue;
        if (int(out.size()) == limit) {
            *hasMore = true;
            break;
        }
        out.push_back(&m);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

const Message *Workspace::lastTopLevelMessage(const Channel &c, const QString &userId) const
{
    for (auto it = c.messages.rbegin(); it != c.messages.rend(); ++it)
        if (it->parentId.isEmpty() && canSee(*it, userId))
            return &*it;
    return nullptr;
}

QString Workspace::otherMember(const Channel &c, const QString &viewerId) const
{
    for (const Member &m : c.members)
        if (m.actorId != viewerId)
            return m.actorId;
    return {};
}

QString Workspace::directName(const Channel &c, const QString &viewerId) const
{
    QStringList names;
    for (const Member &m : c.members)
        if (m.actorId != viewerId)
            names << actorName(m.actorId);
    return names.isEmpty() ? c.name : names.join(QStringLiteral(", "));
}

// --- events ---

void Workspace::publishChannel(const QString &channelId, const QJsonObject &event)
{
    if (m_hub)
        m_hub->publishToChannel(channelId, event);
}

void Workspace::publishUser(const QString &userId, const QJsonObject &event)
{
    if (m_hub && user(userId))
        m_hub->publishToUser(userId, event);
}

void Workspace::publishChannelAdded(const Channel &c, const QString &userId)
{
    const UnreadState state = unread(c, userId);
    publishUser(userId, QJsonObject{{QStringLiteral("type"), QStringLiteral("channel_added")},
                                    {QStringLiteral("channel"), wire::channel(*this, c, userId)},
                                    {QStringLiteral("unreadCount"), state.count}});
}

} // namespace devserver
