import QtQuick
import Calvex

// The content at "/": with channels the frame opens the first one at once (a pulsing ellipsis
// shows for that instant); without any, a welcome with the way to the channel directory.
Rectangle {
    id: home
    objectName: "home-view"

    required property ChatLayoutModel frame

    color: Theme.surface

    Text {
        objectName: "home-pending"
        anchors.centerIn: parent
        visible: home.frame.hasChannels
        text: qsTrId("ui.frame.pending")
        color: Theme.textSubtle
        font.family: Theme.fontFamily
        font.pixelSize: Theme.font3xl

        SequentialAnimation on opacity {
            running: home.frame.hasChannels
            loops: Animation.Infinite
            NumberAnimation { to: Theme.opacityDisabled; duration: Theme.durationPulse / 2 }
            NumberAnimation { to: 1; duration: Theme.durationPulse / 2 }
        }
    }

    Column {
        objectName: "home-empty"
        anchors.centerIn: parent
        visible: !home.frame.hasChannels
        spacing: Theme.space3

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Theme.emptyPictureSize + Theme.space6
            height: width
            radius: width / 2
            color: Theme.accentSubtle

            Icon {
                anchors.centerIn: parent
                name: "direct"
                size: Theme.emptyPictureSize - Theme.space4
                color: Theme.accent
            }
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTrId("nav.title")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.font3xl
            font.weight: Theme.weightBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTrId("common.noMessages")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontMd
        }

        TextButton {
            objectName: "home-browse"
            anchors.horizontalCenter: parent.horizontalCenter
            tone: "primary"
            iconName: "search"
            text: qsTrId("common.browseChannels")
            onClicked: home.frame.navigate("/browse")
        }
    }
}
