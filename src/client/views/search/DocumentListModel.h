#pragma once

#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/state/records/Attachment.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace calvex {

class ChannelStore;
struct ApiResources;

// The documents tab of a channel: the files shared there, in the order the server gives them,
// with a local filter by name. Reloads when shown, when the channel changes and whenever the
// channel's attachments version moves (a file was shared or removed).
class DocumentListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY shownChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY shownChanged)

public:
    enum Role {
        AttachmentIdRole = Qt::UserRole + 1,
        NameRole,
        UrlRole,
        PreviewUrlRole,
        ContentTypeRole,
        SizeRole,
        AttachableIdRole,
        DetailRole,
        IconRole,
        IconToneRole,
    };
    Q_ENUM(Role)

    explicit DocumentListModel(QObject *parent = nullptr);
    ~DocumentListModel() override;

    WorkspaceRoot *workspace() const { return m_workspace; }
    void setWorkspace(WorkspaceRoot *workspace);
    // For tests and owners that hold the parts themselves.
    void setSources(ChannelStore *store, ApiResources *api, const QString &serverUrl);

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &channelId);
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    bool loading() const { return m_loading; }
    bool showEmpty() const { return !m_loading && m_shown.empty(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void reload();
    // The address the row's external-link button hands to the link rule.
    Q_INVOKABLE QString documentPage(int row) const;

    // "Partagé par {{name}}", then " · " and the size when it is known and not 0.
    static QString detailText(const Attachment &attachment);
    // Sizes with one decimal for kilobytes and megabytes: 2 560 bytes read "2.5 KB".
    static QString sizeText(qint64 bytes);

Q_SIGNALS:
    void workspaceChanged();
    void channelIdChanged();
    void filterChanged();
    void loadingChanged();
    void shownChanged();

private:
    QCoro::Task<> load(QString channelId, quint64 generation);
    void applyFilter();
    void setLoading(bool loading);

    QPointer<WorkspaceRoot> m_workspace;
    QPointer<ChannelStore> m_store;
    ApiResources *m_api = nullptr;
    QString m_serverUrl;
    QString m_channelId;
    QString m_filter;
    bool m_loading = false;
    quint64 m_generation = 0;
    std::vector<Attachment> m_all;
    std::vector<int> m_shown;
    QMetaObject::Connection m_versionFollow;
    QMetaObject::Connection m_languageFollow;
};

} // namespace calvex
