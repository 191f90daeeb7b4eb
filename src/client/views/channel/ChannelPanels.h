#pragma once

#include "ChannelViewModel.h"

#include "client/state/MemberGrouping.h"
#include "client/state/records/ChannelMember.h"
#include "client/state/records/Message.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace calvex {

class ChannelViewModel;

// The side panels of the channel view read their channel and their parts from the page; a change
// of channel (or of the page's workspace) loads them again, and answers for a channel no longer
// shown are dropped. What the two panels share; each is a list model of its own for QML.
class PanelLoad
{
public:
    // Follows `page` from now on for `owner`, which reloads through `reload` and re-follows its
    // stores through `follow`.
    void setPage(QAbstractListModel *owner, ChannelViewModel *page, std::function<void()> reload,
                 std::function<void()> follow);
    ChannelViewModel *page() const { return m_page; }
    QString channelId() const;
    bool canLoad() const;
    quint64 begin() { return ++m_generation; }
    bool current(quint64 generation, const QString &channelId) const
    {
        return generation == m_generation && channelId == this->channelId();
    }
    // Connections to release when the page changes.
    QList<QMetaObject::Connection> follows;

private:
    QPointer<ChannelViewModel> m_page;
    quint64 m_generation = 0;
};

// The channel's members, grouped (people online, agents, people offline) and filtered by name.
class MemberPanelModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::ChannelViewModel *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY membersChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "group" or "member"
        TitleRole,
        NameRole,
        InitialRole,
        IsAgentRole,
        OnlineRole,
        MemberRoleRole, // "owner", "admin" or ""
    };

    explicit MemberPanelModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    ChannelViewModel *page() const { return m_load.page(); }
    void setPage(ChannelViewModel *page);
    bool loading() const { return m_loading; }
    Q_INVOKABLE void reload();
    QCoro::Task<> load();

    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    // "Membres (N)", N counting every member whatever the filter.
    QString heading() const;
    const std::vector<ChannelMember> &members() const { return m_members; }

Q_SIGNALS:
    void pageChanged();
    void loadingChanged();
    void filterChanged();
    void membersChanged();

private:
    void follow();
    struct Row
    {
        QString title;
        const GroupedMember *member = nullptr;
    };
    void regroup();

    PanelLoad m_load;
    bool m_loading = false;
    std::vector<ChannelMember> m_members;
    MemberGroups m_groups;
    QString m_filter;
    std::vector<Row> m_rows;
};

// The channel's pinned messages in the order received.
class PinsPanelModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::ChannelViewModel *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    enum Role {
        SenderNameRole = Qt::UserRole + 1,
        DateRole,
        ContentRole,
        IsDeletedRole,
        MessageIdRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    ChannelViewModel *page() const { return m_load.page(); }
    void setPage(ChannelViewModel *page);
    bool loading() const { return m_loading; }
    Q_INVOKABLE void reload();
    QCoro::Task<> load();

Q_SIGNALS:
    void pageChanged();
    void loadingChanged();

private:
    PanelLoad m_load;
    bool m_loading = false;
    std::vector<Message> m_pins;
};

} // namespace calvex
