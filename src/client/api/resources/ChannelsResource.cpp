/*
 * Turns channel, membership and project calls into one HTTP request each. A call takes the client
 * out of m_client, builds its path and, where needed, a JSON body or a query, then awaits the
 * request. Calls with a result decode the reply after the await; the others drop it and finish
 * when the request does. The calls are coroutines, so they take their parameters by value: the
 * coroutine frame keeps its own copies while the request is under way, where a reference could
 * dangle.
 */
#include "client/api/resources/ChannelsResource.h"

#include "client/api/resources/ResourcePaths.h"
#include "client/api/resources/ResourceReplies.h"
#include "client/api/resources/ResourceSupport.h"

namespace calvex {

using detail::put;
using detail::putList;
using detail::putNonEmpty;
using detail::requireClient;

QString ChannelsResource::channelPath(const QString &channelId, const QString &tail)
{
    // Ids are server-issued UUIDs, for which encoding changes nothing; encoding still keeps an id
    // that arrived from elsewhere (a route, a link) from reaching another resource.
    return apiPath(QLatin1String("/channels/") + encodeComponent(channelId) + tail);
}

QString ChannelsResource::messagePath(const QString &channelId, const QString &messageId, const QString &tail)
{
    // The message part becomes the tail of the channel path, so each id is encoded exactly once.
    // For channel c1, message m1 and tail /pin, apiPath receives /channels/c1/messages/m1/pin. The
    // tail is added as it stands, so a caller that puts a variable value in it must encode that
    // value first.
    return channelPath(channelId, QLatin1String("/messages/") + encodeComponent(messageId) + tail);
}

QCoro::Task<std::vector<Channel>> ChannelsResource::list()
{
    // The pointer is copied to a local before the await, and nothing after the await touches
    // m_client or this. Code added behind a co_await has to keep to locals and parameters, or
    // destroying the group during a request would break it.
    ApiClient *client = requireClient(m_client);
    co_return replyListField<Channel>(co_await client->get(apiPath(QStringLiteral("/channels"))), "channels");
}

QCoro::Task<ChannelSnapshot> ChannelsResource::show(QString channelId)
{
    ApiClient *client = requireClient(m_client);
    co_return replyRecord<ChannelSnapshot>(co_await client->get(channelPath(channelId)));
}

QCoro::Task<Channel> ChannelsResource::create(NewChannel fields)
{
    ApiClient *client = requireClient(m_client);
    QJsonObject body;
    // Name and channel type are inserted unconditionally, so an empty one is sent as an empty
    // string, unlike the description and the member list.
    body.insert(QLatin1String("name"), fields.name);
    putNonEmpty(body, "description", fields.description);
    body.insert(QLatin1String("channel_type"), fields.channelType);
    putList(body, "member_ids", fields.memberIds);
    co_return replyRecord<Channel>(co_await client->post(apiPath(QStringLiteral("/channels")), body));
}

QCoro::Task<Channel> ChannelsResource::createProjectChannel(NewProjectChannel fields)
{
    ApiClient *client = requireClient(m_client);
    QJsonObject body;
    // The name is the one field that is always present. With name "Alpha", agentId "a1" and the
    // rest empty, the body holds just name and agent_id.
    body.insert(QLatin1String("name"), fields.name);
    putNonEmpty(body, "description", fields.description);
    putNonEmpty(body, "agent_id", fields.agentId);
    putNonEmpty(body, "project_type_id", fields.projectTypeId);
    co_return replyRecord<Channel>(co_await client->post(apiPath(QStringLiteral("/project_channels")), body));
}

QCoro::Task<> ChannelsResource::update(QString channelId, ChannelChanges fields)
{
    ApiClient *client = requireClient(m_client);
    QJsonObject body;
    // These are optionals, to keep "leave as it is" apart from "clear": an unset topic adds no
    // key, while a topic set to "" is sent as empty text. Using putNonEmpty here, as create does,
    // would make clearing a field impossible.
    put(body, "name", fields.name);
    put(body, "topic", fields.topic);
    put(body, "description", fields.description);
    co_await client->patch(channelPath(channelId), body);
}

QCoro::Task<> ChannelsResource::destroy(QString channelId)
{
    ApiClient *client = requireClient(m_client);
    co_await client->del(channelPath(channelId));
}

QCoro::Task<> ChannelsResource::archive(QString channelId)
{
    ApiClient *client = requireClient(m_client);
    // No body is passed; the /archive tail alone tells this PATCH from the one update sends.
    co_await client->patch(channelPath(channelId, QStringLiteral("/archive")));
}

QCoro::Task<> ChannelsResource::leave(QString channelId)
{
    ApiClient *client = requireClient(m_client);
    // The tail matters: the same DELETE without /leave is the request that destroy sends.
    co_await client->del(channelPath(channelId, QStringLiteral("/leave")));
}

QCoro::Task<std::vector<ChannelMember>> ChannelsResource::members(QString channelId)
{
    ApiClient *client = requireClient(m_client);
    co_return replyListField<ChannelMember>(
        co_await client->get(channelPath(channelId, QStringLiteral("/members"))), "members");
}

QCoro::Task<ChannelMember> ChannelsResource::addMember(QString channelId, QString memberId)
{
    ApiClient *client = requireClient(m_client);
    const QJsonObject body{{QLatin1String("member_id"), memberId}};
    const auto reply = co_await client->post(channelPath(channelId, QStringLiteral("/add_member")), body);
    // The record is nested under "member". If that key is missing, value() gives an undefined
    // value and toObject() turns it into an empty object, so fromJson still runs, on an object
    // without fields.
    co_return ChannelMember::fromJson(replyObject(reply).value(QLatin1String("member")).toObject());
}

QCoro::Task<> ChannelsResource::removeMember(QString channelId, QString memberId)
{
    ApiClient *client = requireClient(m_client);
    QString query;
    // The member id travels in the query because this DELETE is sent without a body; addMember
    // sends the same field as JSON.
    addQuery(query, "member_id", memberId);
    co_await client->del(withQuery(channelPath(channelId, QStringLiteral("/remove_member")), query));
}

QCoro::Task<std::optional<QString>> ChannelsResource::updateMembership(QString channelId,
                                                                       MembershipChanges fields)
{
    ApiClient *client = requireClient(m_client);
    QJsonObject body;
    put(body, "notification_preference", fields.notificationPreference);
    const auto reply = co_await client->patch(channelPath(channelId, QStringLiteral("/membership")), body);
    // The reply spells the key in camel case, while the request above uses snake case, so the two
    // names must not be unified.
    co_return records::readOptional<QString>(replyObject(reply), QLatin1String("notificationPreference"));
}

QCoro::Task<std::optional<bool>> ChannelsResource::toggleFavorite(QString channelId)
{
    ApiClient *client = requireClient(m_client);
    // The request does not say which state is wanted, so the caller should take the new state from
    // the reply and not assume it.
    const auto reply = co_await client->post(channelPath(channelId, QStringLiteral("/membership/favorite")));
    co_return records::readOptional<bool>(replyObject(reply), QLatin1String("isFavorite"));
}

QCoro::Task<> ChannelsResource::markRead(QString channelId, QString messageId)
{
    ApiClient *client = requireClient(m_client);
    const QJsonObject body{{QLatin1String("message_id"), messageId}};
    co_await client->post(channelPath(channelId, QStringLiteral("/mark_read")), body);
}

QCoro::Task<ActiveProjectReply> ChannelsResource::activeProject(QString channelId)
{
    ApiClient *client = requireClient(m_client);
    co_return replyRecord<ActiveProjectReply>(
        co_await client->get(channelPath(channelId, QStringLiteral("/active_project"))));
}

QCoro::Task<ProjectsReply> ChannelsResource::projects(QString channelId)
{
    ApiClient *client = requireClient(m_client);
    co_return replyRecord<ProjectsReply>(
        co_await client->get(channelPath(channelId, QStringLiteral("/projects"))));
}

namespace {

// Shared by the three decisions below, which differ only in the path they pass. It receives the
// client and a finished path, so it needs nothing from the resource group while it runs.
QCoro::Task<> projectDecision(ApiClient *client, QString path, QString projectId)
{
    const QJsonObject body{{QLatin1String("project_id"), projectId}};
    co_await client->post(path, body);
}

} // namespace

QCoro::Task<> ChannelsResource::approveProject(QString channelId, QString projectId)
{
    ApiClient *client = requireClient(m_client);
    co_await projectDecision(client, channelPath(channelId, QStringLiteral("/approve_project")), projectId);
}

QCoro::Task<> ChannelsResource::modifyProject(QString channelId, QString projectId)
{
    ApiClient *client = requireClient(m_client);
    co_await projectDecision(client, channelPath(channelId, QStringLiteral("/modify_project")), projectId);
}

QCoro::Task<> ChannelsResource::rejectProject(QString channelId, QString projectId)
{
    ApiClient *client = requireClient(m_client);
    co_await projectDecision(client, channelPath(channelId, QStringLiteral("/reject_project")), projectId);
}

} // namespace calvex
