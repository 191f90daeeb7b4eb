pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// A row of buttons. After a click every button is disabled and the clicked one spins in place of
// its icon, until the message goes away.
Flow {
    id: actions

    required property int index
    required property var items
    required property bool disabled

    signal action(int row, string actionId)

    objectName: "block-actions"
    spacing: Theme.space2

    Repeater {
        model: actions.items

        TextButton {
            id: button

            required property var modelData

            objectName: "block-action-" + button.modelData.actionId
            text: button.modelData.text
            tone: button.modelData.tone
            // The one button icon blocks name, in our icon names.
            iconName: button.modelData.busy ? "" : button.modelData.icon === "user-plus" ? "person-add" : ""
            // The spinner stands where the icon was.
            leftPadding: button.modelData.busy ? Theme.space3 + Theme.iconSm + spacing : Theme.space3
            enabled: !actions.disabled
            onClicked: actions.action(actions.index, button.modelData.actionId)

            BlockIcon {
                x: Theme.space3
                anchors.verticalCenter: parent.verticalCenter
                visible: button.modelData.busy
                name: "loader"
                color: button.labelColor
            }
        }
    }
}
