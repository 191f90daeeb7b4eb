import QtQuick
import Calvex

// The floating actions of a hovered (or focused) message, at its top right: react, copy, pin or
// unpin, and for the user's own messages edit and delete. It stays while the reaction picker is
// open.
Rectangle {
    id: toolbar

    property bool pinned: false
    property bool own: false
    readonly property bool pickerOpen: picker.shown

    signal react(string emoji)
    signal togglePin
    signal edit
    signal remove
    signal copy

    function openPicker() {
        picker.shown = true;
    }

    objectName: "hover-toolbar"
    implicitWidth: buttons.implicitWidth + 2 * Theme.spaceHalf
    implicitHeight: buttons.implicitHeight + 2 * Theme.spaceHalf
    radius: Theme.radiusMd
    color: Theme.raised
    border.width: Theme.borderWidth
    border.color: Theme.border

    Row {
        id: buttons
        anchors.centerIn: parent

        IconButton {
            id: reactButton
            objectName: "action-react"
            iconName: "emoji"
            iconSize: Theme.iconSm
            size: Theme.controlHeightSm
            tip: qsTrId("ui.message.react")
            tipBelow: false
            highlighted: picker.shown
            onClicked: picker.shown = !picker.shown
        }
        IconButton {
            objectName: "action-copy"
            iconName: "copy"
            iconSize: Theme.iconSm
            size: Theme.controlHeightSm
            tip: qsTrId("ui.message.copy")
            tipBelow: false
            onClicked: toolbar.copy()
        }
        IconButton {
            objectName: "action-pin"
            iconName: "pin"
            iconSize: Theme.iconSm
            size: Theme.controlHeightSm
            iconColor: toolbar.pinned ? Theme.warning : Theme.textMuted
            tip: toolbar.pinned ? qsTrId("common.unpinMessage") : qsTrId("common.pinMessage")
            tipBelow: false
            onClicked: toolbar.togglePin()
        }
        IconButton {
            objectName: "action-edit"
            visible: toolbar.own
            iconName: "edit"
            iconSize: Theme.iconSm
            size: Theme.controlHeightSm
            tip: qsTrId("ui.message.edit")
            tipBelow: false
            onClicked: toolbar.edit()
        }
        IconButton {
            objectName: "action-delete"
            visible: toolbar.own
            iconName: "delete"
            iconSize: Theme.iconSm
            size: Theme.controlHeightSm
            iconColor: Theme.danger
            tip: qsTrId("ui.message.delete")
            tipBelow: false
            onClicked: toolbar.remove()
        }
    }

    ReactionPicker {
        id: picker
        opener: reactButton
        onSelected: emoji => toolbar.react(emoji)
    }
}
