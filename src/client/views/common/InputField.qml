import QtQuick
import QtQuick.Templates as T
import Calvex

// A single-line text field with a placeholder, an optional leading icon and a focus ring.
// `invalid` draws it red.
T.TextField {
    id: control

    property string iconName
    property bool invalid: false

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            placeholderText ? placeholder.implicitWidth + leftPadding + rightPadding : 0)
                   || contentWidth + leftPadding + rightPadding
    implicitHeight: Theme.controlHeightLg
    leftPadding: iconName.length > 0 ? Theme.space3 + Theme.iconSm + Theme.space2 : Theme.space3
    rightPadding: Theme.space3
    verticalAlignment: TextInput.AlignVCenter
    color: Theme.text
    selectionColor: Theme.accent
    selectedTextColor: Theme.textOnAccent
    placeholderTextColor: Theme.placeholder
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontBase
    selectByMouse: true
    opacity: enabled ? 1 : Theme.opacityDisabled

    Accessible.role: Accessible.EditableText
    Accessible.name: placeholderText
    Accessible.description: text

    Icon {
        x: Theme.space3
        anchors.verticalCenter: parent.verticalCenter
        visible: control.iconName.length > 0
        name: control.iconName
        size: Theme.iconSm
        color: Theme.textSubtle
    }

    Text {
        id: placeholder
        x: control.leftPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        visible: !control.length && !control.preeditText
    }

    background: Rectangle {
        radius: Theme.radiusLg
        color: Theme.surface
        border.width: control.activeFocus ? Theme.focusRingWidth : Theme.borderWidth
        border.color: control.invalid ? Theme.danger : control.activeFocus ? Theme.focusRing : Theme.borderStrong
    }
}
