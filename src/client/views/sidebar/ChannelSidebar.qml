pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Qt.labs.qmlmodels
import Calvex

// The 256-pixel column between the navigation rail and the main column. On "home": what needs the
// user now, the shortcuts and the grouped channel lists; on "dms": the direct conversations; on
// "activity": the activity feed; on "files": its title. The rows carry the stores' unread,
// mention, draft, presence and mission signals; everything they show comes from SidebarModel.
//
// Keys: Alt+Up / Alt+Down open the previous / next channel, Alt+Shift+Up / Alt+Shift+Down the
// previous / next one with unread messages (the frame routes them to openAdjacentChannel). Inside
// the list, Up and Down move over the rows, Enter or Space opens or folds, Right or the menu key
// opens a section's actions.
Rectangle {
    id: sidebar

    property WorkspaceRoot workspace
    property string activeChannelId
    property string activeSection: "home"
    // The sidebar's rows; its own over the workspace unless one is given (tests give theirs).
    property SidebarModel model: ownModel
    property ActivityFeedModel activityModel: ownActivity
    readonly property alias list: list

    signal navigateRequested(string path)
    signal createChannelRequested
    signal createProjectRequested
    signal newDirectMessageRequested

    objectName: "channel-sidebar"
    implicitWidth: Theme.sidebarWidth
    color: Theme.sidebar

    Accessible.role: Accessible.Pane
    Accessible.name: qsTrId("ui.sidebar.title")

    SidebarModel {
        id: ownModel
        workspace: sidebar.model === ownModel ? sidebar.workspace : null
    }

    ActivityFeedModel {
        id: ownActivity
        workspace: sidebar.activityModel === ownActivity ? sidebar.workspace : null
    }

    Binding {
        target: sidebar.model
        property: "activeChannelId"
        value: sidebar.activeChannelId
    }

    Binding {
        target: sidebar.model
        property: "activeSection"
        value: sidebar.activeSection
    }

    Connections {
        target: sidebar.model
        function onNavigateRequested(path: string) {
            sidebar.navigateRequested(path);
        }
        function onCreateChannelRequested() {
            sidebar.createChannelRequested();
        }
        function onCreateProjectRequested() {
            sidebar.createProjectRequested();
        }
        function onNewDirectMessageRequested() {
            sidebar.newDirectMessageRequested();
        }
    }

    // Alt+Up / Alt+Down and Alt+Shift+Up / Alt+Shift+Down, routed here by the frame's keys.
    function openAdjacentChannel(step: int, unreadOnly: bool): bool {
        return sidebar.model.openAdjacentChannel(step, unreadOnly);
    }

    // The title row moves the window like the rest of the frame's top edge.
    Item {
        id: titleRow
        objectName: "sidebar-title"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: Theme.headerHeight

        WindowDragArea {
            anchors.fill: parent
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.space4
            anchors.rightMargin: Theme.space4
            spacing: Theme.space2

            Image {
                source: "logo.png"
                sourceSize.width: Theme.iconMd * 2
                sourceSize.height: Theme.iconMd * 2
                Layout.preferredWidth: Theme.iconMd
                Layout.preferredHeight: Theme.iconMd
                smooth: true
                Accessible.ignored: true
            }

            Text {
                Layout.fillWidth: true
                text: qsTrId("nav.title")
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontLg
                font.weight: Theme.weightBold
                color: Theme.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    ListView {
        id: list
        objectName: "sidebar-list"
        anchors.top: titleRow.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: sidebar.activeSection === "home" || sidebar.activeSection === "dms"
        model: sidebar.model
        clip: true
        reuseItems: true
        // The rows beyond the screen are made a moment after the list first shows rows, so that
        // its first frame waits only for the rows it shows.
        cacheBuffer: warm ? Theme.sidebarCacheBuffer : 0
        property bool warm: false
        boundsBehavior: Flickable.StopAtBounds
        bottomMargin: Theme.space4
        activeFocusOnTab: true
        keyNavigationEnabled: false
        highlightFollowsCurrentItem: false
        currentIndex: -1
        Accessible.role: Accessible.List
        Accessible.name: qsTrId("ui.sidebar.title")

        function step(by: int) {
            const next = sidebar.model.nextFocusableRow(currentIndex, by);
            if (next >= 0) {
                currentIndex = next;
                positionViewAtIndex(next, ListView.Contain);
            }
        }

        // The pointer over the channel rows, followed here for all of them: the row under it is
        // hovered, the one pressed is down, a tap opens the channel of the row tapped. The other
        // rows are buttons that take the pointer themselves.
        readonly property int hoveredIndex: rowHover.hovered ? indexAt(rowHover.point.position.x + contentX,
                                                                       rowHover.point.position.y + contentY) : -1
        readonly property int pressedIndex: rowTap.pressed ? indexAt(rowTap.point.pressPosition.x + contentX,
                                                                     rowTap.point.pressPosition.y + contentY) : -1

        HoverHandler {
            id: rowHover
        }

        TapHandler {
            id: rowTap
            onTapped: {
                const row = list.itemAtIndex(list.indexAt(rowTap.point.position.x + list.contentX,
                                                          rowTap.point.position.y + list.contentY)) as ChannelRow;
                if (row)
                    row.clicked();
            }
        }

        Timer {
            interval: Theme.durationSlow
            running: list.count > 0 && !list.warm
            onTriggered: list.warm = true
        }

        Keys.onUpPressed: step(-1)
        Keys.onDownPressed: step(1)
        Keys.onReturnPressed: sidebar.model.activate(currentIndex)
        Keys.onEnterPressed: sidebar.model.activate(currentIndex)
        Keys.onSpacePressed: sidebar.model.activate(currentIndex)
        // A menu opened from the keys gives the keys back to the list when it closes.
        property bool menuFromKeys: false
        function openCurrentMenu() {
            const header = currentItem as SidebarSection;
            if (header) {
                menuFromKeys = true;
                header.openMenu();
            }
        }

        Keys.onRightPressed: openCurrentMenu()
        Keys.onMenuPressed: openCurrentMenu()
        onActiveFocusChanged: if (activeFocus && currentIndex < 0)
            step(1)

        delegate: DelegateChooser {
            role: "kind"

            DelegateChoice {
                roleValue: SidebarModel.NowHeading
                NowSection {}
            }

            DelegateChoice {
                roleValue: SidebarModel.NowCard
                NowCard {
                    width: ListView.view.width
                    current: list.activeFocus && list.currentIndex === index
                    onClicked: sidebar.model.activate(index)
                }
            }

            DelegateChoice {
                roleValue: SidebarModel.Shortcut
                ShortcutRow {
                    width: ListView.view.width
                    current: list.activeFocus && list.currentIndex === index
                    onClicked: if (hasAction)
                        sidebar.model.activate(index)
                }
            }

            DelegateChoice {
                roleValue: SidebarModel.SectionHeader
                SidebarSection {
                    width: ListView.view.width
                    current: list.activeFocus && list.currentIndex === index
                    onToggled: sidebar.model.toggleSection(key)
                    onMenuItemChosen: itemKey => sidebar.model.runMenuItem(itemKey)
                    onMenuClosed: if (list.menuFromKeys) {
                        list.menuFromKeys = false;
                        list.forceActiveFocus();
                    }
                }
            }

            DelegateChoice {
                roleValue: SidebarModel.EmptyText
                Text {
                    required property string title
                    objectName: "sidebar-empty-text"
                    width: ListView.view.width
                    leftPadding: Theme.sidebarIndent + Theme.space4
                    topPadding: Theme.space1
                    bottomPadding: Theme.space1
                    text: title
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSm
                    color: Theme.textSubtle
                }
            }

            DelegateChoice {
                roleValue: SidebarModel.DmsHeading
                Item {
                    id: dmsHeading
                    required property string title
                    objectName: "dms-heading"
                    width: ListView.view.width
                    implicitHeight: Theme.controlHeightLg

                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: Theme.space4
                        anchors.verticalCenter: parent.verticalCenter
                        text: dmsHeading.title
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontBase
                        font.weight: Theme.weightSemiBold
                        color: Theme.text
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }

                    IconButton {
                        objectName: "dms-new-message"
                        anchors.right: parent.right
                        anchors.rightMargin: Theme.space3
                        anchors.verticalCenter: parent.verticalCenter
                        size: Theme.controlHeightSm
                        iconSize: Theme.iconSm
                        iconName: "plus"
                        tip: qsTrId("common.newMessage")
                        onClicked: sidebar.newDirectMessageRequested()
                    }
                }
            }

            // Rows by what they show: the plain ones, the most, make no avatar or status dot.
            DelegateChoice {
                roleValue: SidebarModel.Channel
                DelegateChooser {
                    role: "look"

                    DelegateChoice {
                        roleValue: "direct"
                        DirectRow {
                            current: list.activeFocus && list.currentIndex === index
                            hovered: list.hoveredIndex === index
                            down: list.pressedIndex === index
                            onClicked: sidebar.model.activate(index)
                        }
                    }

                    DelegateChoice {
                        roleValue: "mission"
                        MissionRow {
                            current: list.activeFocus && list.currentIndex === index
                            hovered: list.hoveredIndex === index
                            down: list.pressedIndex === index
                            onClicked: sidebar.model.activate(index)
                        }
                    }

                    DelegateChoice {
                        ChannelRow {
                            current: list.activeFocus && list.currentIndex === index
                            hovered: list.hoveredIndex === index
                            down: list.pressedIndex === index
                            onClicked: sidebar.model.activate(index)
                        }
                    }
                }
            }
        }
    }

    ActivityFeed {
        anchors.top: titleRow.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: sidebar.activeSection === "activity"
        model: sidebar.activityModel
        onNavigateRequested: path => sidebar.navigateRequested(path)
    }

    Item {
        objectName: "sidebar-files"
        anchors.top: titleRow.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: Theme.sidebarFilesHeight
        visible: sidebar.activeSection === "files"

        Text {
            anchors.centerIn: parent
            text: qsTrId("common.files")
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontBase
            color: Theme.textSubtle
        }
    }
}
