import QtQuick
import QtQuick.Templates as T
import Calvex

// A tab of a dialog: its text, underlined in indigo while it is the one shown.
T.Button {
    id: tab

    checkable: false
    implicitWidth: implicitContentWidth + 2 * Theme.space3
    implicitHeight: Theme.controlHeight
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.selected: checked
    Keys.onReturnPressed: tab.clicked()

    background: Rectangle {
        color: tab.hovered ? Theme.hover : Theme.transparent
        radius: Theme.radiusMd
        border.width: tab.visualFocus ? Theme.focusRingWidth : 0
        border.color: Theme.focusRing
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: Theme.focusRingWidth
            color: tab.checked ? Theme.accent : Theme.transparent
        }
    }

    contentItem: Text {
        text: tab.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: tab.checked ? Theme.accentText : Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontBase
        font.weight: Theme.weightMedium
    }
}
