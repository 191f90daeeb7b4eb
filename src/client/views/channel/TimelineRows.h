#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace calvex {

class TimelineModel;

// The rows of the timeline of the channel shown, for the message list: one model for the page's
// whole life. Each visit has a timeline of its own; were the list given each in turn, it would
// throw its rows away and make them anew on every channel switch. Through this model the rows of
// the channel left are removed instead, the list keeps them for reuse, and the next channel's
// messages are shown in them. Everything else is the timeline's, passed through as it comes.
class TimelineRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the channel view model")

public:
    explicit TimelineRows(QObject *parent = nullptr);
    ~TimelineRows() override;

    TimelineModel *source() const { return m_source; }
    // Removes the rows shown, then inserts those of `source` (none for null).
    void setSource(TimelineModel *source);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    // Every row shown was removed, and those of another list may follow at once: a view lays the
    // removal out first to keep the removed rows for reuse (it makes new ones for rows inserted
    // in the same layout as a removal).
    void allRemoved();

private:
    void follow(TimelineModel *source);
    // Announces the removal of every row shown, or the insertion of every row of the source.
    void removeAll();
    void insertAll();

    QPointer<TimelineModel> m_source;
    // A reset of the source is passed on as one.
    bool m_resetting = false;
    // Rows the views know of: the source's, but for the moment a change is announced.
    int m_rows = 0;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace calvex
