import QtQuick
import Calvex

// One run of formatted text: StyledText unless the part needs rich text (chips, inline code,
// tables). Long words break; a link shows its address while the pointer is over it. While the
// pointer is over the run (or it holds a selection) a read-only text edit stands in for it, so
// that its text can be selected and copied; the cheaper Text draws it the rest of the time.
Item {
    id: run

    property string markupText
    property bool richText: false
    // 1 to 6 for a heading, 0 for body text.
    property int level: 0
    property color color: Theme.text
    readonly property int textFormat: display.textFormat
    readonly property TextEdit editor: selector.item as TextEdit
    readonly property string hoveredLink: editor ? editor.hoveredLink : display.hoveredLink

    signal linkActivated(string link)

    objectName: level > 0 ? "content-heading" : "content-text"
    implicitWidth: display.implicitWidth
    implicitHeight: display.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: display.text

    Text {
        id: display

        width: run.width
        opacity: run.editor ? 0 : 1
        text: run.markupText
        textFormat: run.richText ? Text.RichText : Text.StyledText
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        color: run.color
        linkColor: Theme.link
        font.family: Theme.fontFamily
        font.pixelSize: run.level === 1 ? Theme.font2xl : run.level === 2 ? Theme.fontXl
                        : run.level === 3 ? Theme.fontLg : Theme.fontBase
        font.weight: run.level > 0 ? Theme.weightBold : Theme.weightRegular
        onLinkActivated: link => run.linkActivated(link)
    }

    Loader {
        id: selector

        width: run.width
        active: hover.hovered || selecting
        // Kept while the selection lasts, even when the pointer has left.
        property bool selecting: false
        source: "ContentSelection.qml"
        onLoaded: {
            const selection = selector.item as ContentSelection;
            selection.source = display;
            selection.linkOpened.connect(run.linkActivated);
            selection.selectedTextChanged.connect(() => selector.selecting = selection.selectedText.length > 0);
        }
    }

    HoverHandler {
        id: hover

        cursorShape: run.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
    }

    Tip {
        visible: run.hoveredLink.length > 0
        text: run.hoveredLink
    }
}
