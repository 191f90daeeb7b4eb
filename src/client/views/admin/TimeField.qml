import QtQuick
import QtQuick.Templates as T
import Calvex

// An hours:minutes field ("22:00"). A valid time typed and confirmed is handed on with `edited`;
// anything else goes back to the value shown.
T.TextField {
    id: field

    property string value
    property string accessibleName

    signal edited(string text)

    implicitWidth: Theme.timeFieldWidth
    implicitHeight: Theme.controlHeight
    horizontalAlignment: TextInput.AlignHCenter
    verticalAlignment: TextInput.AlignVCenter
    inputMask: "99:99"
    validator: RegularExpressionValidator {
        regularExpression: /([01][0-9]|2[0-3]):[0-5][0-9]/
    }
    text: value
    color: Theme.text
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontBase
    Accessible.role: Accessible.EditableText
    Accessible.name: accessibleName
    onEditingFinished: {
        if (acceptableInput && text !== value)
            edited(text);
        else
            text = value;
    }

    background: Rectangle {
        radius: Theme.radiusMd
        color: Theme.surface
        border.width: field.activeFocus ? Theme.focusRingWidth : Theme.borderWidth
        border.color: field.activeFocus ? Theme.focusRing : Theme.borderStrong
    }
}
