/*
 * Lists visited pages for the history menu, newest first and with one row per url. record() makes
 * its changes as separate row removals and insertions, each announced to the views. Labels of
 * fixed pages are translated when data() reads them, so retranslate() only has to announce that
 * they changed.
 */
#include "RecentPagesModel.h"

#include "FrameRoutes.h"

namespace calvex {

int RecentPagesModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(m_pages.size());
}

QVariant RecentPagesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_pages.size()))
        return {};
    const RecentPage &page = m_pages[size_t(index.row())];
    switch (role) {
    case UrlRole:
        return page.url;
    case Qt::DisplayRole:
    case LabelRole:
        return labelText(page);
    case TypeRole:
        return page.type;
    case IconRole:
        return frame::recentPageIcon(page.type);
    case VisitedAtRole:
        return page.visitedAt;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentPagesModel::roleNames() const
{
    return {{UrlRole, "url"},
            {LabelRole, "label"},
            {TypeRole, "type"},
            {IconRole, "pageIcon"},
            {VisitedAtRole, "visitedAt"}};
}

QString RecentPagesModel::labelText(const RecentPage &page)
{
    // Fixed pages carry a key, so "unreadPage.title" is looked up as "common.unreadPage.title"; a
    // channel's name is shown as it is.
    if (page.type == QLatin1String("page"))
        return qtTrId(("common." + page.label).toUtf8().constData());
    return page.label;
}

void RecentPagesModel::record(const RecentPage &page)
{
    // Row by row, so that an open menu keeps its rows: the older entry of the url goes, the new
    // one comes first, the 21st falls off.
    const int before = count();
    const QString url = RecentPage::pathOf(page.url);
    for (int row = 0; row < count(); ++row) {
        if (m_pages[size_t(row)].url == url) {
            beginRemoveRows({}, row, row);
            m_pages.erase(m_pages.begin() + row);
            endRemoveRows();
            // Urls are unique in the list, so the first match is the only one.
            break;
        }
    }
    beginInsertRows({}, 0, 0);
    RecentPage entry = page;
    entry.url = url;
    m_pages.insert(m_pages.begin(), std::move(entry));
    endInsertRows();
    // The extra row is removed after the insertion in its own step, since each begin/end pair must
    // describe exactly one change.
    if (count() > RecentPage::maxEntries) {
        beginRemoveRows({}, RecentPage::maxEntries, count() - 1);
        m_pages.resize(RecentPage::maxEntries);
        endRemoveRows();
    }
    // Revisiting a listed page removes one row and adds one, so the count is unchanged and no
    // signal is sent.
    if (count() != before)
        Q_EMIT countChanged();
}

void RecentPagesModel::clear()
{
    if (m_pages.empty())
        return;
    beginResetModel();
    m_pages.clear();
    endResetModel();
    Q_EMIT countChanged();
}

void RecentPagesModel::retranslate()
{
    // With no rows the last index would be -1, which is not a valid range to announce.
    if (!m_pages.empty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {LabelRole, Qt::DisplayRole});
}

} // namespace calvex
