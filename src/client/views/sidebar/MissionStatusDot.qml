import QtQuick
import Calvex

// A mission's status: an 8-pixel pulsing dot while the agent works (amber when it waits for an
// answer), a hollow grey ring otherwise. The tooltip says the status.
Item {
    id: mission

    property string kind   // "pulsing", "hollow" or "" (nothing)
    property string tone: "indigo"
    property string tooltip

    implicitWidth: Theme.dotSm
    implicitHeight: Theme.dotSm
    visible: kind.length > 0

    Accessible.role: Accessible.Indicator
    Accessible.name: tooltip

    Rectangle {
        id: dot
        anchors.fill: parent
        radius: width / 2
        color: mission.kind === "pulsing" ? (mission.tone === "amber" ? Theme.warning : Theme.accent)
                                          : Theme.transparent
        border.width: mission.kind === "hollow" ? Theme.borderWidth : 0
        border.color: Theme.textSubtle

        SequentialAnimation on opacity {
            running: mission.visible && mission.kind === "pulsing"
            loops: Animation.Infinite
            alwaysRunToEnd: true
            NumberAnimation { to: Theme.opacityDisabled; duration: Theme.durationPulse; easing.type: Easing.InOutSine }
            NumberAnimation { to: 1.0; duration: Theme.durationPulse; easing.type: Easing.InOutSine }
        }
    }

    HoverHandler {
        id: hover
    }

    Tip {
        text: mission.tooltip
        visible: hover.hovered && mission.tooltip.length > 0
        y: mission.height + Theme.space1
    }
}
