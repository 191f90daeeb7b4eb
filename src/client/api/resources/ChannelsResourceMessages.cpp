/*
 * Reads and changes the messages of a channel, and fetches its pins, attachments and events as
 * well as the unread counts. Requests about one message get their path from messagePath, those
 * about a channel's collections from channelPath. Sending, editing, reacting and interacting carry
 * a JSON body, while pinning and the removals are addressed by path alone. Of the writes,
 * sendMessage returns the decoded message; the others discard the reply, so their callers learn
 * only that the request finished or failed.
 */
#include "client/api/resources/ChannelsResource.h"

#include "client/api/resources/ResourcePaths.h"
#include "client/api/resources/ResourceReplies.h"
#include "client/api/resources/ResourceSupport.h"

#include <QJsonArray>

namespace calvex {

using detail::put;
using detail::requireClient;

// An empty before or parentId counts as not given, while a limit that is set is sent whatever its
// value, 0 included. With before "m9", limit 50 and an empty parentId, before=m9 and limit=50 are
// added and parent_id is not; with nothing set the result is empty.
QString ChannelsResource::messagesQuery(const MessageQuery &options)
{
    QString query;
    if (options.before && !options.before->isEmpty())
        addQuery(query, "before", *options.before);
    if (options.limit)
        addQuery(query, "limit", QString::number(*options.limit));
    if (options.parentId && !options.parentId->isEmpty())
        addQuery(query, "parent_id", *options.parentId);
    return query;
}

QCoro::Task<MessagePage> ChannelsResource::messages(QString channelId, MessageQuery options)
{
    ApiClient *client = requireClient(m_client);
    const QString path =
        withQuery(channelPath(channelId, QStringLiteral("/messages")), messagesQuery(options));
    co_return replyRecord<MessagePage>(co_await client->get(path));
}

QCoro::Task<Message> ChannelsResource::sendMessage(QString channelId, OutgoingMessage fields)
{
    ApiClient *client = requireClient(m_client);
    QJsonObject body;
    // Inserted unconditionally, so a message that consists only of attachments still sends its
    // empty content.
    body.insert(QLatin1String("content"), fields.content);
    put(body, "parent_id", fields.parentId);
    // The test is for presence, not for content: a list that is set but empty goes out as an empty
    // array, and only an unset one leaves the key out.
    if (fields.attachmentIds)
        body.insert(QLatin1String("attachment_ids"), QJsonArray::fromStringList(*fields.attachmentIds));
    put(body, "client_id", fields.clientId);
    co_return replyRecord<Message>(
        co_await client->post(channelPath(channelId, QStringLiteral("/messages")), body));
}

QCoro::Task<> ChannelsResource::updateMessage(QString channelId, QString messageId, QString content)
{
    ApiClient *client = requireClient(m_client);
    const QJsonObject body{{QLatin1String("content"), content}};
    co_await client->patch(messagePath(channelId, messageId), body);
}

QCoro::Task<> ChannelsResource::deleteMessage(QString channelId, QString messageId)
{
    ApiClient *client = requireClient(m_client);
    co_await client->del(messagePath(channelId, messageId));
}

QCoro::Task<> ChannelsResource::addReaction(QString channelId, QString messageId, QString emoji)
{
    ApiClient *client = requireClient(m_client);
    const QJsonObject body{{QLatin1String("emoji"), emoji}};
    co_await client->post(messagePath(channelId, messageId, QStringLiteral("/reactions")), body);
}

QCoro::Task<> ChannelsResource::removeReaction(QString channelId, QString messageId, QString emoji)
{
    ApiClient *client = requireClient(m_client);
    // The emoji is a path segment here, not a JSON value as in addReaction, so it has to be
    // encoded before it joins the tail, which messagePath does not encode.
    co_await client->del(
        messagePath(channelId, messageId, QLatin1String("/reactions/") + encodeComponent(emoji)));
}

QCoro::Task<> ChannelsResource::pinMessage(QString channelId, QString messageId)
{
    ApiClient *client = requireClient(m_client);
    co_await client->post(messagePath(channelId, messageId, QStringLiteral("/pin")));
}

QCoro::Task<> ChannelsResource::unpinMessage(QString channelId, QString messageId)
{
    ApiClient *client = requireClient(m_client);
    // Pinning and unpinning share one path; the HTTP verb tells them apart.
    co_await client->del(messagePath(channelId, messageId, QStringLiteral("/pin")));
}

QCoro::Task<> ChannelsResource::messageInteraction(QString channelId, QString messageId, QString blockId,
                                                   QString actionId, std::optional<QJsonValue> values)
{
    ApiClient *client = requireClient(m_client);
    QJsonObject body{{QLatin1String("block_id"), blockId}, {QLatin1String("action_id"), actionId}};
    // Unset, undefined and null all leave "values" out of the body. Other values are sent even
    // when they look empty, such as false, 0 or "".
    if (values && !values->isUndefined() && !values->isNull())
        body.insert(QLatin1String("values"), *values);
    co_await client->post(messagePath(channelId, messageId, QStringLiteral("/interactions")), body);
}

QCoro::Task<std::vector<Message>> ChannelsResource::pins(QString channelId)
{
    ApiClient *client = requireClient(m_client);
    co_return replyListField<Message>(co_await client->get(channelPath(channelId, QStringLiteral("/pins"))),
                                      "pins");
}

QCoro::Task<std::vector<Attachment>> ChannelsResource::attachments(QString channelId)
{
    ApiClient *client = requireClient(m_client);
    co_return replyListField<Attachment>(
        co_await client->get(channelPath(channelId, QStringLiteral("/attachments"))), "attachments");
}

QCoro::Task<EventPage> ChannelsResource::events(QString channelId, qint64 sinceSeq)
{
    ApiClient *client = requireClient(m_client);
    QString query;
    // Written as decimal text, so a large 64-bit number keeps all its digits, which a JSON number
    // held as a double would not.
    addQuery(query, "since_seq", QString::number(sinceSeq));
    co_return replyRecord<EventPage>(
        co_await client->get(withQuery(channelPath(channelId, QStringLiteral("/events")), query)));
}

QCoro::Task<UnreadCountsReply> ChannelsResource::unreadCounts()
{
    ApiClient *client = requireClient(m_client);
    // The counts are not tied to one channel, so the path comes straight from apiPath.
    co_return replyRecord<UnreadCountsReply>(co_await client->get(apiPath(QStringLiteral("/unread_counts"))));
}

} // namespace calvex
