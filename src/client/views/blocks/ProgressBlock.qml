import QtQuick
import Calvex

// A bar, filled to the percentage and moving smoothly when it changes, and "done/total — n%".
Row {
    id: progressBlock

    required property string progressText
    required property real progress

    objectName: "block-progress"
    spacing: Theme.space3

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(Theme.blockProgressMaxWidth, progressBlock.width - label.width - progressBlock.spacing)
        height: Theme.blockProgressHeight
        radius: Theme.radiusFull
        color: Theme.surfaceSunken

        Rectangle {
            objectName: "block-progress-fill"
            width: parent.width * progressBlock.progress
            height: parent.height
            radius: Theme.radiusFull
            color: Theme.accent

            Behavior on width {
                NumberAnimation { duration: Theme.durationSlow * 2 }
            }
        }
    }

    Text {
        id: label

        objectName: "block-progress-text"
        text: progressBlock.progressText
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSm
    }
}
