import QtQuick
import QtQuick.Layouts
import Calvex

// A day's heading, centred between two thin rules.
RowLayout {
    id: heading

    property string text

    spacing: Theme.space3

    Accessible.role: Accessible.Heading
    Accessible.name: text

    Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: Theme.space4
        implicitHeight: Theme.borderWidth
        color: Theme.separator
    }
    Text {
        text: heading.text
        color: Theme.textSubtle
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontXs
        font.weight: Theme.weightSemiBold
        topPadding: Theme.space2
        bottomPadding: Theme.space2
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.rightMargin: Theme.space4
        implicitHeight: Theme.borderWidth
        color: Theme.separator
    }
}
