import QtQuick
import Calvex

// The selectable stand-in of a ContentText: the same text, read-only, in rich text.
TextEdit {
    id: selection

    // The Text it stands in for.
    property Text source: null

    signal linkOpened(string link)

    readOnly: true
    selectByMouse: true
    persistentSelection: true
    text: source ? source.text : ""
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
    color: source ? source.color : Theme.text
    font: source ? source.font : Qt.font({})
    selectionColor: Theme.accent
    selectedTextColor: Theme.textOnAccent
    onLinkActivated: link => selection.linkOpened(link)
}
