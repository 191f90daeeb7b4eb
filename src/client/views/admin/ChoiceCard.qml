import QtQuick
import QtQuick.Templates as T
import Calvex

// One of a dialog's exclusive choices: a card with an icon, a title and a line; the chosen card
// is highlighted.
T.Button {
    id: card

    property string iconName
    property string title
    property string line

    checkable: true
    implicitHeight: Theme.choiceCardHeight
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.checked: checked
    Keys.onReturnPressed: card.clicked()

    background: Rectangle {
        radius: Theme.radiusLg
        color: card.checked ? Theme.accentSubtle : card.hovered ? Theme.hover : Theme.surface
        border.width: card.checked || card.visualFocus ? Theme.focusRingWidth : Theme.borderWidth
        border.color: card.checked || card.visualFocus ? Theme.focusRing : Theme.border
    }

    contentItem: Row {
        spacing: Theme.space3
        leftPadding: Theme.space3

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: card.iconName
            size: Theme.iconMd
            color: card.checked ? Theme.accentText : Theme.textMuted
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: card.title
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontBase
                font.weight: Theme.weightMedium
            }
            Text {
                text: card.line
                color: Theme.textSubtle
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontXs
            }
        }
    }
}
