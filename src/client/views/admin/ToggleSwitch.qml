import QtQuick
import QtQuick.Templates as T
import Calvex

// An on/off switch. A press asks for the opposite value (`toggled`); the owner sets `checked`.
T.AbstractButton {
    id: control

    property string accessibleName

    signal toggled(bool value)

    implicitWidth: Theme.switchWidth
    implicitHeight: Theme.switchHeight
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : Theme.opacityDisabled
    Accessible.role: Accessible.CheckBox
    Accessible.name: accessibleName
    Accessible.checked: checked
    Accessible.checkable: true
    onClicked: toggled(!checked)
    Keys.onSpacePressed: toggled(!checked)

    background: Rectangle {
        radius: height / 2
        color: control.checked ? Theme.accent : Theme.borderStrong
        border.width: control.visualFocus ? Theme.focusRingWidth : 0
        border.color: Theme.focusRing

        Rectangle {
            width: parent.height - 2 * Theme.spaceHalf
            height: width
            radius: width / 2
            y: Theme.spaceHalf
            x: control.checked ? parent.width - width - Theme.spaceHalf : Theme.spaceHalf
            color: Theme.textOnAccent
            Behavior on x {
                NumberAnimation {
                    duration: Theme.durationFast
                }
            }
        }
    }
}
