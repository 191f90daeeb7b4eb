#pragma once

#include "FrameRoutes.h"
#include "NavigationHistory.h"
#include "RecentPagesModel.h"

#include "client/realtime/workspace/WorkspaceRoot.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace calvex {

class ChannelStore;
class Clock;

// The workspace frame's state and rules: the current in-app path with its browser-like history,
// the route it shows (redirecting what has no view to "/", and "/" to the first channel once
// there is one), the recently visited pages, the window title, which sidebar section the rail
// selected, which overlays are open, the workspace's keys and its link rule. QML lays it out.
//
// Every view of the workspace gets the frame: navigate(path) and openLink(url) are how a view
// moves the workspace or follows a link.
class ChatLayoutModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY pathChanged)
    // "home", "channel" or "drafts".
    Q_PROPERTY(QString route READ route NOTIFY pathChanged)
    // The ":channelId" of a channel route.
    Q_PROPERTY(QString routeChannelId READ routeChannelId NOTIFY pathChanged)
    Q_PROPERTY(QString activeChannelId READ activeChannelId NOTIFY pathChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY pathChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY pathChanged)
    Q_PROPERTY(QString activeSection READ activeSection WRITE setActiveSection NOTIFY activeSectionChanged)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY windowTitleChanged)
    Q_PROPERTY(calvex::RecentPagesModel *recentPages READ recentPages CONSTANT)
    Q_PROPERTY(QStringList draftChannelIds READ draftChannelIds NOTIFY draftChannelIdsChanged)
    Q_PROPERTY(bool hasChannels READ hasChannels NOTIFY hasChannelsChanged)

    Q_PROPERTY(bool createMenuOpen READ createMenuOpen WRITE setCreateMenuOpen NOTIFY overlaysChanged)
    Q_PROPERTY(bool userMenuOpen READ userMenuOpen WRITE setUserMenuOpen NOTIFY overlaysChanged)
    Q_PROPERTY(bool historyMenuOpen READ historyMenuOpen WRITE setHistoryMenuOpen NOTIFY overlaysChanged)
    Q_PROPERTY(
        bool channelCreationOpen READ channelCreationOpen WRITE setChannelCreationOpen NOTIFY overlaysChanged)
    Q_PROPERTY(
        bool projectCreationOpen READ projectCreationOpen WRITE setProjectCreationOpen NOTIFY overlaysChanged)
    Q_PROPERTY(bool newDirectOpen READ newDirectOpen WRITE setNewDirectOpen NOTIFY overlaysChanged)
    Q_PROPERTY(bool settingsOpen READ settingsOpen WRITE setSettingsOpen NOTIFY overlaysChanged)
    Q_PROPERTY(bool agentsOpen READ agentsOpen WRITE setAgentsOpen NOTIFY overlaysChanged)
    Q_PROPERTY(bool searchOpen READ searchOpen WRITE setSearchOpen NOTIFY overlaysChanged)
    // A dialog (or the search) covers the workspace: the channel and history keys rest.
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY overlaysChanged)

public:
    explicit ChatLayoutModel(QObject *parent = nullptr);
    ~ChatLayoutModel() override;

    // The plain way in, for tests: the channel list, the clock of the recent pages' times and the
    // opener of outside links (true when it took the link). Any of them may be null.
    void setParts(ChannelStore *channels, Clock *clock, std::function<bool(const QString &)> openExternal);

    WorkspaceRoot *workspace() const { return m_workspace; }
    void setWorkspace(WorkspaceRoot *workspace);

    QString currentPath() const { return m_history.current(); }
    QString route() const;
    QString routeChannelId() const { return m_route.channelId; }
    QString activeChannelId() const { return m_activeChannelId; }
    bool canGoBack() const { return m_history.canGoBack(); }
    bool canGoForward() const { return m_history.canGoForward(); }
    const NavigationHistory &history() const { return m_history; }

    QString activeSection() const { return m_section; }
    void setActiveSection(const QString &section);
    QString windowTitle() const { return m_title; }
    RecentPagesModel *recentPages() const { return m_recent; }
    QStringList draftChannelIds() const { return m_draftChannelIds; }
    bool hasChannels() const { return m_hasChannels; }

    bool createMenuOpen() const { return m_createMenu; }
    bool userMenuOpen() const { return m_userMenu; }
    bool historyMenuOpen() const { return m_historyMenu; }
    bool channelCreationOpen() const { return m_channelCreation; }
    bool projectCreationOpen() const { return m_projectCreation; }
    bool newDirectOpen() const { return m_newDirect; }
    bool settingsOpen() const { return m_settings; }
    bool agentsOpen() const { return m_agents; }
    bool searchOpen() const { return m_search; }
    bool dialogOpen() const;
    void setCreateMenuOpen(bool open) { setFlag(m_createMenu, open); }
    void setUserMenuOpen(bool open) { setFlag(m_userMenu, open); }
    void setHistoryMenuOpen(bool open) { setFlag(m_historyMenu, open); }
    void setChannelCreationOpen(bool open) { setFlag(m_channelCreation, open); }
    void setProjectCreationOpen(bool open) { setFlag(m_projectCreation, open); }
    void setNewDirectOpen(bool open) { setFlag(m_newDirect, open); }
    void setSettingsOpen(bool open) { setFlag(m_settings, open); }
    void setAgentsOpen(bool open) { setFlag(m_agents, open); }
    void setSearchOpen(bool open) { setFlag(m_search, open); }

    // Pushes a history entry for `path`, or replaces the current one.
    Q_INVOKABLE void navigate(const QString &path, bool replace = false);
    Q_INVOKABLE void back();
    Q_INVOKABLE void forward();
    // The workspace's link rule, for every link a view shows: documents of this server and web
    // addresses open in the system browser, in-app paths ("/channels/...") navigate. False for a
    // link that is none of these, which is left alone.
    Q_INVOKABLE bool openLink(const QString &url);
    // The history menu's row: closes the menu and goes there.
    Q_INVOKABLE void openRecentPage(int row);
    Q_INVOKABLE void toggleSearch() { setSearchOpen(!m_search); }
    Q_INVOKABLE void toggleCreateMenu() { setCreateMenuOpen(!m_createMenu); }
    Q_INVOKABLE void toggleUserMenu() { setUserMenuOpen(!m_userMenu); }
    Q_INVOKABLE void toggleHistoryMenu() { setHistoryMenuOpen(!m_historyMenu); }
    // A create-menu entry: "channel", "project" or "direct". Closes the menu, then opens that
    // dialog.
    Q_INVOKABLE void chooseCreateEntry(const QString &entry);
    // The workspace's keys (see FrameKeys.h); true when the frame acted on the key.
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    // Display texts read again, after a language switch.
    Q_INVOKABLE void retranslate();

Q_SIGNALS:
    void workspaceChanged();
    void pathChanged();
    void activeSectionChanged();
    void windowTitleChanged();
    void draftChannelIdsChanged();
    void hasChannelsChanged();
    void overlaysChanged();
    // Alt+Up/Down (and with Shift, among unread channels): the sidebar, which knows its order,
    // opens the channel `step` rows away.
    void adjacentChannelRequested(int step, bool unreadOnly);

private:
    void connectStore();
    void pathEntered();
    void redirectIfNeeded();
    void updateTitle();
    void updateDrafts();
    void updateHasChannels();
    void setFlag(bool &flag, bool value);

    QPointer<WorkspaceRoot> m_workspace;
    QPointer<ChannelStore> m_store;
    Clock *m_clock = nullptr;
    std::function<bool(const QString &)> m_openExternal;
    QList<QMetaObject::Connection> m_connections;

    NavigationHistory m_history;
    frame::Route m_route{frame::RouteKind::Home, {}};
    QString m_activeChannelId;
    QString m_section = QStringLiteral("home");
    QString m_title;
    RecentPagesModel *m_recent;
    QStringList m_draftChannelIds;
    bool m_hasChannels = false;
    bool m_redirecting = false;

    bool m_createMenu = false;
    bool m_userMenu = false;
    bool m_historyMenu = false;
    bool m_channelCreation = false;
    bool m_projectCreation = false;
    bool m_newDirect = false;
    bool m_settings = false;
    bool m_agents = false;
    bool m_search = false;
};

} // namespace calvex
