pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// The editor's context menu: for a misspelt word its suggestions and "add to dictionary", then
// cut, copy and paste; texts only, so that all of them line up.
Item {
    id: menu

    required property TextEdit area
    required property ComposerEditor controller
    property SpellChecker spellChecker
    property var word: ({})

    function openAt(x: real, y: real) {
        word = controller.misspeltWordAt(area.positionAt(x, y));
        anchor.x = x;
        anchor.y = y;
        // Above the point when the window has no room for it below (the composer sits at the
        // window's foot).
        const inWindow = area.mapToItem(null, x, y);
        const room = area.Window.window ? area.Window.window.height - inWindow.y : 0;
        popover.placement = room < popover.implicitHeight + Theme.space2 ? "above" : "below";
        popover.shown = true;
    }

    parent: area
    anchors.fill: parent

    Item {
        id: anchor

        width: Theme.borderWidth
        height: Theme.borderWidth
    }

    Popover {
        id: popover

        objectName: "spelling-menu"
        opener: anchor
        onDismissed: shown = false
        // Whatever was chosen, the keyboard goes back to the text.
        onClosed: menu.area.forceActiveFocus()

        Column {
            width: Theme.popoverWidth

            Repeater {
                model: menu.word.suggestions ? menu.word.suggestions : []
                delegate: MenuEntry {
                    required property string modelData
                    objectName: "spelling-suggestion"
                    width: parent ? parent.width : 0
                    text: modelData
                    font.weight: Theme.weightSemiBold
                    onClicked: {
                        popover.shown = false;
                        menu.controller.replaceWord(menu.word.start, menu.word.end, modelData);
                    }
                }
            }
            MenuEntry {
                visible: menu.word.word !== undefined && (!menu.word.suggestions || menu.word.suggestions.length === 0)
                width: parent.width
                enabled: false
                text: qsTrId("ui.composer.noSuggestions")
            }
            MenuEntry {
                objectName: "spelling-add"
                visible: menu.word.word !== undefined
                width: parent.width
                text: qsTrId("ui.composer.addToDictionary")
                onClicked: {
                    popover.shown = false;
                    if (menu.spellChecker)
                        menu.spellChecker.addToDictionary(menu.word.word);
                }
            }
            Separator {
                visible: menu.word.word !== undefined
                width: parent.width
            }
            MenuEntry {
                width: parent.width
                text: qsTrId("ui.composer.copy")
                enabled: menu.area.selectedText.length > 0
                onClicked: { popover.shown = false; menu.controller.copy(); }
            }
            MenuEntry {
                width: parent.width
                text: qsTrId("ui.composer.cut")
                enabled: menu.area.selectedText.length > 0
                onClicked: { popover.shown = false; menu.controller.cut(); }
            }
            MenuEntry {
                objectName: "composer-menu-paste"
                width: parent.width
                text: qsTrId("ui.composer.paste")
                onClicked: { popover.shown = false; menu.controller.paste(); }
            }
        }
    }
}
