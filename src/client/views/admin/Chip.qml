import QtQuick
import QtQuick.Templates as T
import Calvex

// A picked person or agent in a dialog: an optional icon, the name and a cross; a click removes it.
T.Button {
    id: chip

    property string iconName
    property string label

    implicitWidth: implicitContentWidth + 2 * Theme.space2
    implicitHeight: Theme.controlHeightSm
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: label
    Keys.onReturnPressed: chip.clicked()

    background: Rectangle {
        radius: Theme.radiusFull
        color: chip.hovered ? Theme.accentSubtle : Theme.surfaceMuted
        border.width: chip.visualFocus ? Theme.focusRingWidth : Theme.borderWidth
        border.color: chip.visualFocus ? Theme.focusRing : Theme.border
    }

    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        Row {
            anchors.centerIn: parent
            spacing: Theme.space1

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.iconName.length > 0
                name: chip.iconName
                size: Theme.iconXs
                color: Theme.agent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.label
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSm
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "close"
                size: Theme.iconXs
                color: Theme.textSubtle
            }
        }
    }
}
