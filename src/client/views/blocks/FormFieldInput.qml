import QtQuick
import QtQuick.Controls.Basic as Basic
import Calvex

// One field of a form block, by its type: text, textarea, select, checkbox or date (a date typed
// as YYYY-MM-DD, kept as text).
Column {
    id: field

    required property var modelData

    readonly property string key: modelData.key
    readonly property string type: modelData.type
    readonly property bool invalid: modelData.error.length > 0

    signal edited(string key, var value)
    signal accepted

    objectName: "block-field-" + key
    spacing: Theme.space1

    Row {
        visible: field.type !== "checkbox"
        spacing: Theme.spaceHalf

        Text {
            text: field.modelData.label
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
            font.weight: Theme.weightMedium
        }

        Text {
            visible: field.modelData.required
            text: qsTrId("ui.blocks.requiredMark")
            color: Theme.danger
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
        }
    }

    InputField {
        objectName: "block-field-input-" + field.key
        visible: field.type === "text" || field.type === "date"
        width: field.width
        invalid: field.invalid
        placeholderText: field.type === "date" && field.modelData.placeholder.length === 0
                         ? qsTrId("ui.blocks.datePlaceholder") : field.modelData.placeholder
        text: field.modelData.value
        inputMethodHints: field.type === "date" ? Qt.ImhDate : Qt.ImhNone
        validator: field.type === "date" ? dateShape : null
        onTextEdited: field.edited(field.key, text)
        onAccepted: field.accepted()

        RegularExpressionValidator {
            id: dateShape

            regularExpression: /^[0-9]{0,4}(-[0-9]{0,2}(-[0-9]{0,2})?)?$/
        }
    }

    Basic.TextArea {
        objectName: "block-field-area-" + field.key
        visible: field.type === "textarea"
        width: field.width
        height: Math.max(Theme.blockTextAreaHeight, implicitHeight)
        placeholderText: field.modelData.placeholder
        placeholderTextColor: Theme.placeholder
        text: field.modelData.value
        wrapMode: TextEdit.Wrap
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontBase
        onTextChanged: if (activeFocus)
            field.edited(field.key, text)

        background: Rectangle {
            radius: Theme.radiusMd
            color: Theme.surface
            border.width: Theme.borderWidth
            border.color: field.invalid ? Theme.danger : Theme.borderStrong
        }
    }

    Basic.ComboBox {
        objectName: "block-field-select-" + field.key
        visible: field.type === "select"
        width: field.width
        textRole: "label"
        valueRole: "value"
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontBase
        model: [{
                "value": "",
                "label": field.modelData.placeholder.length > 0 ? field.modelData.placeholder
                                                                : qsTrId("ui.blocks.noChoice")
            }].concat(field.modelData.options)
        currentIndex: Math.max(0, indexOfValue(field.modelData.value))
        onActivated: field.edited(field.key, currentValue)

        background: Rectangle {
            implicitHeight: Theme.controlHeight
            radius: Theme.radiusMd
            color: Theme.surface
            border.width: Theme.borderWidth
            border.color: field.invalid ? Theme.danger : Theme.borderStrong
        }
    }

    Basic.CheckBox {
        objectName: "block-field-check-" + field.key
        visible: field.type === "checkbox"
        text: field.modelData.label + (field.modelData.required ? " " + qsTrId("ui.blocks.requiredMark") : "")
        checked: field.modelData.value === true
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSm
        onToggled: field.edited(field.key, checked)
    }

    Text {
        visible: field.invalid
        text: field.modelData.error
        color: Theme.danger
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontXs
    }
}
