import QtQuick
import Calvex

// A direct conversation's picture: a 20-pixel rounded square with the partner's initial and their
// presence dot at its lower right.
Item {
    id: direct

    property string initial
    property string presence: "offline"
    property bool active: false

    implicitWidth: Theme.avatarXs
    implicitHeight: Theme.avatarXs

    Avatar {
        anchors.fill: parent
        size: Theme.avatarXs
        round: false
        initials: direct.initial
        fill: direct.active ? Theme.accentHover : Theme.textSubtle
        name: direct.initial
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
