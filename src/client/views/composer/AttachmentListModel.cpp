/*
 * Keeps the composer's pending attachments in a vector and shows them to QML as a flat list of
 * roles. Rows come and go between the begin and end calls Qt asks for, so attached views stay in
 * step with the vector, and countChanged follows once the rows are settled. Callers find a row by
 * tray id with rowOf() and alter it through update().
 */
#include "AttachmentListModel.h"

#include "content/AttachmentFormat.h"
#include "content/pipeline/FileSize.h"

namespace calvex::composer {

QString traySize(std::optional<qint64> size)
{
    return size && *size > 0 ? formatFileSize(*size) : QString();
}

int AttachmentListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is one of the rows, and rows of a flat list have no children.
    return parent.isValid() ? 0 : count();
}

QVariant AttachmentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const AttachmentEntry &e = m_entries[size_t(index.row())];
    switch (role) {
    case EntryIdRole:
        return e.id;
    case NameRole:
        return e.name;
    case TypeRole:
        return e.type;
    case IconRole:
        return AttachmentFormat::iconName(e.contentType);
    case SizeTextRole:
        return traySize(e.size);
    case UploadingRole:
        return e.uploading;
    case ProgressRole:
        return e.progress;
    case FailedRole:
        return e.failed;
    default:
        return {};
    }
}

QHash<int, QByteArray> AttachmentListModel::roleNames() const
{
    return {{EntryIdRole, "entryId"},   {NameRole, "name"},         {TypeRole, "type"},
            {IconRole, "icon"},         {SizeTextRole, "sizeText"}, {UploadingRole, "uploading"},
            {ProgressRole, "progress"}, {FailedRole, "failed"}};
}

void AttachmentListModel::append(std::vector<AttachmentEntry> entries)
{
    if (entries.empty())
        return;
    // The last row is inclusive: two entries added to three give rows 3 to 4.
    beginInsertRows({}, count(), count() + int(entries.size()) - 1);
    for (AttachmentEntry &e : entries)
        m_entries.push_back(std::move(e));
    endInsertRows();
    Q_EMIT countChanged();
}

void AttachmentListModel::remove(const QString &id)
{
    bool removed = false;
    // Runs backwards so that erasing a row does not shift those still to be checked.
    for (int row = count() - 1; row >= 0; --row) {
        if (m_entries[size_t(row)].id != id)
            continue;
        beginRemoveRows({}, row, row);
        m_entries.erase(m_entries.begin() + row);
        endRemoveRows();
        removed = true;
    }
    if (removed)
        Q_EMIT countChanged();
}

void AttachmentListModel::clear()
{
    if (m_entries.empty())
        return;
    beginResetModel();
    m_entries.clear();
    endResetModel();
    Q_EMIT countChanged();
}

void AttachmentListModel::update(int row, const std::function<void(AttachmentEntry &)> &change)
{
    // The -1 that rowOf() gives for an unknown id ends here, so its result can be passed on
    // unchecked.
    if (row < 0 || row >= count())
        return;
    change(m_entries[size_t(row)]);
    // No roles are named, which tells the views to read them all again.
    Q_EMIT dataChanged(index(row), index(row));
}

int AttachmentListModel::rowOf(const QString &id) const
{
    for (int row = 0; row < count(); ++row) {
        if (m_entries[size_t(row)].id == id)
            return row;
    }
    return -1;
}

} // namespace calvex::composer
