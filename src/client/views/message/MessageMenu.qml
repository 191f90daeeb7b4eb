import QtQuick
import Calvex

// A message's menu, under the toolbar's "more" button: everything the toolbar offers, and copying
// the text. Opened with the keyboard (the menu key on the focused message) it takes the focus, and
// the arrows walk its entries.
Popover {
    id: menu

    property bool pinned: false
    property bool own: false

    signal reactChosen
    signal copyChosen
    signal pinChosen
    signal editChosen
    signal deleteChosen

    // The choice is told before the menu closes: closing may take the toolbar, and the menu with it.
    function choose(chosen) {
        chosen();
        menu.shown = false;
    }

    objectName: "message-menu"
    accessibleName: qsTrId("common.more")
    placement: "below-end"
    width: Theme.channelMenuWidth
    // Kept inside the window: by a message at an edge of the list it flips to the other side.
    margins: Theme.space2
    onDismissed: shown = false
    // The first entry holds the popup's focus from the moment it shows.
    onAboutToShow: first.focus = true

    Column {
        id: entries

        width: menu.availableWidth

        // The popup keeps the focus chain to its own entries.
        function step(forward: bool) {
            const at = entries.Window.activeFocusItem as Item;
            const next = (at ? at.nextItemInFocusChain(forward) : first) as Item;
            if (next)
                next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
        }

        Keys.onDownPressed: step(true)
        Keys.onUpPressed: step(false)

        MenuEntry {
            id: first
            objectName: "menu-react"
            focus: true
            width: entries.width
            iconName: "emoji"
            text: qsTrId("ui.message.react")
            onClicked: menu.choose(menu.reactChosen)
        }
        MenuEntry {
            objectName: "menu-copy"
            width: entries.width
            iconName: "copy"
            text: qsTrId("ui.message.copy")
            onClicked: menu.choose(menu.copyChosen)
        }
        MenuEntry {
            objectName: "menu-pin"
            width: entries.width
            iconName: "pin"
            iconColor: menu.pinned ? Theme.warning : Theme.textMuted
            text: menu.pinned ? qsTrId("common.unpinMessage") : qsTrId("common.pinMessage")
            onClicked: menu.choose(menu.pinChosen)
        }
        MenuEntry {
            objectName: "menu-edit"
            visible: menu.own
            width: entries.width
            iconName: "edit"
            text: qsTrId("ui.message.edit")
            onClicked: menu.choose(menu.editChosen)
        }
        MenuEntry {
            objectName: "menu-delete"
            visible: menu.own
            width: entries.width
            iconName: "delete"
            danger: true
            text: qsTrId("ui.message.delete")
            onClicked: menu.choose(menu.deleteChosen)
        }
    }
}
