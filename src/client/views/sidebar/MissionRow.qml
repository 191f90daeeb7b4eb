pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// A mission channel's row: the channel row with the mission's status dot before its marker and
// badges, when the mission has a status.
ChannelRow {
    id: row

    required property string missionDot
    required property string missionTone
    required property string missionTooltip

    markShown: missionDot.length > 0

    MissionStatusDot {
        objectName: "mission-status-dot"
        parent: row.markSlot
        kind: row.missionDot
        tone: row.missionTone
        tooltip: row.missionTooltip
    }
}
