pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Calvex

// An entry of the shortcut block: icon, label and badge. Without a badge it is dimmed, and it
// brightens on hover when it leads somewhere; one without an action keeps the default pointer.
T.AbstractButton {
    id: shortcut

    required property int index
    required property string key
    required property string title
    required property string iconName
    required property string unreadBadge
    required property string unreadLabel
    required property bool dimmed
    required property bool hasAction
    property bool current: false

    objectName: "shortcut-" + key
    implicitHeight: Theme.controlHeightSm
    leftPadding: Theme.space4
    rightPadding: Theme.space4
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    opacity: !dimmed || (hasAction && hovered) ? 1.0 : Theme.sidebarDimmedOpacity

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: unreadLabel

    HoverHandler {
        cursorShape: shortcut.hasAction ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    background: Rectangle {
        anchors.fill: parent
        anchors.leftMargin: Theme.space2
        anchors.rightMargin: Theme.space2
        radius: Theme.radiusMd
        color: shortcut.hasAction && shortcut.hovered ? Theme.hover : Theme.transparent

        FocusRing {
            anchors.margins: 0
            shown: shortcut.current
        }
    }

    contentItem: RowLayout {
        spacing: Theme.space2

        Icon {
            name: shortcut.iconName
            size: Theme.iconSm
            color: Theme.textMuted
        }

        Text {
            Layout.fillWidth: true
            text: shortcut.title
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontBase
            color: Theme.text
        }

        UnreadBadge {
            text: shortcut.unreadBadge
            label: shortcut.unreadLabel
        }
    }
}
