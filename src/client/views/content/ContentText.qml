import QtQuick
import Calvex

// One run of formatted text, drawn by ContentTextView in a single layout pass; a table is laid
// out by Qt's rich text. Long words break; a link shows its address while the pointer is over it.
// Once the pointer rests over the run (or while it holds a selection) a read-only text edit stands
// in for it, spaced as the run is, so that its text can be selected and copied without anything
// moving.
Item {
    id: run

    property string markupText
    property bool table: false
    // 1 to 6 for a heading, 0 for body text.
    property int level: 0
    property color color: Theme.text
    // Small text (previews): the body and each heading level a step or two down the type scale.
    property bool small: false
    readonly property font textFont: Qt.font({
        family: Theme.fontFamily,
        pixelSize: small ? (level === 1 ? Theme.fontLg : level === 2 ? Theme.fontMd : level === 3 ? Theme.fontBase
                                                                                               : Theme.fontSm)
                         : (level === 1 ? Theme.font2xl : level === 2 ? Theme.fontXl : level === 3 ? Theme.fontLg
                                                                                                 : Theme.fontBase),
        weight: level > 0 ? Theme.weightBold : Theme.weightRegular
    })
    readonly property Text tableText: tableLoader.item as Text
    readonly property TextEdit editor: selector.item as TextEdit
    readonly property string hoveredLink: editor ? editor.hoveredLink
                                                 : hover.hovered && !table ? display.linkAt(hover.point.position.x,
                                                                                            hover.point.position.y)
                                                                           : ""
    // The pointer has stayed over the run a moment: a list scrolled under a still pointer passes
    // it over a run a frame, and the stand-in is made only for a pointer that stays.
    property bool rested: false
    readonly property string plainText: table ? (tableText ? tableText.text : "") : display.plainText

    signal linkActivated(string link)

    objectName: level > 0 ? "content-heading" : "content-text"
    implicitWidth: table ? tableLoader.implicitWidth : display.implicitWidth
    implicitHeight: table ? tableLoader.implicitHeight : display.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: plainText

    ContentTextView {
        id: display

        width: run.width
        visible: !run.table
        opacity: run.editor ? 0 : 1
        markup: run.table ? "" : run.markupText
        font: run.textFont
        color: run.color
        emojiFamily: Theme.emojiFamily
    }

    Loader {
        id: tableLoader

        width: run.width
        active: run.table
        sourceComponent: Text {
            textFormat: Text.RichText
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            linkColor: Theme.link
        }
        onLoaded: {
            const text = tableLoader.item as Text;
            text.text = Qt.binding(() => run.markupText);
            text.color = Qt.binding(() => run.color);
            text.font = Qt.binding(() => run.textFont);
            text.opacity = Qt.binding(() => run.editor ? 0 : 1);
        }
    }

    Loader {
        id: selector

        width: run.width
        active: (hover.hovered && run.rested) || selecting
        // Kept while the selection lasts, even when the pointer has left.
        property bool selecting: false
        source: "ContentSelection.qml"
        onLoaded: {
            const selection = selector.item as ContentSelection;
            selection.layout = run.table ? null : display;
            selection.color = Qt.binding(() => run.color);
            selection.font = Qt.binding(() => run.textFont);
            selection.text = Qt.binding(() => run.markupText);
            selection.linkOpened.connect(run.linkActivated);
            selection.selectedTextChanged.connect(() => selector.selecting = selection.selectedText.length > 0);
        }
    }

    // Without a pointer hovering (a touch), a tap still follows the link under it.
    TapHandler {
        enabled: !run.editor && !run.table
        onTapped: point => {
            const link = display.linkAt(point.position.x, point.position.y);
            if (link.length > 0)
                run.linkActivated(link);
        }
    }

    HoverHandler {
        id: hover

        cursorShape: run.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
        onHoveredChanged: run.rested = false
    }

    Timer {
        interval: Theme.durationNormal
        running: hover.hovered && !run.rested
        onTriggered: run.rested = true
    }

    // Made while the pointer is over a link: a message holds many runs, and few are ever hovered.
    Loader {
        id: tipLoader

        active: run.hoveredLink.length > 0
        sourceComponent: Tip {}
        onLoaded: (tipLoader.item as Tip).text = Qt.binding(() => run.hoveredLink)
    }
}
