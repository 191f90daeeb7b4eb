pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// One line of small grey items, each its icon and text.
Flow {
    id: context

    required property var items

    objectName: "block-context"
    spacing: Theme.space3

    Repeater {
        model: context.items

        Row {
            required property var modelData

            spacing: Theme.space1

            BlockIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: parent.modelData.icon.length > 0
                name: parent.modelData.icon
                size: Theme.iconXs
                color: Theme.textSubtle
            }

            Text {
                text: parent.modelData.text
                color: Theme.textSubtle
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSm
            }
        }
    }
}
