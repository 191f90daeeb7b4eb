import QtQuick
import Calvex

// The formatted body of a message. Content slot: the rendering pipeline's MessageContent takes
// this place; until then the text shows as written.
Text {
    property string content
    property bool deleted: false
    property bool agent: false

    text: deleted ? qsTrId("ui.message.deleted") : content
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: deleted ? Theme.textSubtle : agent ? Theme.text : Theme.textMuted
    font.italic: deleted
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontBase
    lineHeight: Theme.lineHeight
}
