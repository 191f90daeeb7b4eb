import QtQuick
import QtQuick.Templates as T
import Calvex

// A small button drawn as a link.
T.AbstractButton {
    id: control

    property color tint: Theme.link

    implicitWidth: contentItem.implicitWidth
    implicitHeight: contentItem.implicitHeight
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: Text {
        text: control.text
        color: control.tint
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSm
        font.underline: control.hovered || control.visualFocus
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
