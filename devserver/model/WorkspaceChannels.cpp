// Channels and membership of the Workspace.

#include "model/Workspace.h"

#include "EventHub.h"
#include "model/WireJson.h"

#include <algorithm>

namespace devserver {

namespace {

const QString kName = QStringLiteral("name");

QString validChannelName(const QJsonValue &value)
{
    if (!value.isString())
        throw ApiFailure::invalid(QStringLiteral("Le nom du canal est requis"));
    const QString name = value.toString().trimmed();
    if (name.isEmpty())
        throw ApiFailure::invalid(QStringLiteral("Le nom du canal est requis"));
    if (name.size() > 80)
        throw ApiFailure::invalid(QStringLiteral("Le nom du canal dépasse 80 caractères"));
    return name;
}

} // namespace

// --- channels ---

const Channel &Workspace::createChannel(const QString &creatorId, const QString &rawName,
                                        const QString &description, const QString &channelType,
                                        const QStringList &memberIds)
{
    const QString name = validChannelName(rawName);
    if (channelType != QLatin1String("public") && channelType != QLatin1String("private"))
        throw ApiFailure::invalid(QStringLiteral("channel_type doit valoir \"public\" ou \"private\""));
    for (const auto &[id, c] : m_channels)
        if (!c.isDirect() && !c.archived && c.name.compare(name, Qt::CaseInsensitive) == 0)
            throw ApiFailure::invalid(QStringLiteral("Un canal porte déjà ce nom"));
    for (const QString &id : memberIds)
        if (actorType(id).isEmpty())
            throw ApiFailure::invalid(QStringLiteral("Membre inconnu : %1").arg(id));
    Channel c;
    c.id = newId();
    c.name = name;
    c.channelType = channelType;
    c.description = description.trimmed();
    c.createdAt = nowText();
    c.creatorId = creatorId;
    Member owner;
    owner.actorId = creatorId;
    owner.role = QStringLiteral("owner");
    owner.joinedAt = c.createdAt;
    c.members.push_back(owner);
    for (const QString &id : memberIds) {
        if (c.member(id))
            continue;
        Member m;
        m.actorId = id;
        m.joinedAt = c.createdAt;
        c.members.push_back(m);
    }
    const QString id = c.id;
    const Channel &stored = m_channels.emplace(id, std::move(c)).first->second;
    for (const Member &m : stored.members)
        publishChannelAdded(stored, m.actorId);
    return stored;
}

const Channel &Workspace::createProjectChannel(const QString &creatorId, const QString &rawName,
                                               const QString &description, const QString &agentId)
{
    const QString name = validChannelName(rawName);
    if (!agent(agentId))
        throw ApiFailure::invalid(QStringLiteral("agent_id ne désigne aucun agent"));
    Channel c;
    c.id = newId();
    c.name = name;
    c.channelType = QStringLiteral("project");
    c.description = description.trimmed();
    c.createdAt = nowText();
    c.creatorId = creatorId;
    c.members.push_back(Member{
        creatorId, QStringLiteral("owner"), false, QStringLiteral("all_messages"), {}, {}, c.createdAt});
    c.members.push_back(Member{
        agentId, QStringLiteral("member"), false, QStringLiteral("all_messages"), {}, {}, c.createdAt});
    const QString id = c.id;
    m_channels.emplace(id, std::move(c));

    // The agent answers a new project channel with a proposal waiting for approval.
    Project p;
    p.id = newId();
    p.channelId = id;
    p.label = name;
    p.status = QStringLiteral("pending_approval");
    p.createdAt = nowText();
    const QStringList steps{QStringLiteral("Cadrer le besoin"), QStringLiteral("Réaliser"),
                            QStringLiteral("Relire et livrer")};
    for (const QString &title : steps)
        p.tickets.push_back(Ticket{newId(), title, QStringLiteral("open"), QStringLiteral("agent"), {}});
    m_projects.push_back(p);

    const Channel &stored = m_channels.at(id);
    for (const Member &m : stored.members)
        publishChannelAdded(stored, m.actorId);
    PostOptions proposal;
    proposal.messageType = QStringLiteral("agent_response");
    postMessage(
        id, agentId,
        QStringLiteral("Voici ma proposition pour **%1** : %2 étapes. Approuvez-la pour que je commence.")
            .arg(name)
            .arg(steps.size()),
        proposal);
    publishActivity(m_projects.back());
    return stored;
}

void Workspace::updateChannel(const QString &userId, const QString &channelId, const QJsonObject &fields)
{
    const Channel &readable = writableChannel(channelId, userId);
    if (!isAdmin(readable, userId))
        throw ApiFailure::forbidden(QStringLiteral("Seuls les administrateurs du canal peuvent le modifier"));
    if (readable.isDirect())
        throw ApiFailure::invalid(QStringLiteral("Une conversation directe ne se renomme pas"));
    static const QStringList allowed{kName, QStringLiteral("topic"), QStringLiteral("description")};
    QJsonObject changed;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (!allowed.contains(it.key()))
            throw ApiFailure::invalid(QStringLiteral("Champ non modifiable : %1").arg(it.key()));
        if (!it.value().isString())
            throw ApiFailure::invalid(QStringLiteral("%1 doit être un texte").arg(it.key()));
        if (it.key() == kName) {
            const QString name = validChannelName(it.value());
            for (const auto &[id, c] : m_channels)
                if (id != channelId && !c.isDirect() && !c.archived &&
                    c.name.compare(name, Qt::CaseInsensitive) == 0)
                    throw ApiFailure::invalid(QStringLiteral("Un canal porte déjà ce nom"));
            changed.insert(kName, name);
        } else {
            if (it.value().toString().size() > 2000)
                throw ApiFailure::invalid(QStringLiteral("%1 est trop long").arg(it.key()));
            changed.insert(it.key(), it.value().toString());
        }
    }
    if (changed.isEmpty())
        throw ApiFailure::invalid(QStringLiteral("Aucun champ à modifier (name, topic ou description)"));
    Channel &c = *channel(channelId);
    if (changed.contains(kName))
        c.name = changed.value(kName).toString();
    if (changed.contains(QStringLiteral("topic")))
        c.topic = changed.value(QStringLiteral("topic")).toString();
    if (changed.contains(QStringLiteral("description")))
        c.description = changed.value(QStringLiteral("description")).toString();
    const QJsonObject event{{QStringLiteral("type"), QStringLiteral("channel_updated")},
                            {QStringLiteral("channelId"), channelId},
                            {QStringLiteral("channel"), changed}};
    for (const Member &m : c.members)
        publishUser(m.actorId, event);
    publishChannel(channelId, event);
}

void Workspace::archiveChannel(const QString &userId, const QString &channelId)
{
    const Channel &readable = writableChannel(channelId, userId);
    if (!isAdmin(readable, userId) || readable.isDirect())
        throw ApiFailure::forbidden(QStringLiteral("Seuls les administrateurs du canal peuvent l'archiver"));
    Channel &c = *channel(channelId);
    c.archived = true;
    const QJsonObject event{{QStringLiteral("type"), QStringLiteral("channel_archived")},
                            {QStringLiteral("channelId"), channelId}};
    for (const Member &m : c.members)
        publishUser(m.actorId, event);
}

void Workspace::destroyChannel(const QString &userId, const QString &channelId)
{
    const Channel &c = readableChannel(channelId, userId);
    if (!isAdmin(c, userId) || c.isDirect())
        throw ApiFailure::forbidden(
            QStringLiteral("Seuls les administrateurs du canal peuvent le supprimer"));
    const std::vector<Member> members = c.members;
    m_channels.erase(channelId);
    std::erase_if(m_projects, [&](const Project &p) { return p.channelId == channelId; });
    std::erase_if(m_missions, [&](const auto &entry) { return entry.second.channelId == channelId; });
    const QJsonObject event{{QStringLiteral("type"), QStringLiteral("channel_removed")},
                            {QStringLiteral("channelId"), channelId}};
    for (const Member &m : members)
        publishUser(m.actorId, event);
}

void Workspace::leaveChannel(const QString &userId, const QString &channelId)
{
    const Channel &readable = readableChannel(channelId, userId);
    if (!readable.member(userId))
        throw ApiFailure::invalid(QStringLiteral("Vous n'êtes pas membre de ce canal"));
    if (readable.isDirect())
        throw ApiFailure::invalid(QStringLiteral("On ne quitte pas une conversation directe"));
    Channel &c = *channel(channelId);
    std::erase_if(c.members, [&](const Member &m) { return m.actorId == userId; });
    publishUser(userId, QJsonObject{{QStringLiteral("type"), QStringLiteral("channel_removed")},
                                    {QStringLiteral("channelId"), channelId}});
    publishChannel(channelId, QJsonObject{{QStringLiteral("type"), QStringLiteral("member_left")},
                                          {QStringLiteral("channelId"), channelId},
                                          {QStringLiteral("memberId"), userId}});
}

const Member &Workspace::addMember(const QString &userId, const QString &channelId, const QString &memberId)
{
    // Anyone may join a public channel by adding themselves; everything else needs a member.
    const Channel &visible = readableChannel(channelId, userId);
    const bool selfJoin = memberId == userId && !visible.member(userId) &&
                          visible.channelType == QLatin1String("public") && !visible.archived;
    const Channel &readable = selfJoin ? visible : writableChannel(channelId, userId);
    if (readable.isDirect())
        throw ApiFailure::invalid(QStringLiteral("On n'ajoute personne à une conversation directe"));
    if (readable.channelType != QLatin1String("public") && !isAdmin(readable, userId))
        throw ApiFailure::forbidden(
            QStringLiteral("Seuls les administrateurs du canal peuvent ajouter des membres"));
    if (actorType(memberId).isEmpty())
        throw ApiFailure::notFound(QStringLiteral("Membre"));
    if (readable.member(memberId))
        throw ApiFailure::invalid(QStringLiteral("Déjà membre de ce canal"));
    Channel &c = *channel(channelId);
    Member m;
    m.actorId = memberId;
    m.joinedAt = nowText();
    // A newcomer starts with the history read.
    if (const Message *last = lastTopLevelMessage(c, memberId)) {
        m.lastReadMessageId = last->id;
        m.lastReadAt = last->createdAt;
    }
    c.members.push_back(m);
    publishChannel(channelId, QJsonObject{{QStringLiteral("type"), QStringLiteral("member_joined")},
                                          {QStringLiteral("channelId"), channelId},
                                          {QStringLiteral("member"), wire::member(*this, c.members.back())}});
    publishChannelAdded(c, memberId);
    return c.members.back();
}

void Workspace::removeMember(const QString &userId, const QString &channelId, const QString &memberId)
{
    const Channel &readable = writableChannel(channelId, userId);
    if (memberId == userId) {
        leaveChannel(userId, channelId);
        return;
    }
    if (!isAdmin(readable, userId))
        throw ApiFailure::forbidden(
            QStringLiteral("Seuls les administrateurs du canal peuvent retirer des membres"));
    const Member *target = readable.member(memberId);
    if (!target)
        throw ApiFailure::notFound(QStringLiteral("Membre"));
    if (target->role == QLatin1String("owner"))
        throw ApiFailure::forbidden(QStringLiteral("Le propriétaire du canal ne peut pas être retiré"));
    Channel &c = *channel(channelId);
    std::erase_if(c.members, [&](const Member &m) { return m.actorId == memberId; });
    publishUser(memberId, QJsonObject{{QStringLiteral("type"), QStringLiteral("channel_removed")},
                                      {QStringLiteral("channelId"), channelId}});
    publishChannel(channelId, QJsonObject{{QStringLiteral("type"), QStringLiteral("member_left")},
                                          {QStringLiteral("channelId"), channelId},
                                          {QStringLiteral("memberId"), memberId}});
}

QString Workspace::setNotificationPreference(const QString &userId, const QString &channelId,
                                             const QString &preference)
{
    static const QStringList values{QStringLiteral("all_messages"), QStringLiteral("mentions_only"),
                                    QStringLiteral("muted")};
    readableChannel(channelId, userId);
    Member *m = channel(channelId)->member(userId);
    if (!m)
        throw ApiFailure::forbidden(QStringLiteral("Vous n'êtes pas membre de ce canal"));
    if (!values.contains(preference))
        throw ApiFailure::invalid(
            QStringLiteral("notification_preference doit valoir all_messages, mentions_only ou muted"));
    m->notificationPreference = preference;
    publishUser(userId, QJsonObject{{QStringLiteral("type"), QStringLiteral("channel_updated")},
                                    {QStringLiteral("channelId"), channelId},
                                    {QStringLiteral("channel"),
                                     QJsonObject{{QStringLiteral("notificationPreference"), preference}}}});
    return preference;
}

bool Workspace::toggleFavorite(const QString &userId, const QString &channelId)
{
    readableChannel(channelId, userId);
    Member *m = channel(channelId)->member(userId);
    if (!m)
        throw ApiFailure::forbidden(QStringLiteral("Vous n'êtes pas membre de ce canal"));
    m->favorite = !m->favorite;
    publishUser(userId, QJsonObject{{QStringLiteral("type"), QStringLiteral("channel_updated")},
                                    {QStringLiteral("channelId"), channelId},
                                    {QStringLiteral("channel"),
                                     QJsonObject{{QStringLiteral("isFavorite"), m->favorite}}}});
    return m->favorite;
}

void Workspace::markRead(const QString &userId, const QString &channelId, const QString &messageId)
{
    const Channel &c = readableChannel(channelId, userId);
    const Message *target = message(channelId, messageId);
    if (!target || !canSee(*target, userId))
        throw ApiFailure::notFound(QStringLiteral("Message"));
    Member *m = channel(channelId)->member(userId);
    if (!m)
        throw ApiFailure::forbidden(QStringLiteral("Vous n'êtes pas membre de ce canal"));
    // The cursor only moves forward: a late mark for an older message must not bring counts back.
    if (m->lastReadAt.isEmpty() || target->createdAt >= m->lastReadAt) {
        m->lastReadMessageId = target->id;
        m->lastReadAt = target->createdAt;
        m->cachedUnread = -1;
    }
    const UnreadState state = unread(c, userId);
    publishUser(userId, QJsonObject{{QStringLiteral("type"), QStringLiteral("read_state_update")},
                                    {QStringLiteral("channelId"), channelId},
                                    {QStringLiteral("count"), state.count},
                                    {QStringLiteral("mentions"), state.mentions},
                                    {QStringLiteral("lastReadAt"), m->lastReadAt}});
}

const Channel &Workspace::openDirect(const QString &userId, const QStringList &participantIds, bool *created)
{
    QStringList everyone{userId};
    for (const QString &id : participantIds) {
        if (actorType(id).isEmpty())
            throw ApiFailure::invalid(QStringLiteral("Participant inconnu : %1").arg(id));
        if (!everyone.contains(id))
            everyone << id;
    }
    if (everyone.size() < 2)
        throw ApiFailure::invalid(QStringLiteral("participant_ids doit nommer au moins une autre personne"));
    std::sort(everyone.begin(), everyone.end());
    for (const auto &[id, c] : m_channels) {
        if (!c.isDirect() || c.members.size() != size_t(everyone.size()))
            continue;
        QStringList ids;
        for (const Member &m : c.members)
            ids << m.actorId;
        std::sort(ids.begin(), ids.end());
        if (ids == everyone) {
            *created = false;
            return c;
        }
    }
    Channel c;
    c.id = newId();
    c.channelType = QStringLiteral("direct");
    c.createdAt = nowText();
    c.creatorId = userId;
    QStringList names;
    for (const QString &id : everyone) {
        Member m;
        m.actorId = id;
        m.joinedAt = c.createdAt;
        c.members.push_back(m);
        names << actorName(id);
    }
    c.name = names.join(QStringLiteral(", "));
    const QString id = c.id;
    const Channel &stored = m_channels.emplace(id, std::move(c)).first->second;
    for (const Member &m : stored.members)
        publishChannelAdded(stored, m.actorId);
    *created = true;
    return stored;
}

} // namespace devserver
