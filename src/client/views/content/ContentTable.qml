import QtQuick
import Calvex

// A table of a message, laid out by Qt's rich text. Once the pointer rests over it (or while it
// holds a selection) the same selectable stand-in as a text run's takes its place.
Item {
    id: table

    property string markupText
    property color color: Theme.text
    property bool small: false
    readonly property font textFont: Qt.font({
        family: Theme.fontFamily,
        pixelSize: small ? Theme.fontSm : Theme.fontBase
    })
    readonly property Text tableText: text
    readonly property TextEdit editor: selector.item as TextEdit
    readonly property string plainText: text.text
    property bool rested: false

    signal linkActivated(string link)

    objectName: "content-table"
    implicitWidth: text.implicitWidth
    implicitHeight: text.implicitHeight
    Accessible.role: Accessible.Table
    Accessible.name: plainText

    Text {
        id: text

        width: table.width
        opacity: table.editor ? 0 : 1
        text: table.markupText
        color: table.color
        font: table.textFont
        textFormat: Text.RichText
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        linkColor: Theme.link
    }

    Loader {
        id: selector

        property bool selecting: false

        width: table.width
        active: (hover.hovered && table.rested) || selecting
        source: "ContentSelection.qml"
        onLoaded: {
            const selection = selector.item as ContentSelection;
            selection.color = Qt.binding(() => table.color);
            selection.font = Qt.binding(() => table.textFont);
            selection.text = Qt.binding(() => table.markupText);
            selection.linkOpened.connect(table.linkActivated);
            selection.selectedTextChanged.connect(() => selector.selecting = selection.selectedText.length > 0);
        }
    }

    HoverHandler {
        id: hover

        cursorShape: table.editor && table.editor.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
        onHoveredChanged: table.rested = false
    }

    Timer {
        interval: Theme.durationNormal
        running: hover.hovered && !table.rested
        onTriggered: table.rested = true
    }
}
