import QtQuick
import Calvex

// The floating actions of a hovered (or focused) message, at its top right: react, pin or unpin,
// for the user's own messages edit and delete, and the message's menu. The message owns whether
// the picker and the menu are open, so that the toolbar stays while either is.
Rectangle {
    id: toolbar

    property bool pinned: false
    property bool own: false
    property bool pickerOpen: false
    property bool menuOpen: false

    signal react(string emoji)
    signal togglePin
    signal edit
    signal remove
    signal copy
    signal pickerRequested(bool open)
    signal menuRequested(bool open)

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
            highlighted: toolbar.pickerOpen
            onClicked: toolbar.pickerRequested(!toolbar.pickerOpen)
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
        IconButton {
            id: moreButton
            objectName: "action-more"
            iconName: "more-vertical"
            iconSize: Theme.iconSm
            size: Theme.controlHeightSm
            tip: qsTrId("common.more")
            tipBelow: false
            highlighted: toolbar.menuOpen
            onClicked: toolbar.menuRequested(!toolbar.menuOpen)
        }
    }

    // The picker and the menu are made the first time they open: a toolbar is made for every
    // message the pointer crosses, and almost none of them is ever asked for either. Once made they
    // stay until the toolbar goes, so that closing still fades out. The popovers close themselves
    // (Escape, a press outside, a choice): that is told back.
    function makePicker() {
        if (!pickerLoader.item)
            pickerLoader.setSource("ReactionPicker.qml", {
                "opener": reactButton,
                "shown": toolbar.pickerOpen
            });
    }
    function makeMenu() {
        if (!menuLoader.item)
            menuLoader.setSource("MessageMenu.qml", {
                "opener": moreButton,
                "shown": toolbar.menuOpen,
                "pinned": toolbar.pinned,
                "own": toolbar.own
            });
    }

    onPickerOpenChanged: {
        if (pickerLoader.item)
            (pickerLoader.item as ReactionPicker).shown = pickerOpen;
        else if (pickerOpen)
            makePicker();
    }
    onMenuOpenChanged: {
        if (menuLoader.item)
            (menuLoader.item as MessageMenu).shown = menuOpen;
        else if (menuOpen)
            makeMenu();
    }
    Component.onCompleted: {
        if (pickerOpen)
            makePicker();
        if (menuOpen)
            makeMenu();
    }

    Loader {
        id: pickerLoader
        onLoaded: {
            const picker = pickerLoader.item as ReactionPicker;
            picker.selected.connect(toolbar.react);
            picker.shownChanged.connect(() => {
                if (picker.shown !== toolbar.pickerOpen)
                    toolbar.pickerRequested(picker.shown);
            });
        }
    }

    Loader {
        id: menuLoader
        onLoaded: {
            const menu = menuLoader.item as MessageMenu;
            menu.pinned = Qt.binding(() => toolbar.pinned);
            menu.own = Qt.binding(() => toolbar.own);
            menu.shownChanged.connect(() => {
                if (menu.shown !== toolbar.menuOpen)
                    toolbar.menuRequested(menu.shown);
            });
            menu.reactChosen.connect(() => toolbar.pickerRequested(true));
            menu.copyChosen.connect(toolbar.copy);
            menu.pinChosen.connect(toolbar.togglePin);
            menu.editChosen.connect(toolbar.edit);
            menu.deleteChosen.connect(toolbar.remove);
        }
    }
}
