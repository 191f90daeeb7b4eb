import QtQuick
import Calvex

// A direct conversation's picture: a 20-pixel rounded square with the partner's initial and their
// presence dot at its lower right. Drawn by itself rather than with the kit's Avatar: every row of
// the sidebar has one, and it never shows a picture.
Rectangle {
    id: direct

    property string initial
    property string presence: "offline"
    property bool active: false

    implicitWidth: Theme.avatarXs
    implicitHeight: Theme.avatarXs
    radius: Theme.radiusMd
    color: direct.active ? Theme.accentHover : Theme.textSubtle

    Accessible.role: Accessible.Graphic
    Accessible.name: initial

    Text {
        anchors.centerIn: parent
        text: direct.visible ? direct.initial : ""
        color: Theme.textOnAccent
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontXs
        font.weight: Theme.weightSemiBold
    }

    PresenceDot {
        objectName: "presence-dot"
        status: direct.presence
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: -Theme.spaceHalf
        anchors.bottomMargin: -Theme.spaceHalf
    }
}
