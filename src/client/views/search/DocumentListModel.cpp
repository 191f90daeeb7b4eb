/*
 * Loads a channel's attachments from the server and presents those whose name contains the filter.
 * Changing the source, the channel or the store's attachments version leads to reload, which
 * starts the load coroutine; its answer replaces m_all, and applyFilter then rebuilds m_shown.
 * m_shown holds indices into m_all, so the two must change together, and rows are read through
 * both. Each load carries a generation number, and only the newest one may store its answer.
 */
#include "DocumentListModel.h"

#include "client/api/resources/ApiResources.h"
#include "client/i18n/TextCatalogue.h"
#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/state/ChannelStore.h"
#include "client/util/Async.h"
#include "content/pipeline/FileSize.h"

namespace calvex {

DocumentListModel::DocumentListModel(QObject *parent) : QAbstractListModel(parent)
{
    // A language change affects only the detail line, the one role holding translated text, so the
    // rows are refreshed rather than reset. An empty list is skipped because it has no first or
    // last index to announce.
    if (i18n::Translator *translator = i18n::installed()) {
        m_languageFollow = connect(translator, &i18n::Translator::languageChanged, this, [this] {
            if (!m_shown.empty())
                Q_EMIT dataChanged(index(0), index(rowCount() - 1), {DetailRole});
        });
    }
}

DocumentListModel::~DocumentListModel() = default;

void DocumentListModel::setWorkspace(WorkspaceRoot *workspace)
{
    if (m_workspace == workspace)
        return;
    m_workspace = workspace;
    if (workspace)
        setSources(workspace->channelStore(), &workspace->api(), workspace->baseUrl());
    else
        setSources(nullptr, nullptr, {});
    Q_EMIT workspaceChanged();
}

// The old store's connection is dropped first, or its version signals would go on triggering
// reloads after the switch. On the first call the connection is still empty and disconnecting it
// does nothing.
void DocumentListModel::setSources(ChannelStore *store, ApiResources *api, const QString &serverUrl)
{
    disconnect(m_versionFollow);
    m_store = store;
    m_api = api;
    m_serverUrl = serverUrl;
    if (store) {
        m_versionFollow =
            connect(store, &ChannelStore::attachmentsVersionChanged, this, [this](const QString &channelId) {
                if (channelId == m_channelId)
                    reload();
            });
    }
    reload();
}

void DocumentListModel::setChannelId(const QString &channelId)
{
    if (channelId == m_channelId)
        return;
    m_channelId = channelId;
    Q_EMIT channelIdChanged();
    // Another channel's files are never shown under this one's name, even for a moment.
    beginResetModel();
    // Both lists are emptied within one reset, since indices left in m_shown would point into an
    // empty m_all.
    m_all.clear();
    m_shown.clear();
    endResetModel();
    Q_EMIT shownChanged();
    reload();
}

// Filtering works on the list already received and sends no request.
void DocumentListModel::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
    applyFilter();
}

// Does nothing until both an API and a channel are set, so the setters can run in either order and
// the last one starts the load.
void DocumentListModel::reload()
{
    if (!m_api || m_channelId.isEmpty())
        return;
    spawn(load(m_channelId, ++m_generation), "[documents]");
}

// The channel id is taken by value because the coroutine outlives the call, and m_channelId may
// change while it waits.
QCoro::Task<> DocumentListModel::load(QString channelId, quint64 generation)
{
    QPointer<DocumentListModel> self(this);
    setLoading(true);
    // Left empty on failure, which keeps a failed request apart from a channel that really has no
    // files: the first leaves m_all alone, the second empties it.
    std::optional<std::vector<Attachment>> received;
    try {
        received = co_await m_api->channels.attachments(channelId);
    } catch (...) {
        // The previous list stays.
    }
    // The model may have been destroyed during the wait, so self is tested before any member is
    // read. A load that was overtaken leaves the loading flag set, for the newer one to clear.
    if (!self || generation != m_generation)
        co_return;
    if (received)
        m_all = std::move(*received);
    setLoading(false);
    applyFilter();
}

void DocumentListModel::applyFilter()
{
    // A filter of spaces alone shows everything, but otherwise its spaces count: "plan " does not
    // find "plan.pdf". Case is ignored, accents are not.
    const QString needle = m_filter.trimmed().isEmpty() ? QString() : m_filter.toLower();
    std::vector<int> shown;
    for (int i = 0; i < int(m_all.size()); ++i) {
        // A file without a name is treated as having an empty one, so any real filter hides it.
        if (needle.isEmpty() || m_all[size_t(i)].name.value_or(QString()).toLower().contains(needle))
            shown.push_back(i);
    }
    beginResetModel();
    m_shown = std::move(shown);
    endResetModel();
    Q_EMIT shownChanged();
}

// showEmpty depends on the loading flag as well as on the rows, so its signal is sent here too.
void DocumentListModel::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
    Q_EMIT shownChanged();
}

int DocumentListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QString DocumentListModel::sizeText(qint64 bytes)
{
    return formatFileSize(bytes, 1);
}

QString DocumentListModel::detailText(const Attachment &attachment)
{
    QString text = i18n::fill(qtTrId("common.sharedBy"),
                              {{QStringLiteral("name"), attachment.sharedBy.value_or(QString())}});
    if (attachment.size && *attachment.size != 0)
        text += QStringLiteral(" · ") + sizeText(*attachment.size);
    return text;
}

QVariant DocumentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The row is translated through m_shown: if the filter left {2, 5}, row 1 reads m_all[5].
    const Attachment &a = m_all[size_t(m_shown[size_t(index.row())])];
    const QString type = a.contentType.value_or(QString());
    switch (role) {
    case AttachmentIdRole:
        return a.id;
    case Qt::DisplayRole:
    case NameRole:
        return a.name.value_or(QString());
    case UrlRole:
        return a.resolvedUrl(m_serverUrl);
    case PreviewUrlRole:
        return a.resolvedPreviewUrl(m_serverUrl);
    case ContentTypeRole:
        return type;
    case SizeRole:
        // An unknown size gives an invalid variant, which a caller can tell from a size of 0.
        return a.size ? QVariant(*a.size) : QVariant();
    case AttachableIdRole:
        return a.attachableId;
    case DetailRole:
        return detailText(a);
    case IconRole:
        if (type.startsWith(QLatin1String("image/")))
            return QStringLiteral("image");
        // Searching for "document" inside the type also catches Office Open XML types, whose names
        // contain "officedocument", spreadsheets included. The tone below uses the same tests in
        // the same order, which keeps icon and colour paired.
        if (type.contains(QLatin1String("pdf")) || type.contains(QLatin1String("document")))
            return QStringLiteral("file-text");
        return QStringLiteral("file");
    case IconToneRole:
        if (type.startsWith(QLatin1String("image/")))
            return QStringLiteral("info");
        if (type.contains(QLatin1String("pdf")) || type.contains(QLatin1String("document")))
            return QStringLiteral("danger");
        return QStringLiteral("muted");
    default:
        return {};
    }
}

QHash<int, QByteArray> DocumentListModel::roleNames() const
{
    return {
        {AttachmentIdRole, "attachmentId"},
        {NameRole, "name"},
        {UrlRole, "url"},
        {PreviewUrlRole, "previewUrl"},
        {ContentTypeRole, "contentType"},
        {SizeRole, "size"},
        {AttachableIdRole, "attachableId"},
        {DetailRole, "detail"},
        {IconRole, "icon"},
        {IconToneRole, "iconTone"},
    };
}

QString DocumentListModel::documentPage(int row) const
{
    // The row comes from the interface, so one out of range yields an empty address instead of a
    // read past the list.
    if (row < 0 || row >= rowCount())
        return {};
    return QStringLiteral("/documents/files/") + m_all[size_t(m_shown[size_t(row)])].attachableId;
}

} // namespace calvex
