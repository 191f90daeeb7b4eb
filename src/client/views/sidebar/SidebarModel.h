#pragma once

#include "RowDiff.h"

#include "SidebarRules.h"
#include <QAbstractListModel>

#include "client/realtime/workspace/WorkspaceRoot.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

class QQuickWindow;

namespace calvex {

class ChannelStore;
class LocalStorage;
class PresenceStore;
struct Channel;

// Everything the channel sidebar lists in its "home" and "dms" sections, as one flat list of
// display-ready rows: the "right now" heading and cards, the shortcuts, each section's header,
// its channel rows or its empty text. One list lets the view recycle a handful of delegates for
// hundreds of channels and gives Up and Down a single order to walk.
//
// The model keeps no copy of the stores: rows name a channel, and every value is read from the
// store when the view asks for it. A count, a presence or a draft that changes redraws only the
// rows it concerns; a channel that joins, leaves or moves between lists changes only those rows.
//
// The sections' collapsed states live in local storage under "chat_section_<key>"; each is
// resolved when its header is first shown, written then, and written again after every toggle.
class SidebarModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(
        QString activeChannelId READ activeChannelId WRITE setActiveChannelId NOTIFY activeChannelIdChanged)
    Q_PROPERTY(QString activeSection READ activeSection WRITE setActiveSection NOTIFY activeSectionChanged)

public:
    enum class Kind { NowHeading, NowCard, Shortcut, SectionHeader, EmptyText, DmsHeading, Channel };
    Q_ENUM(Kind)

    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,         // section, shortcut or card kind ("mission", "mentions")
        ChannelIdRole,   // rows and cards
        TitleRole,       // channel name, section or shortcut label, card title, empty text
        SubtitleRole,    // direct conversation preview, card subtitle
        IconRole,        // icon name of the kit
        IconToneRole,    // "muted", "amber", "indigo", "red"
        FocusableRole,   // reached by Up and Down
        CollapsibleRole, // headers
        CollapsedRole,   // headers
        MenuItemsRole,   // headers: [{key, icon, label}]
        ChannelTypeRole, // rows
        IsDirectRole,    // rows: avatar instead of icon
        InitialRole,     // rows of direct conversations
        PresenceRole,    // rows of direct conversations: "online", "away", "offline", "agent"
        MissionDotRole,  // rows: "", "pulsing", "hollow"
        MissionToneRole, // rows
        MissionTooltipRole,
        ShowDraftRole,    // rows: the draft marker
        MentionBadgeRole, // rows: "" when hidden
        MentionLabelRole,
        UnreadBadgeRole, // rows and the unread shortcut: "" when hidden
        UnreadLabelRole,
        AttentionRole, // rows: bold, bright name
        ActiveRole,    // rows
        DimmedRole,    // shortcuts without a badge
        HasActionRole, // shortcuts
        LookRole,      // rows: "channel", "direct" or "mission", the row delegate that draws them
    };
    Q_ENUM(Role)

    explicit SidebarModel(QObject *parent = nullptr);
    ~SidebarModel() override;

    // The plain way in, for tests and for callers without a root. Any of them may be null.
    void setParts(ChannelStore *channels, PresenceStore *presence, LocalStorage *storage);

    WorkspaceRoot *workspace() const { return m_workspace; }
    void setWorkspace(WorkspaceRoot *workspace);
    QString activeChannelId() const { return m_activeChannelId; }
    void setActiveChannelId(const QString &id);
    // "home", "dms", "activity" or "files"; only the first two have rows.
    QString activeSection() const { return m_section; }
    void setActiveSection(const QString &section);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isCollapsed(const QString &sectionKey) const { return m_collapsed.value(sectionKey, false); }
    Q_INVOKABLE void toggleSection(const QString &sectionKey);
    // Runs a header menu's entry: "browse", "createChannel", "createProject", "newMessage".
    Q_INVOKABLE void runMenuItem(const QString &itemKey);
    // Runs what Enter or a click on the row does.
    Q_INVOKABLE void activate(int row);
    // The next row Up (-1) or Down (+1) reaches from `row` (-1: from outside the list); `row` when
    // there is none further.
    Q_INVOKABLE int nextFocusableRow(int row, int step) const;
    // The previous (-1) or next (+1) channel of the list from the active one, or only among those
    // that call for attention; empty when there is none that way.
    Q_INVOKABLE QString adjacentChannelId(int step, bool unreadOnly) const;
    // Opens that channel; false when there is none.
    Q_INVOKABLE bool openAdjacentChannel(int step, bool unreadOnly);
    // Display texts read again, after a language switch.
    Q_INVOKABLE void retranslate();

    static QString channelPath(const QString &channelId);
    // Whether the sidebar shown in `window` lists at least one channel: for start-up measurements
    // that wait for the first frame of a filled sidebar.
    static bool listsChannelsIn(const QQuickWindow *window);

private:
    friend struct RowDiff;

Q_SIGNALS:
    void workspaceChanged();
    void activeChannelIdChanged();
    void activeSectionChanged();
    void navigateRequested(const QString &path);
    void createChannelRequested();
    void createProjectRequested();
    void newDirectMessageRequested();

private:
    struct Entry
    {
        Kind kind;
        QString key;
        QString channelId;
        bool operator==(const Entry &other) const = default;
    };
    struct Groups;

    void connectStores();
    void rebuild();
    std::vector<Entry> homeEntries(const Groups &groups);
    void addSection(std::vector<Entry> &out, const QString &key, bool defaultCollapsed,
                    const std::vector<const Channel *> &rows, bool emptyText = false);
    bool resolveCollapsed(const QString &key, bool defaultCollapsed);
    void writeCollapsed(const QString &key);
    static QString collapsedText(bool collapsed);
    void mentionsChanged(const QString &channelId);
    void updateCards();
    void cardTextsChanged();
    void reindexRows();
    void channelRowsChanged(const QString &channelId, const QList<int> &roles = {});
    void rowsChanged(const QList<int> &rows, const QList<int> &roles = {});
    // The channels in list order, a favourite once, each with whether its section is expanded.
    std::vector<std::pair<QString, bool>> navigationOrder() const;
    const Channel *channelOf(const QString &id) const;
    QVariant channelData(const Entry &entry, const Channel &channel, int role) const;
    QVariant headerData(const Entry &entry, int role) const;
    QVariant shortcutData(const Entry &entry, int role) const;
    QVariant cardData(const Entry &entry, int role) const;
    int mentions(const QString &channelId) const;
    int unread(const QString &channelId) const;

    QPointer<WorkspaceRoot> m_workspace;
    QPointer<ChannelStore> m_store;
    QPointer<PresenceStore> m_presence;
    LocalStorage *m_storage = nullptr;
    QList<QMetaObject::Connection> m_connections;
    QString m_activeChannelId;
    QString m_section = QStringLiteral("home");

    std::vector<Entry> m_entries;
    std::vector<sidebar::NowCard> m_cards;
    bool m_cardsPending = false;    // an update of the cards is queued for the end of a burst of counts
    QHash<QString, int> m_storeRow; // channel id -> row in the store's list
    QHash<QString, QList<int>> m_rowsOfChannel; // channel id -> rows of this model
    QHash<QString, int> m_shortcutRow;
    QSet<QString> m_drafts;
    QHash<QString, bool> m_collapsed;
};

} // namespace calvex
