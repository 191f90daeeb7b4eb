import QtQuick
import QtQuick.Templates as T
import Calvex

// The floating "↓ N nouveaux messages" pill over the list's bottom.
T.Button {
    id: control

    objectName: "unseen-button"
    implicitWidth: contentItem.implicitWidth + 2 * Theme.space4
    implicitHeight: Theme.controlHeight
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text

    background: Rectangle {
        radius: height / 2
        color: control.down ? Theme.accentPressed : control.hovered ? Theme.accentHover : Theme.accent
        FocusRing {
            shown: control.visualFocus
            controlRadius: height / 2
        }
    }
    contentItem: Text {
        text: control.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Theme.textOnAccent
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSm
        font.weight: Theme.weightSemiBold
    }
}
