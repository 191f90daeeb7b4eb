#include "TimelineRows.h"

#include "TimelineModel.h"

#include <utility>

namespace calvex {

TimelineRows::TimelineRows(QObject *parent) : QAbstractListModel(parent) {}

TimelineRows::~TimelineRows() = default;

void TimelineRows::setSource(TimelineModel *source)
{
    if (source == m_source)
        return;
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_source = nullptr;
    removeAll();
    m_source = source;
    if (!source)
        return;
    follow(source);
    insertAll();
}

void TimelineRows::removeAll()
{
    if (m_rows == 0)
        return;
    beginRemoveRows({}, 0, m_rows - 1);
    m_rows = 0;
    endRemoveRows();
    Q_EMIT allRemoved();
}

void TimelineRows::insertAll()
{
    const int rows = m_source ? m_source->rowCount() : 0;
    if (rows == 0)
        return;
    beginInsertRows({}, 0, rows - 1);
    m_rows = rows;
    endInsertRows();
}

// A timeline inserts, removes and changes rows, and is reset when its channel's list is replaced.
// A reset of rows shown is passed on as the removal of every row then the insertion of the new
// ones: a list whose model is reset throws away the rows it shows. A reset while none are shown (a
// channel's first snapshot, the rows of the channel left already kept for reuse) stays a reset,
// which the list lays out in the rows it keeps, only as far as its viewport; an insertion of every
// row costs it more.
void TimelineRows::follow(TimelineModel *source)
{
    auto sync = [this] { m_rows = m_source ? m_source->rowCount() : 0; };
    m_connections
        << connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                   [this](const QModelIndex &, int first, int last) { beginInsertRows({}, first, last); })
        << connect(source, &QAbstractItemModel::rowsInserted, this,
                   [this, sync] {
                       sync();
                       endInsertRows();
                   })
        << connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                   [this](const QModelIndex &, int first, int last) { beginRemoveRows({}, first, last); })
        << connect(source, &QAbstractItemModel::rowsRemoved, this,
                   [this, sync] {
                       sync();
                       endRemoveRows();
                   })
        << connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
                   [this] {
                       m_resetting = m_rows == 0;
                       if (m_resetting)
                           beginResetModel();
                       else
                           removeAll();
                   })
        << connect(source, &QAbstractItemModel::modelReset, this,
                   [this, sync] {
                       if (!std::exchange(m_resetting, false))
                           return insertAll();
                       sync();
                       endResetModel();
                   })
        << connect(source, &QAbstractItemModel::dataChanged, this,
                   [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                       Q_EMIT dataChanged(index(from.row()), index(to.row()), roles);
                   });
}

int TimelineRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant TimelineRows::data(const QModelIndex &index, int role) const
{
    if (!m_source || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return m_source->data(m_source->index(index.row()), role);
}

QHash<int, QByteArray> TimelineRows::roleNames() const
{
    return TimelineModel::roles();
}

} // namespace calvex
