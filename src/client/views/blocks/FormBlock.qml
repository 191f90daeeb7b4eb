pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// A small form: each field's label (a red "*" when required) above its input and its error in red
// under it, then the submit button. Once submitted every input and the button are disabled and
// the button spins. Addressed to another user, only a waiting note shows.
Column {
    id: form

    required property int index
    required property var formFields
    required property string submitLabel
    required property bool disabled
    required property bool formVisible

    signal fieldChanged(int row, string key, var value)
    signal submit(int row)

    objectName: "block-form"
    spacing: Theme.space3

    Rectangle {
        objectName: "block-form-waiting"
        visible: !form.formVisible
        width: Math.min(form.width, waiting.implicitWidth + 2 * Theme.space3)
        height: waiting.implicitHeight + 2 * Theme.space2
        radius: Theme.radiusMd
        color: Theme.warningSubtle

        Row {
            id: waiting

            anchors.centerIn: parent
            spacing: Theme.space1_5

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "clock"
                size: Theme.iconSm
                color: Theme.warningText
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTrId("ui.blocks.pendingValidation")
                color: Theme.warningText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSm
            }
        }
    }

    Repeater {
        model: form.formVisible ? form.formFields : []

        FormFieldInput {
            width: Math.min(form.width, Theme.blockFormWidth)
            enabled: !form.disabled
            onEdited: (key, value) => form.fieldChanged(form.index, key, value)
            onAccepted: form.submit(form.index)
        }
    }

    TextButton {
        id: submitButton

        objectName: "block-form-submit"
        visible: form.formVisible
        tone: "primary"
        text: form.submitLabel
        enabled: !form.disabled
        leftPadding: form.disabled ? Theme.space3 + Theme.iconSm + spacing : Theme.space3
        onClicked: form.submit(form.index)

        BlockIcon {
            x: Theme.space3
            anchors.verticalCenter: parent.verticalCenter
            visible: form.disabled
            name: "loader"
            color: submitButton.labelColor
        }
    }
}
