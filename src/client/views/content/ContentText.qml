import QtQuick
import Calvex

// One run of formatted text, drawn by ContentTextView in a single layout pass. Long words break; a
// link shows its address while the pointer is over it. Once the pointer rests over the run (or
// while it holds a selection) a read-only text edit stands in for it, spaced as the run is, so
// that its text can be selected and copied without anything moving.
//
// The run is the list's most frequent item: it follows the pointer itself, and makes nothing more
// until the pointer stays.
ContentTextView {
    id: run

    property alias markupText: run.markup
    // 1 to 6 for a heading, 0 for body text.
    property int level: 0
    // Small text (previews): the body and each heading level a step or two down the type scale.
    property bool small: false
    property bool italic: false
    readonly property font textFont: Qt.font({
        family: Theme.fontFamily,
        pixelSize: small ? (level === 1 ? Theme.fontLg : level === 2 ? Theme.fontMd : level === 3 ? Theme.fontBase
                                                                                               : Theme.fontSm)
                         : (level === 1 ? Theme.font2xl : level === 2 ? Theme.fontXl : level === 3 ? Theme.fontLg
                                                                                                 : Theme.fontBase),
        weight: level > 0 ? Theme.weightBold : Theme.weightRegular,
        italic: italic
    })
    readonly property TextEdit editor: selector.item as TextEdit

    objectName: level > 0 ? "content-heading" : "content-text"
    interactive: true
    restDelay: Theme.durationNormal
    font: textFont
    color: Theme.text
    emojiFamily: Theme.emojiFamily
    textHidden: editor !== null
    Accessible.role: Accessible.StaticText
    Accessible.name: plainText

    Loader {
        id: selector

        // Kept while the selection lasts, even when the pointer has left.
        property bool selecting: false

        width: run.width
        active: (run.hovered && run.rested) || selecting
        source: "ContentSelection.qml"
        onLoaded: {
            const selection = selector.item as ContentSelection;
            selection.layout = run;
            selection.color = Qt.binding(() => run.color);
            selection.font = Qt.binding(() => run.textFont);
            selection.text = Qt.binding(() => run.markupText);
            selection.linkOpened.connect(run.linkActivated);
            selection.selectedTextChanged.connect(() => selector.selecting = selection.selectedText.length > 0);
        }
    }
}
