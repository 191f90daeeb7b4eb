import QtQuick
import Calvex

// The selectable stand-in of a ContentText: the same markup, read-only, in rich text, given the
// run's spacing by the run's layout (none for a table, which Qt's rich text lays out both ways).
// It also tells the address of the link under the pointer.
TextEdit {
    id: selection

    property ContentTextView layout: null
    readonly property string shownLink: layout ? layout.hoveredLink : hoveredLink

    signal linkOpened(string link)

    // Set while the document is being compacted: the change it makes reports a new text.
    property bool compacting: false

    function compact() {
        if (!selection.layout || selection.compacting)
            return;
        selection.compacting = true;
        selection.layout.compact(selection.textDocument);
        selection.compacting = false;
    }

    readOnly: true
    selectByMouse: true
    persistentSelection: true
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
    selectionColor: Theme.accent
    selectedTextColor: Theme.textOnAccent
    onTextChanged: compact()
    onFontChanged: compact()
    onLayoutChanged: compact()
    onLinkActivated: link => selection.linkOpened(link)

    Tip {
        visible: selection.shownLink.length > 0
        text: selection.shownLink
    }
}
