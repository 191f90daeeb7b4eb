import QtQuick
import QtQuick.Layouts
import Calvex

// The workspace frame: the notification banner across the top, then the navigation rail, the
// channel sidebar and the main column (header bar over the routed content), and the overlays
// above it all. One per signed-in period: its state starts over with every workspace.
//
// Views of other areas plug into the slots marked "Slot:" below. Every view gets `frame`
// (navigate(path), openLink(url), the overlay flags) and `workspace`.
Rectangle {
    id: layout
    objectName: "chat-layout"

    required property WorkspaceRoot workspace
    readonly property ChatLayoutModel frame: frameModel
    readonly property string windowTitle: frameModel.windowTitle

    color: Theme.window

    ChatLayoutModel {
        id: frameModel
        workspace: layout.workspace
    }

    // The frame may be built before it is shown (hidden behind the loading screen): its keys work
    // while it shows.
    WindowKeys {
        window: layout.visible ? layout.Window.window : null
        frame: frameModel
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Slot: notification banner (NotificationBanner). Full width; takes no height while it
        // has nothing to show.
        Item {
            id: bannerSlot
            objectName: "banner-slot"
            Layout.fillWidth: true
            Layout.preferredHeight: childrenRect.height

            NotificationBanner {
                width: bannerSlot.width
                workspace: layout.workspace
                onNavigate: path => frameModel.navigate(path)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            NavRail {
                id: rail
                Layout.fillHeight: true
                Layout.preferredWidth: Theme.navRailWidth
                frame: frameModel
                workspace: layout.workspace
            }

            // Slot: channel sidebar (ChannelSidebar), 256 pixels wide. It shows
            // frame.activeSection, highlights frame.activeChannelId, marks
            // frame.draftChannelIds, navigates with frame.navigate(path), and answers
            // frame.adjacentChannelRequested(step, unreadOnly) (Alt+Up/Down). Its title row is a
            // window drag region (WindowDragArea).
            Rectangle {
                id: sidebarSlot
                objectName: "sidebar-slot"
                Layout.fillHeight: true
                Layout.preferredWidth: Theme.sidebarWidth
                color: Theme.sidebar

                ChannelSidebar {
                    id: sidebar
                    anchors.fill: parent
                    workspace: layout.workspace
                    activeSection: frameModel.activeSection
                    activeChannelId: frameModel.activeChannelId
                    onNavigateRequested: path => frameModel.navigate(path)
                    onCreateChannelRequested: frameModel.channelCreationOpen = true
                    onCreateProjectRequested: frameModel.projectCreationOpen = true
                    onNewDirectMessageRequested: frameModel.newDirectOpen = true
                }

                Connections {
                    target: frameModel
                    function onAdjacentChannelRequested(step: int, unreadOnly: bool) {
                        sidebar.openAdjacentChannel(step, unreadOnly);
                    }
                }

                Separator {
                    vertical: true
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                HeaderBar {
                    id: header
                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.headerHeight
                    frame: frameModel
                }

                // The view of the current route, made again only when the route's kind changes:
                // moving between channels keeps the channel page and changes its channelId.
                // The workspace's first page (the channel the home view opens once the list is
                // in) is made a piece at a time after the frame that shows the filled sidebar,
                // rather than holding that frame back; later pages are made at once, so that
                // moving between them never shows an empty area.
                Loader {
                    id: content
                    objectName: "route-content"
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    readonly property string route: frameModel.route
                    property bool firstPageMade: false

                    onLoaded: if (route !== "home")
                        firstPageMade = true

                    function show() {
                        asynchronous = !firstPageMade && route !== "home";
                        if (route === "channel") {
                            // Slot: channel page (ChannelPage) for "/channels/:channelId", given
                            // the route's channel and the current user (workspace.currentUserId,
                            // workspace.currentUserName); the Binding below follows the channel.
                            setSource("../channel/ChannelPage.qml", {
                                "workspace": layout.workspace,
                                "channelId": frameModel.routeChannelId
                            });
                        } else if (route === "drafts") {
                            // Slot: drafts page (DraftsPage) for "/drafts".
                            setSource("../drafts/DraftsPage.qml", {
                                "objectName": "drafts-route",
                                "workspace": layout.workspace,
                                "frame": frameModel
                            });
                        } else {
                            setSource("HomeView.qml", {
                                "frame": frameModel
                            });
                        }
                    }

                    onRouteChanged: show()
                    Component.onCompleted: show()
                }

                // The channel page asks to go elsewhere after leaving its channel.
                Connections {
                    target: content.route === "channel" ? content.item : null
                    ignoreUnknownSignals: true
                    function onNavigateRequested(route) {
                        frameModel.navigate(route);
                    }
                }

                // Moving between channels keeps the page and gives it the new channel. The route
                // is read from the model, which has it first, and the page is told by its name, so
                // that no other page is ever given a channel.
                Binding {
                    target: content.item
                    property: "channelId"
                    value: frameModel.routeChannelId
                    when: frameModel.route === "channel" && content.item !== null
                          && content.item.objectName === "channel-view"
                }
            }
        }
    }

    // Overlays. The history and create menus and the search keep their state between openings:
    // each is made the first time it is wanted (the frame's first showing waits for none of them)
    // and kept from then on. Menus anchor to their buttons (rail.createButton, rail.userButton,
    // header.historyButton) as Popovers with `shown` bound to their flag and `onDismissed`
    // clearing it; dialogs are Modals with `isOpen` bound to their flag and `onCloseRequested`
    // clearing it.

    OverlayLoader {
        open: frameModel.historyMenuOpen
        kept: true
        file: "RecentPagesMenu.qml"
        properties: ({
                "opener": header.historyButton,
                "frame": frameModel
            })
    }

    // The create menu, beside rail.createButton while frame.createMenuOpen; its entries call
    // frame.chooseCreateEntry("channel" | "project" | "direct").
    OverlayLoader {
        open: frameModel.createMenuOpen
        kept: true
        file: "../admin/CreateMenu.qml"
        properties: ({
                "opener": rail.createButton,
                "frame": frameModel
            })
    }

    // The user's status menu, above rail.userButton while frame.userMenuOpen. Made anew at each
    // opening: it reads do-not-disturb every time.
    OverlayLoader {
        open: frameModel.userMenuOpen
        file: "../admin/StatusMenu.qml"
        properties: ({
                "opener": rail.userButton,
                "workspace": layout.workspace,
                "shown": true
            })
        onCloseRequested: frameModel.userMenuOpen = false
    }

    // The dialogs, each made while its flag is set; closing one discards its state.
    OverlayLoader {
        open: frameModel.channelCreationOpen
        file: "../admin/CreateChannelDialog.qml"
        properties: ({
                "workspace": layout.workspace,
                "isOpen": true
            })
        onCloseRequested: frameModel.channelCreationOpen = false
        onNavigate: path => frameModel.navigate(path)
    }

    // Slot: project creation dialog, while frame.projectCreationOpen.
    Item {
        id: projectCreationSlot
        objectName: "project-creation-slot"
    }

    OverlayLoader {
        open: frameModel.newDirectOpen
        file: "../admin/NewConversationDialog.qml"
        properties: ({
                "workspace": layout.workspace,
                "isOpen": true
            })
        onCloseRequested: frameModel.newDirectOpen = false
        onNavigate: path => frameModel.navigate(path)
    }

    OverlayLoader {
        open: frameModel.settingsOpen
        file: "../admin/SettingsDialog.qml"
        properties: ({
                "workspace": layout.workspace,
                "isOpen": true
            })
        onCloseRequested: frameModel.settingsOpen = false
    }

    // The look and language chosen in the settings, applied as the workspace opens.
    SettingsModel {
        workspace: layout.workspace

        function apply() {
            if (!workspace)
                return;
            DesktopAppearance.choice = theme;
            I18n.setLanguage(language);
        }

        onWorkspaceChanged: apply()
        Component.onCompleted: apply()
    }

    // The search modal, while frame.searchOpen (Control+K toggles it).
    OverlayLoader {
        id: searchSlot
        open: frameModel.searchOpen
        kept: true
        file: "../search/SearchModal.qml"
        properties: ({
                "workspace": layout.workspace,
                "recentPages": frameModel.recentPages,
                "isOpen": true
            })
        onCloseRequested: frameModel.searchOpen = false
        onNavigate: path => frameModel.navigate(path)
    }

    Binding {
        target: searchSlot.item
        property: "isOpen"
        value: frameModel.searchOpen
        when: searchSlot.item !== null
    }

    Binding {
        target: searchSlot.item
        property: "recentPages"
        value: frameModel.recentPages
        when: searchSlot.item !== null
    }

    // Slot: agents dialog, while frame.agentsOpen.
    Item {
        id: agentsSlot
        objectName: "agents-slot"
    }

    // Slot: update overlay (UpdateOverlay), above everything.
    Item {
        id: updateSlot
        objectName: "update-slot"
        anchors.fill: parent
        z: Theme.zModal

        UpdateOverlay {
            workspace: layout.workspace
        }
    }
}
