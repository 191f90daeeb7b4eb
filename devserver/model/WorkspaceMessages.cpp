// Messages, documents and people of the Workspace.

#include "model/Workspace.h"

#include "EventHub.h"
#include "model/WireJson.h"

#include <QFile>
#include <QRegularExpression>

namespace devserver {

namespace {

constexpr int kMaxContent = 40000;

QJsonObject eventOf(const QString &type)
{
    return QJsonObject{{QStringLiteral("type"), type}};
}

} // namespace

Message &Workspace::mutableMessage(const QString &channelId, const QString &messageId)
{
    Channel *c = channel(channelId);
    const auto it = c ? c->messageIndex.constFind(messageId) : QHash<QString, int>::const_iterator();
    if (!c || it == c->messageIndex.constEnd())
        throw ApiFailure::notFound(QStringLiteral("Message"));
    Message &m = c->messages[size_t(*it)];
    m.wireCache.clear(); // whoever asks for it is about to change it
    return m;
}

Message *Workspace::findMessage(const QString &channelId, const QString &messageId)
{
    Channel *c = channel(channelId);
    const auto it = c ? c->messageIndex.constFind(messageId) : QHash<QString, int>::const_iterator();
    if (!c || it == c->messageIndex.constEnd())
        return nullptr;
    c->messages[size_t(*it)].wireCache.clear();
    return &c->messages[size_t(*it)];
}

void Workspace::publishMessageUpdated(const Channel &c, const Message &m)
{
    QJsonObject event = eventOf(QStringLiteral("message_updated"));
    event.insert(QStringLiteral("message"), wire::message(*this, m));
    publishChannel(c.id, event);
}

void Workspace::publishUnread(const Channel &c, const QString &userId, const Message *last, bool notify)
{
    const Member *m = c.member(userId);
    if (!m || !user(userId))
        return;
    const UnreadState state = unread(c, userId);
    QJsonObject event = eventOf(QStringLiteral("unread_update"));
    event.insert(QStringLiteral("channelId"), c.id);
    event.insert(QStringLiteral("count"), state.count);
    event.insert(QStringLiteral("mentions"), state.mentions);
    if (!m->lastReadAt.isEmpty())
        event.insert(QStringLiteral("lastReadAt"), m->lastReadAt);
    const bool muted = m->notificationPreference == QLatin1String("muted");
    event.insert(QStringLiteral("muted"), muted);
    if (last) {
        event.insert(QStringLiteral("lastMessage"),
                     QJsonObject{{QStringLiteral("at"), last->createdAt},
                                 {QStringLiteral("preview"), wire::previewText(last->content)},
                                 {QStringLiteral("senderName"), actorName(last->senderId)}});
        const bool mentioned = last->mentionedActorIds.contains(userId);
        const bool wanted = m->notificationPreference == QLatin1String("all_messages") ||
                            (m->notificationPreference == QLatin1String("mentions_only") && mentioned) ||
                            c.isDirect();
        if (notify && !muted && wanted)
            event.insert(QStringLiteral("notification"),
                         QJsonObject{{QStringLiteral("senderId"), last->senderId},
                                     {QStringLiteral("senderName"), actorName(last->senderId)},
                                     {QStringLiteral("content"), last->content}});
    }
    publishUser(userId, event);
}

const Message &Workspace::postMessage(const QString &channelId, const QString &senderId,
                                      const QString &content, const PostOptions &options)
{
    if (actorType(senderId).isEmpty())
        throw ApiFailure::notFound(QStringLiteral("Expéditeur"));
    const Channel &readable = writableChannel(channelId, senderId);
    if (content.trimmed().isEmpty() && options.attachmentIds.isEmpty() && options.blocks.isEmpty())
        throw ApiFailure::invalid(QStringLiteral("Un message ne peut pas être vide"));
    if (content.size() > kMaxContent)
        throw ApiFailure::invalid(QStringLiteral("Le message dépasse %1 caractères").arg(kMaxContent));
    if (!options.parentId.isEmpty()) {
        const Message *parent = message(channelId, options.parentId);
        if (!parent || !canSee(*parent, senderId))
            throw ApiFailure::notFound(QStringLiteral("Message parent"));
        if (!parent->parentId.isEmpty())
            throw ApiFailure::invalid(
                QStringLiteral("On répond au message d'origine du fil, pas à une réponse"));
    }
    // A retried send with the same client id gets the message stored the first time.
    const QString clientKey = senderId + QLatin1Char('/') + options.clientId;
    if (!options.clientId.isEmpty())
        if (const Message *earlier = message(channelId, readable.clientIds.value(clientKey)))
            return *earlier;
    Message m;
    m.id = newId();
    m.channelId = channelId;
    m.senderId = senderId;
    m.content = content;
    m.messageType = options.messageType;
    m.parentId = options.parentId;
    m.createdAt = nowText();
    // Two posts within the same millisecond still sort after each other.
    if (!readable.messages.empty() && m.createdAt <= readable.messages.back().createdAt)
        m.createdAt = QDateTime::fromString(readable.messages.back().createdAt, Qt::ISODateWithMs)
                          .addMSecs(1)
                          .toUTC()
                          .toString(Qt::ISODateWithMs);
    m.clientId = options.clientId;
    m.blocks = options.blocks;
    m.metadata = options.metadata;
    for (const QString &documentId : options.attachmentIds) {
        const Document *d = document(documentId);
        // Uploads belong to their uploader until they are shared; workspace documents to everyone.
        if (!d || (!d->uploaderId.isEmpty() && d->uploaderId != senderId && d->workspaceId.isEmpty()))
            throw ApiFailure::invalid(QStringLiteral("Pièce jointe inconnue : %1").arg(documentId));
        m.attachments.push_back(Attachment{newId(), documentId});
    }
    for (const QString &id : wire::mentionIds(content, QLatin1Char('@')))
        if (!actorType(id).isEmpty())
            m.mentionedActorIds << id;
    for (const QString &id : wire::mentionIds(content, QLatin1Char('+')))
        if (document(id))
            m.mentionedDocumentIds << id;

    Channel &c = *channel(channelId);
    c.messages.push_back(std::move(m));
    c.messageIndex.insert(c.messages.back().id, int(c.messages.size() - 1));
    const Message &stored = c.messages.back();
    if (!stored.clientId.isEmpty())
        c.clientIds.insert(clientKey, stored.id);
    // Counts that were known move by this one message; the sender has read up to it.
    if (stored.parentId.isEmpty())
        for (const Member &member : c.members) {
            if (member.cachedUnread < 0 || member.actorId == senderId || !canSee(stored, member.actorId))
                continue;
            ++member.cachedUnread;
            if (stored.mentionedActorIds.contains(member.actorId))
                ++member.cachedMentions;
        }
    if (!stored.parentId.isEmpty()) {
        Message &parent = c.messages[size_t(c.messageIndex.value(stored.parentId))];
        ++parent.threadRepliesCount;
        parent.wireCache.clear();
    }
    // The sender has read what they wrote.
    if (stored.parentId.isEmpty() && stored.visibleTo().isEmpty()) {
        if (Member *self = c.member(senderId)) {
            self->lastReadMessageId = stored.id;
            self->lastReadAt = stored.createdAt;
            self->cachedUnread = -1;
        }
    }

    QJsonObject event = eventOf(QStringLiteral("new_message"));
    event.insert(QStringLiteral("message"), wire::message(*this, stored));
    publishChannel(channelId, event);
    const QString storedId = stored.id;
    if (stored.parentId.isEmpty()) {
        for (const Member &member : c.members) {
            if (!canSee(stored, member.actorId))
                continue;
            if (member.actorId == senderId) {
                const UnreadState state = unread(c, senderId);
                publishUser(senderId,
                            QJsonObject{{QStringLiteral("type"), QStringLiteral("read_state_update")},
                                        {QStringLiteral("channelId"), channelId},
                                        {QStringLiteral("count"), state.count},
                                        {QStringLiteral("mentions"), state.mentions},
                                        {QStringLiteral("lastReadAt"), stored.createdAt}});
                continue;
            }
            publishUnread(c, member.actorId, &stored, true);
        }
    }
    notifyMentions(c, c.messages[size_t(c.messageIndex.value(storedId))]);
    emit messagePosted(channelId, storedId);
    return *message(channelId, storedId);
}

void Workspace::notifyMentions(const Channel &c, const Message &m)
{
    QStringList outsiders;
    for (const QString &id : m.mentionedActorIds) {
        if (id == m.senderId)
            continue;
        if (user(id) && c.member(id)) {
            ActivityItem item;
            item.id = newId();
            item.userId = id;
            item.kind = QStringLiteral("mention");
            item.actorName = actorName(m.senderId);
            item.channelId = c.id;
            item.channelName = c.name;
            item.preview = wire::previewText(m.content);
            item.createdAt = m.createdAt;
            addActivity(item);
        } else if (!c.member(id) && !c.isDirect() && user(m.senderId)) {
            outsiders << id;
        }
    }
    // Mentioning someone outside the channel offers its author to add them, in a notice only the
    // author sees.
    const QString channelId = c.id;
    const QString senderId = m.senderId;
    for (const QString &id : outsiders) {
        PostOptions notice;
        notice.messageType = QStringLiteral("system");
        notice.metadata = QJsonObject{{QStringLiteral("visibleTo"), senderId}};
        notice.blocks =
            QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("mention_invite")},
                                   {QStringLiteral("block_id"), QStringLiteral("mention_invite:") + id},
                                   {QStringLiteral("actor_name"), actorName(id)}}};
        // Posted under the author's name: the notice is theirs alone and carries nothing to notify.
        Channel &target = *channel(channelId);
        Message n;
        n.id = newId();
        n.channelId = channelId;
        n.senderId = senderId;
        n.messageType = notice.messageType;
        n.createdAt = nowText();
        if (!target.messages.empty() && n.createdAt <= target.messages.back().createdAt)
            n.createdAt = QDateTime::fromString(target.messages.back().createdAt, Qt::ISODateWithMs)
                              .addMSecs(1)
                              .toUTC()
                              .toString(Qt::ISODateWithMs);
        n.blocks = notice.blocks;
        n.metadata = notice.metadata;
        target.messages.push_back(n);
        target.messageIndex.insert(n.id, int(target.messages.size() - 1));
        QJsonObject event = eventOf(QStringLiteral("new_message"));
        event.insert(QStringLiteral("message"), wire::message(*this, target.messages.back()));
        publishChannel(channelId, event);
    }
}

void Workspace::editMessage(const QString &userId, const QString &channelId, const QString &messageId,
                            const QString &content)
{
    const Channel &c = writableChannel(channelId, userId);
    Message &m = mutableMessage(channelId, messageId);
    if (!canSee(m, userId))
        throw ApiFailure::notFound(QStringLiteral("Message"));
    if (m.senderId != userId)
        throw ApiFailure::forbidden(QStringLiteral("Seul l'auteur peut modifier ce message"));
    if (!m.deletedAt.isEmpty())
        throw ApiFailure::invalid(QStringLiteral("Ce message a été supprimé"));
    if (content.trimmed().isEmpty())
        throw ApiFailure::invalid(QStringLiteral("Le contenu est requis"));
    if (content.size() > kMaxContent)
        throw ApiFailure::invalid(QStringLiteral("Le message dépasse %1 caractères").arg(kMaxContent));
    m.content = content;
    m.editedAt = nowText();
    channel(channelId)->forgetUnreadCounts(); // mentions may have changed
    m.mentionedActorIds.clear();
    for (const QString &id : wire::mentionIds(content, QLatin1Char('@')))
        if (!actorType(id).isEmpty())
            m.mentionedActorIds << id;
    m.mentionedDocumentIds.clear();
    for (const QString &id : wire::mentionIds(content, QLatin1Char('+')))
        if (document(id))
            m.mentionedDocumentIds << id;
    publishMessageUpdated(c, m);
}

void Workspace::deleteMessage(const QString &userId, const QString &channelId, const QString &messageId)
{
    const Channel &c = writableChannel(channelId, userId);
    Message &m = mutableMessage(channelId, messageId);
    if (!canSee(m, userId))
        throw ApiFailure::notFound(QStringLiteral("Message"));
    if (m.senderId != userId && !isAdmin(c, userId))
        throw ApiFailure::forbidden(
            QStringLiteral("Seul l'auteur ou un administrateur peut supprimer ce message"));
    if (!m.deletedAt.isEmpty())
        return;
    softDelete(channelId, m);
}

void Workspace::softDelete(const QString &channelId, Message &m)
{
    if (Channel *c = channel(channelId))
        c->forgetUnreadCounts();
    m.content = QStringLiteral("[deleted]");
    m.deletedAt = nowText();
    m.reactions.clear();
    m.attachments.clear();
    m.blocks = {};
    m.pinned = false;
    m.mentionedActorIds.clear();
    m.mentionedDocumentIds.clear();
    QJsonObject event = eventOf(QStringLiteral("message_deleted"));
    event.insert(QStringLiteral("channelId"), channelId);
    event.insert(QStringLiteral("messageId"), m.id);
    publishChannel(channelId, event);
}

void Workspace::addReaction(const QString &actorId, const QString &channelId, const QString &messageId,
                            const QString &emoji)
{
    const Channel &c = writableChannel(channelId, actorId);
    const QString trimmed = emoji.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 32)
        throw ApiFailure::invalid(QStringLiteral("emoji est requis"));
    Message &m = mutableMessage(channelId, messageId);
    if (!canSee(m, actorId))
        throw ApiFailure::notFound(QStringLiteral("Message"));
    if (!m.deletedAt.isEmpty())
        throw ApiFailure::invalid(QStringLiteral("Ce message a été supprimé"));
    auto it = std::find_if(m.reactions.begin(), m.reactions.end(),
                           [&](const Reaction &r) { return r.emoji == trimmed; });
    if (it == m.reactions.end()) {
        m.reactions.push_back(Reaction{trimmed, {}});
        it = m.reactions.end() - 1;
    }
    if (it->actorIds.contains(actorId))
        return;
    it->actorIds << actorId;
    QJsonObject event = eventOf(QStringLiteral("reaction_added"));
    event.insert(QStringLiteral("channelId"), channelId);
    event.insert(QStringLiteral("messageId"), messageId);
    event.insert(QStringLiteral("emoji"), trimmed);
    event.insert(QStringLiteral("actorId"), actorId);
    publishChannel(channelId, event);
    if (m.senderId != actorId && user(m.senderId)) {
        ActivityItem item;
        item.id = newId();
        item.userId = m.senderId;
        item.kind = QStringLiteral("reaction");
        item.actorName = actorName(actorId);
        item.channelId = channelId;
        item.channelName = c.name;
        item.preview = wire::previewText(m.content);
        item.emoji = trimmed;
        item.createdAt = nowText();
        addActivity(item);
    }
}

void Workspace::removeReaction(const QString &actorId, const QString &channelId, const QString &messageId,
                               const QString &emoji)
{
    writableChannel(channelId, actorId);
    Message &m = mutableMessage(channelId, messageId);
    if (!canSee(m, actorId))
        throw ApiFailure::notFound(QStringLiteral("Message"));
    const QString trimmed = emoji.trimmed();
    auto it = std::find_if(m.reactions.begin(), m.reactions.end(),
                           [&](const Reaction &r) { return r.emoji == trimmed; });
    if (it == m.reactions.end() || !it->actorIds.contains(actorId))
        throw ApiFailure::notFound(QStringLiteral("Réaction"));
    it->actorIds.removeAll(actorId);
    if (it->actorIds.isEmpty())
        m.reactions.erase(it);
    QJsonObject event = eventOf(QStringLiteral("reaction_removed"));
    event.insert(QStringLiteral("channelId"), channelId);
    event.insert(QStringLiteral("messageId"), messageId);
    event.insert(QStringLiteral("emoji"), trimmed);
    event.insert(QStringLiteral("actorId"), actorId);
    publishChannel(channelId, event);
}

void Workspace::setPinned(const QString &userId, const QString &channelId, const QString &messageId,
                          bool pinned)
{
    writableChannel(channelId, userId);
    Message &m = mutableMessage(channelId, messageId);
    if (!canSee(m, userId))
        throw ApiFailure::notFound(QStringLiteral("Message"));
    if (!m.deletedAt.isEmpty())
        throw ApiFailure::invalid(QStringLiteral("Ce message a été supprimé"));
    if (m.pinned == pinned)
        return;
    m.pinned = pinned;
    QJsonObject event =
        eventOf(pinned ? QStringLiteral("message_pinned") : QStringLiteral("message_unpinned"));
    event.insert(QStringLiteral("channelId"), channelId);
    event.insert(QStringLiteral("messageId"), messageId);
    publishChannel(channelId, event);
}

void Workspace::interact(const QString &userId, const QString &channelId, const QString &messageId,
                         const QString &blockId, const QString &actionId, const QJsonValue &values)
{
    writableChannel(channelId, userId);
    Message &m = mutableMessage(channelId, messageId);
    if (!canSee(m, userId))
        throw ApiFailure::notFound(QStringLiteral("Message"));
    if (!m.deletedAt.isEmpty())
        throw ApiFailure::invalid(QStringLiteral("Cette demande a déjà reçu une réponse"));
    QJsonObject block;
    for (const QJsonValue &b : m.blocks) {
        const QJsonObject o = b.toObject();
        const QString id =
            o.value(QStringLiteral("blockId")).toString(o.value(QStringLiteral("block_id")).toString());
        if (!id.isEmpty() && id == blockId)
            block = o;
    }
    if (block.isEmpty())
        throw ApiFailure::notFound(QStringLiteral("Bloc"));
    const QString type = block.value(QStringLiteral("type")).toString();
    const QString visibleTo = block.value(QStringLiteral("visibleTo")).toString();
    if (!visibleTo.isEmpty() && visibleTo != userId)
        throw ApiFailure::forbidden(QStringLiteral("Cette action attend quelqu'un d'autre"));
    if (type == QLatin1String("mention_invite")) {
        if (actionId != QLatin1String("add") && actionId != QLatin1String("dismiss"))
            throw ApiFailure::invalid(QStringLiteral("action_id inconnu : %1").arg(actionId));
        if (actionId == QLatin1String("add")) {
            const QString invitee = blockId.section(QLatin1Char(':'), 1);
            const Channel *c = channel(channelId);
            if (c && !c->member(invitee))
                addMember(userId, channelId, invitee);
        }
        // The notice has served its purpose either way.
        if (Message *notice = findMessage(channelId, messageId); notice && notice->deletedAt.isEmpty())
            softDelete(channelId, *notice);
        return;
    }
    if (type == QLatin1String("actions")) {
        bool known = false;
        for (const QJsonValue &e : block.value(QStringLiteral("elements")).toArray()) {
            const QJsonObject o = e.toObject();
            if (o.value(QStringLiteral("actionId"))
                    .toString(o.value(QStringLiteral("action_id")).toString()) == actionId)
                known = true;
        }
        if (!known)
            throw ApiFailure::invalid(QStringLiteral("action_id inconnu : %1").arg(actionId));
    } else if (type == QLatin1String("form")) {
        if (actionId != QLatin1String("submit"))
            throw ApiFailure::invalid(QStringLiteral("Un formulaire se soumet avec action_id \"submit\""));
        if (!values.isObject())
            throw ApiFailure::invalid(QStringLiteral("values doit être un objet"));
        const QJsonObject given = values.toObject();
        for (const QJsonValue &f : block.value(QStringLiteral("fields")).toArray()) {
            const QJsonObject field = f.toObject();
            const QString key =
                field.value(QStringLiteral("key")).toString(field.value(QStringLiteral("name")).toString());
            const QJsonValue v = given.value(key);
            if (field.value(QStringLiteral("required")).toBool() &&
                field.value(QStringLiteral("type")).toString() != QLatin1String("checkbox") &&
                (v.isUndefined() || v.isNull() || (v.isString() && v.toString().trimmed().isEmpty())))
                throw ApiFailure::invalid(QStringLiteral("Champ requis manquant : %1").arg(key));
        }
    } else {
        throw ApiFailure::invalid(QStringLiteral("Ce bloc n'accepte pas d'interaction"));
    }
    // An answered prompt is done: clients hide it on success, and it must not come back on reload.
    softDelete(channelId, m);
    emit blockInteraction(userId, channelId, messageId, blockId, actionId, values);
}

void Workspace::updateMessageBlocks(const QString &channelId, const QString &messageId,
                                    const QJsonArray &blocks)
{
    Message &m = mutableMessage(channelId, messageId);
    m.blocks = blocks;
    m.editedAt = nowText();
    publishMessageUpdated(*channel(channelId), m);
}

} // namespace devserver
