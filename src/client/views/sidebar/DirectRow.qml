pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// A direct conversation's row: the channel row with the partner's initial and presence in place of
// the icon, and the last message under the name.
ChannelRow {
    id: row

    required property string initial
    required property string presence

    DirectAvatar {
        parent: row.leadSlot
        anchors.fill: parent
        initial: row.initial
        presence: row.presence
        active: row.active
    }
}
