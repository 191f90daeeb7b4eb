import QtQuick
import Calvex

// The create menu above the rail's plus button: a channel, a project or a direct conversation.
// Each entry closes the menu, then opens its dialog through the frame.
Popover {
    id: menu

    required property ChatLayoutModel frame

    objectName: "create-menu"
    placement: "above"
    accessibleName: qsTrId("common.create")
    shown: frame.createMenuOpen
    onDismissed: frame.createMenuOpen = false

    Column {
        width: Theme.popoverWidth

        MenuEntry {
            objectName: "create-menu-channel"
            width: parent.width
            iconName: "hash"
            text: qsTrId("channels.createChannel")
            onClicked: menu.frame.chooseCreateEntry("channel")
        }
        MenuEntry {
            objectName: "create-menu-project"
            width: parent.width
            iconName: "kanban"
            text: qsTrId("common.createProject")
            onClicked: menu.frame.chooseCreateEntry("project")
        }
        MenuEntry {
            objectName: "create-menu-direct"
            width: parent.width
            iconName: "chat"
            text: qsTrId("directs.newMessage")
            onClicked: menu.frame.chooseCreateEntry("direct")
        }
    }
}
