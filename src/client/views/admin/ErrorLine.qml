import QtQuick
import Calvex

// A dialog's red error line; takes no room while empty.
Text {
    property string message

    width: parent ? parent.width : implicitWidth
    visible: message.length > 0
    text: message
    wrapMode: Text.Wrap
    color: Theme.dangerText
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSm
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message
}
