import QtQuick
import Calvex

// A round presence dot: "online" green, "away" yellow, "offline" grey, "agent" blue. Given only
// `online`, the status follows it. `medium` draws the 12-pixel dot, otherwise 10 pixels.
Rectangle {
    id: dot

    property string status
    property bool online: false
    property bool medium: false
    readonly property string effectiveStatus: status.length > 0 ? status : online ? "online" : "offline"

    implicitWidth: medium ? Theme.dotLg : Theme.dotMd
    implicitHeight: implicitWidth
    width: implicitWidth
    height: implicitHeight
    radius: width / 2
    color: effectiveStatus === "online" ? Theme.online
         : effectiveStatus === "away" ? Theme.presenceAway
         : effectiveStatus === "agent" ? Theme.presenceAgent : Theme.offline
    border.width: Theme.borderWidth
    border.color: Theme.sidebar

    Accessible.role: Accessible.Indicator
    Accessible.name: effectiveStatus
}
