import QtQuick
import Calvex

// A person's or an agent's picture, or, without one (or while it loads, or when it fails), their
// initials on a coloured ground. `iconName` shows an icon instead of initials (an agent's robot).
// `round` makes a circle, otherwise a rounded square.
Item {
    id: avatar

    property url source
    property string initials: "?"
    property string iconName
    property int size: Theme.avatarMd
    property bool round: true
    property color fill: Theme.accent
    property color foreground: Theme.textOnAccent
    property string name

    readonly property bool pictureShown: picture.status === Image.Ready

    implicitWidth: size
    implicitHeight: size

    Accessible.role: Accessible.Graphic
    Accessible.name: name

    Rectangle {
        id: ground
        anchors.fill: parent
        radius: avatar.round ? width / 2 : Theme.radiusMd
        color: avatar.fill
        visible: !avatar.pictureShown

        Icon {
            anchors.centerIn: parent
            visible: avatar.iconName.length > 0
            name: avatar.iconName
            size: Math.round(avatar.size * 0.6)
            color: avatar.foreground
        }

        Text {
            anchors.centerIn: parent
            visible: avatar.iconName.length === 0
            text: avatar.initials.length > 0 ? avatar.initials : Initials.firstLetter("")
            color: avatar.foreground
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(Theme.fontXs, Math.round(avatar.size * 0.4))
            font.weight: Theme.weightSemiBold
        }
    }

    Image {
        id: picture
        anchors.fill: parent
        source: avatar.source
        sourceSize.width: avatar.size * Screen.devicePixelRatio
        sourceSize.height: avatar.size * Screen.devicePixelRatio
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: true
        visible: avatar.pictureShown
    }
}
