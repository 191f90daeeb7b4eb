import QtQuick
import Calvex

// A box of settings opened by its title in small upper-case letters.
Column {
    id: section

    property string title
    default property alias rows: box.data

    width: parent ? parent.width : implicitWidth
    spacing: Theme.space1_5

    Text {
        text: section.title.toUpperCase()
        color: Theme.textSubtle
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontXs
        font.weight: Theme.weightSemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: section.title
    }

    Rectangle {
        width: parent.width
        implicitHeight: box.implicitHeight
        radius: Theme.radiusLg
        color: Theme.surface
        border.width: Theme.borderWidth
        border.color: Theme.border

        Column {
            id: box
            width: parent.width
        }
    }
}
