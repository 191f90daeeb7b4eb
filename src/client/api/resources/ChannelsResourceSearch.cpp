/*
 * Searches actors, documents and messages, finds what can be mentioned in a channel, browses
 * documents and uploads files. Searches tied to a channel build on channelPath and the others on
 * apiPath, with withQ adding the text. Their replies are decoded as bare lists, not as a list
 * under a named field. An upload takes two steps: fileForm or diskFileForm builds the form, then
 * uploadFile posts it.
 */
#include "client/api/resources/ChannelsResource.h"

#include "client/api/resources/ResourcePaths.h"
#include "client/api/resources/ResourceReplies.h"
#include "client/api/resources/ResourceSupport.h"

namespace calvex {

using detail::requireClient;

namespace {

// "?q=" and the encoded text, also when the text is empty.
QString withQ(const QString &path, const QString &q)
{
    QString query;
    addQuery(query, "q", q);
    return withQuery(path, query);
}

} // namespace

QCoro::Task<std::vector<Actor>> ChannelsResource::searchActors(QString q)
{
    ApiClient *client = requireClient(m_client);
    co_return replyList<Actor>(co_await client->get(withQ(apiPath(QStringLiteral("/actors/search")), q)));
}

FormData ChannelsResource::fileForm(const QString &fileName, const QByteArray &data,
                                    const QString &contentType)
{
    FormData form;
    // An empty content type falls back to application/octet-stream, so the part never goes out
    // with an empty type; "image/png" is passed on unchanged.
    form.parts.append(
        FormPart{QStringLiteral("file"),
                 data,
                 fileName,
                 contentType.isEmpty() ? QStringLiteral("application/octet-stream") : contentType,
                 {}});
    return form;
}

FormData ChannelsResource::diskFileForm(const QString &filePath, const QString &fileName,
                                        const QString &contentType)
{
    // Reuses fileForm with no bytes and then sets the path, so both kinds of upload share the part
    // name and the content type fallback. Calling front() is valid because fileForm appends
    // exactly one part.
    FormData form = fileForm(fileName, {}, contentType);
    form.parts.front().filePath = filePath;
    return form;
}

QCoro::Task<UploadReply> ChannelsResource::uploadFile(FormData form)
{
    ApiClient *client = requireClient(m_client);
    // The form is moved into the request, which avoids copying it, so it must not be read after
    // this line.
    const QJsonValue reply = co_await client->postForm(apiPath(QStringLiteral("/uploads")), std::move(form));
    // A reply that is not a JSON object becomes an empty object here, so fromJson then runs
    // without any fields.
    co_return UploadReply::fromJson(reply.toObject());
}

QCoro::Task<std::vector<Actor>> ChannelsResource::mentionableActors(QString channelId, QString q)
{
    ApiClient *client = requireClient(m_client);
    co_return replyList<Actor>(
        co_await client->get(withQ(channelPath(channelId, QStringLiteral("/mentionable_actors")), q)));
}

QCoro::Task<std::vector<ChannelRef>> ChannelsResource::mentionableChannels(QString channelId, QString q)
{
    ApiClient *client = requireClient(m_client);
    co_return replyList<ChannelRef>(
        co_await client->get(withQ(channelPath(channelId, QStringLiteral("/mentionable_channels")), q)));
}

QCoro::Task<std::vector<DocumentRef>> ChannelsResource::mentionableDocuments(QString channelId, QString q)
{
    ApiClient *client = requireClient(m_client);
    // Unlike the two calls above, an empty q requests the bare path without a "q" parameter.
    const QString path = channelPath(channelId, QStringLiteral("/mentionable_documents"));
    // The address is chosen before the await: g++ 12 mishandles a conditional's temporary inside
    // an awaited expression.
    const QString address = q.isEmpty() ? path : withQ(path, q);
    const std::optional<QJsonValue> reply = co_await client->get(address);
    co_return replyList<DocumentRef>(reply);
}

QCoro::Task<std::vector<DocumentRef>> ChannelsResource::searchDocuments(QString q)
{
    ApiClient *client = requireClient(m_client);
    co_return replyList<DocumentRef>(
        co_await client->get(withQ(apiPath(QStringLiteral("/documents/search")), q)));
}

QCoro::Task<DocumentBrowseReply> ChannelsResource::browseDocuments(BrowseLocation location)
{
    ApiClient *client = requireClient(m_client);
    QString query;
    // At most one location is sent, and the folder wins: folder "f1" with workspace "w1" sends
    // only folder_id=f1. An empty folder id counts as absent, so the workspace is then used. With
    // neither, the query stays empty.
    if (location.folderId && !location.folderId->isEmpty())
        addQuery(query, "folder_id", *location.folderId);
    else if (location.workspaceId && !location.workspaceId->isEmpty())
        addQuery(query, "workspace_id", *location.workspaceId);
    co_return replyRecord<DocumentBrowseReply>(
        co_await client->get(withQuery(apiPath(QStringLiteral("/documents/browse")), query)));
}

QCoro::Task<std::vector<MessageSearchHit>> ChannelsResource::searchMessages(QString q)
{
    ApiClient *client = requireClient(m_client);
    co_return replyList<MessageSearchHit>(
        co_await client->get(withQ(apiPath(QStringLiteral("/messages/search")), q)));
}

} // namespace calvex
