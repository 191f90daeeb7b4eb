import QtQuick
import Calvex

// Over the message column while files are dragged over it.
Rectangle {
    objectName: "drop-overlay"
    color: Theme.backdrop

    Rectangle {
        anchors.fill: parent
        anchors.margins: Theme.space4
        radius: Theme.radiusXl
        color: Theme.accentSubtle
        opacity: 0.92
        border.width: Theme.focusRingWidth
        border.color: Theme.accent

        Column {
            anchors.centerIn: parent
            spacing: Theme.space3
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "upload"
                size: Theme.emptyPictureSize
                color: Theme.accent
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTrId("ui.channel.dropFiles")
                color: Theme.accentText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontLg
                font.weight: Theme.weightSemiBold
            }
        }
    }
}
