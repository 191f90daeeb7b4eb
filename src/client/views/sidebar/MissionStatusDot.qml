import QtQuick
import Calvex

// A mission's status: an 8-pixel pulsing dot while the agent works (amber when it waits for an
// answer), a hollow grey ring otherwise. The tooltip says the status.
Rectangle {
    id: mission

    property string kind   // "pulsing", "hollow" or "" (nothing)
    property string tone: "indigo"
    property string tooltip

    implicitWidth: Theme.dotSm
    implicitHeight: Theme.dotSm
    visible: kind.length > 0
    radius: width / 2
    color: kind === "pulsing" ? (tone === "amber" ? Theme.warning : Theme.accent) : Theme.transparent
    border.width: kind === "hollow" ? Theme.borderWidth : 0
    border.color: Theme.textSubtle

    Accessible.role: Accessible.Indicator
    Accessible.name: tooltip

    SequentialAnimation on opacity {
        running: mission.visible && mission.kind === "pulsing"
        loops: Animation.Infinite
        alwaysRunToEnd: true
        NumberAnimation { to: Theme.opacityDisabled; duration: Theme.durationPulse; easing.type: Easing.InOutSine }
        NumberAnimation { to: 1.0; duration: Theme.durationPulse; easing.type: Easing.InOutSine }
    }

    HoverHandler {
        id: hover
    }

    Tip {
        text: mission.tooltip
        visible: hover.hovered
        y: mission.height + Theme.space1
    }
}
