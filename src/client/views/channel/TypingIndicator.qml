pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// Who is typing, under the list, with three dots bouncing in turn.
Item {
    id: indicator

    required property ChannelViewModel page

    objectName: "typing-indicator"
    implicitHeight: Theme.typingLineHeight
    Component.onCompleted: page.setTypingShown(true)
    Component.onDestruction: page.setTypingShown(false)

    Row {
        visible: indicator.page.typingText.length > 0
        anchors.verticalCenter: parent.verticalCenter
        x: Theme.space4
        spacing: Theme.space2

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spaceHalf
            Repeater {
                model: 3
                delegate: Rectangle {
                    id: dot
                    required property int index
                    width: Theme.space1
                    height: Theme.space1
                    radius: width / 2
                    color: Theme.textSubtle
                    SequentialAnimation on y {
                        running: !Motion.reduced && indicator.page.typingText.length > 0
                        loops: Animation.Infinite
                        PauseAnimation { duration: dot.index * Theme.typingDotStagger }
                        NumberAnimation { from: 0; to: -Theme.spaceHalf * 2; duration: Theme.durationNormal }
                        NumberAnimation { from: -Theme.spaceHalf * 2; to: 0; duration: Theme.durationNormal }
                        PauseAnimation { duration: (2 - dot.index) * Theme.typingDotStagger }
                    }
                }
            }
        }
        Text {
            text: indicator.page.typingText
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontXs
            font.italic: true
        }
    }
}
