import QtQuick
import Calvex

// A key in a small frame and what it does ("↵ open").
Row {
    id: hint

    property string keys
    property string hint

    spacing: Theme.space1_5

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: keyText.implicitWidth + 2 * Theme.space1_5
        implicitHeight: keyText.implicitHeight + Theme.space1
        radius: Theme.radiusSm
        color: Theme.surfaceSunken
        border.width: Theme.borderWidth
        border.color: Theme.border

        Text {
            id: keyText
            anchors.centerIn: parent
            text: hint.keys
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontXs
        }
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: hint.hint
        color: Theme.textSubtle
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontXs
    }
}
