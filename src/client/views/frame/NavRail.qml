pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Calvex

// The navigation rail down the left edge: a drag strip, the four section buttons (which choose
// what the sidebar shows and never navigate), and at the bottom the create, settings and user
// buttons. The create and user buttons are the anchors of their menus.
Rectangle {
    id: rail
    objectName: "nav-rail"

    required property ChatLayoutModel frame
    property WorkspaceRoot workspace

    readonly property alias createButton: createButton
    readonly property alias userButton: userButton

    implicitWidth: Theme.navRailWidth
    color: Theme.rail

    WindowDragArea {
        objectName: "nav-rail-drag"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: Theme.dragStripHeight
    }

    Column {
        anchors.top: parent.top
        anchors.topMargin: Theme.dragStripHeight
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: Theme.space1

        Repeater {
            model: [
                { key: "home", icon: "home", label: "common.home" },
                { key: "dms", icon: "direct", label: "common.directMessages" },
                { key: "activity", icon: "activity", label: "common.activity" },
                { key: "files", icon: "files", label: "common.files" }
            ]

            NavRailButton {
                required property var modelData

                objectName: "nav-rail-" + modelData.key
                iconName: modelData.icon
                text: qsTrId(modelData.label)
                highlighted: rail.frame.activeSection === modelData.key
                onClicked: rail.frame.activeSection = modelData.key
            }
        }
    }

    Column {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.space3
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: Theme.space2

        IconButton {
            id: createButton
            objectName: "nav-rail-plus"
            anchors.horizontalCenter: parent.horizontalCenter
            size: Theme.controlHeightLg
            round: true
            tone: "accent"
            iconName: "plus"
            iconSize: Theme.iconLg
            tip: qsTrId("common.create")
            tipBelow: false
            onClicked: rail.frame.toggleCreateMenu()
        }

        Separator {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Theme.space8
        }

        IconButton {
            objectName: "nav-rail-settings"
            anchors.horizontalCenter: parent.horizontalCenter
            size: Theme.controlHeightLg
            iconName: "settings"
            tip: qsTrId("common.settings")
            tipBelow: false
            onClicked: rail.frame.settingsOpen = true
        }

        Separator {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Theme.space8
        }

        T.Button {
            id: userButton
            objectName: "nav-rail-user"
            anchors.horizontalCenter: parent.horizontalCenter
            implicitWidth: Theme.controlHeightLg
            implicitHeight: Theme.controlHeightLg
            padding: 0
            focusPolicy: Qt.StrongFocus
            readonly property string userName: rail.workspace ? rail.workspace.currentUserName : ""

            Accessible.role: Accessible.Button
            Accessible.name: userName
            Keys.onReturnPressed: userButton.clicked()
            Keys.onEnterPressed: userButton.clicked()
            onClicked: rail.frame.toggleUserMenu()

            contentItem: Item {
                Avatar {
                    anchors.centerIn: parent
                    size: Theme.avatarMd
                    source: rail.workspace ? rail.workspace.currentUserAvatarUrl : ""
                    initials: rail.workspace ? rail.workspace.currentUserInitials : ""
                    name: userButton.userName
                }

                // Always green: it marks the user's own button, not their presence.
                Rectangle {
                    objectName: "nav-rail-user-dot"
                    x: parent.width / 2 + Theme.avatarMd / 2 - width + Theme.spaceHalf
                    y: parent.height / 2 + Theme.avatarMd / 2 - height + Theme.spaceHalf
                    width: Theme.dotMd + Theme.spaceHalf * 2
                    height: width
                    radius: width / 2
                    color: Theme.online
                    border.width: Theme.spaceHalf
                    border.color: Theme.rail
                }
            }

            background: Rectangle {
                radius: Theme.radiusLg
                color: rail.frame.userMenuOpen ? Theme.accentSubtle : userButton.hovered ? Theme.hover : Theme.transparent

                FocusRing {
                    anchors.margins: 0
                    shown: userButton.visualFocus
                    controlRadius: Theme.radiusLg
                }
            }

            Tip {
                text: userButton.userName
                visible: text.length > 0 && (userButton.hovered || userButton.visualFocus)
                x: userButton.width + Theme.space1
                y: (userButton.height - implicitHeight) / 2
            }
        }
    }
}
