import QtQuick
import Calvex

// One setting: an icon tile, the title and its description, and the control at the right.
Item {
    id: row

    property string iconName
    property string title
    property string description
    default property alias control: slot.data

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(texts.implicitHeight, slot.childrenRect.height) + 2 * Theme.space3

    Rectangle {
        id: tile
        x: Theme.space3
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.settingTileSize
        height: width
        radius: Theme.radiusMd
        color: Theme.surfaceMuted

        Icon {
            anchors.centerIn: parent
            name: row.iconName
            size: Theme.iconSm
            color: Theme.textMuted
        }
    }

    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: Theme.space3
        anchors.right: slot.left
        anchors.rightMargin: Theme.space3
        anchors.verticalCenter: parent.verticalCenter

        Text {
            width: parent.width
            text: row.title
            wrapMode: Text.Wrap
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontBase
            font.weight: Theme.weightMedium
        }
        Text {
            width: parent.width
            visible: row.description.length > 0
            text: row.description
            wrapMode: Text.Wrap
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
        }
    }

    Item {
        id: slot
        anchors.right: parent.right
        anchors.rightMargin: Theme.space3
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
