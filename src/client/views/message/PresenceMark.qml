import QtQuick
import Calvex

// The presence dot on an avatar's corner: online, away, offline or agent.
Rectangle {
    id: mark

    property string status: "offline"

    implicitWidth: Theme.dotMd
    implicitHeight: Theme.dotMd
    radius: width / 2
    border.width: Theme.focusRingWidth
    border.color: Theme.surface
    color: status === "online" ? Theme.online
         : status === "away" ? Theme.presenceAway
         : status === "agent" ? Theme.presenceAgent : Theme.offline
}
