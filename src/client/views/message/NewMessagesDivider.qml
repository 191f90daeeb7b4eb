import QtQuick
import QtQuick.Layouts
import Calvex

// "Nouveaux messages" between two indigo rules: where the user's reading stopped.
RowLayout {
    spacing: Theme.space2

    Accessible.role: Accessible.Separator
    Accessible.name: label.text

    Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: Theme.space4
        implicitHeight: Theme.borderWidth
        color: Theme.accent
    }
    Text {
        id: label
        text: qsTrId("common.newMessages")
        color: Theme.accentText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontXs
        font.weight: Theme.weightSemiBold
        topPadding: Theme.space1
        bottomPadding: Theme.space1
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.rightMargin: Theme.space4
        implicitHeight: Theme.borderWidth
        color: Theme.accent
    }
}
