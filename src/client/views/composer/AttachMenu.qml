import QtQuick
import Calvex

// The attach button's menu: upload from the computer, an existing document, a text snippet.
Popover {
    id: menu

    signal upload
    signal chooseDocument
    signal snippet

    objectName: "attach-menu"
    placement: "above"
    onDismissed: shown = false

    Column {
        width: Theme.popoverWidth

        MenuEntry {
            objectName: "attach-upload"
            width: parent.width
            iconName: "upload"
            text: qsTrId("common.composer.uploadComputer")
            onClicked: { menu.shown = false; menu.upload(); }
        }
        MenuEntry {
            objectName: "attach-document"
            width: parent.width
            iconName: "file-text"
            text: qsTrId("common.composer.chooseDocument")
            onClicked: { menu.shown = false; menu.chooseDocument(); }
        }
        MenuEntry {
            objectName: "attach-snippet"
            width: parent.width
            iconName: "snippet"
            text: qsTrId("common.composer.textSnippet")
            onClicked: { menu.shown = false; menu.snippet(); }
        }
    }
}
