#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>

#include <vector>

namespace calvex {
class ChannelStore;
class DraftStorage;
class WorkspaceRoot;
} // namespace calvex

namespace calvex::drafts {

// The drafts page's rows: every stored composer draft whose key names a channel, in the order the
// drafts were first written, with the channel's name and icon when the channel is known.
class DraftsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { KeyRole = Qt::UserRole + 1, ChannelIdRole, ContentRole, NameRole, IconRole, IconToneRole };

    struct Row
    {
        QString key;
        QString channelId;
        QString content;
        QString name;
        QString icon;     // "chat", "lock", "kanban", "hash"
        QString iconTone; // "project" for the amber kanban, else empty
    };

    explicit DraftsModel(QObject *parent = nullptr);
    ~DraftsModel() override;

    WorkspaceRoot *workspace() const;
    void setWorkspace(WorkspaceRoot *workspace);
    // Without a workspace (tests).
    void setParts(ChannelStore *store, DraftStorage *storage);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }
    const std::vector<Row> &rows() const { return m_rows; }

    // The route a row opens.
    Q_INVOKABLE QString routeOf(int row) const;
    // Removes the draft from local storage and from the store.
    Q_INVOKABLE void remove(int row);

Q_SIGNALS:
    void workspaceChanged();
    void countChanged();

private:
    void rebuild();

    QPointer<WorkspaceRoot> m_workspace;
    std::unique_ptr<DraftStorage> m_ownStorage;
    QPointer<ChannelStore> m_store;
    DraftStorage *m_storage = nullptr;
    std::vector<Row> m_rows;
};

} // namespace calvex::drafts
