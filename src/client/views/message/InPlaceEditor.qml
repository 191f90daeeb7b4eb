import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Calvex

// Composer slot: a plain in-place editor for a message's text until the composer's own takes this
// place. Enter saves, Shift+Enter breaks the line, Escape cancels.
ColumnLayout {
    id: editor

    property bool active: false
    property string original

    signal saved(string text)
    signal cancelled

    spacing: Theme.space1
    onActiveChanged: if (active) {
        field.text = original;
        field.forceActiveFocus();
        field.cursorPosition = field.length;
    }

    T.TextArea {
        id: field
        objectName: "inline-editor"
        Layout.fillWidth: true
        wrapMode: TextEdit.Wrap
        padding: Theme.space2
        color: Theme.text
        selectionColor: Theme.accent
        selectedTextColor: Theme.textOnAccent
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontBase
        Accessible.role: Accessible.EditableText
        background: Rectangle {
            radius: Theme.radiusMd
            color: Theme.surface
            border.width: Theme.borderWidth
            border.color: Theme.accent
        }
        Keys.onPressed: event => {
            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !(event.modifiers & Qt.ShiftModifier)) {
                editor.saved(field.text);
                event.accepted = true;
            } else if (event.key === Qt.Key_Escape) {
                editor.cancelled();
                event.accepted = true;
            }
        }
    }
    Text {
        text: qsTrId("ui.message.editHint")
        color: Theme.textSubtle
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontXs
    }
}
