pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// One channel of the sidebar: its icon, its name, the draft marker and the two badges. The row that
// calls for attention has a bold, bright name; the active row is indigo with white text. A click
// opens the channel (the list forwards it to the model). DirectRow and MissionRow add a
// conversation's avatar and last message, and a mission's status dot.
//
// The sidebar makes dozens of these as it opens, so a row is a plain item placed by anchors, and
// what only some rows show (the preview line, the marker and badges, the focus ring) is made only
// in the rows that show it. The pointer is followed by the list, which tells each row whether it is
// hovered or pressed and calls `clicked` on the row tapped.
Item {
    id: row

    required property int index
    required property string channelId
    required property string title
    required property string subtitle
    required property string iconName
    required property string iconTone
    required property bool isDirect
    required property bool showDraft
    required property string mentionBadge
    required property string mentionLabel
    required property string unreadBadge
    required property string unreadLabel
    required property bool attention
    required property bool active
    // The keyboard cursor of the list is on this row; the pointer is over it, or pressing it.
    property bool current: false
    property bool hovered: false
    property bool down: false
    // The row's fill, drawn under its content.
    readonly property Item background: fill
    // Where DirectRow puts the avatar (in place of the icon) and MissionRow its dot (before the
    // draft marker and the badges), shown while markShown holds.
    readonly property Item leadSlot: lead
    readonly property Item markSlot: mark
    property bool markShown: false

    signal clicked

    objectName: "channel-row-" + channelId
    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: Math.max(Theme.controlHeightSm, texts.implicitHeight + 2 * Theme.space1)

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: mentionLabel.length > 0 ? mentionLabel : unreadLabel
    Accessible.onPressAction: row.clicked()

    Rectangle {
        id: fill
        anchors.fill: parent
        anchors.leftMargin: Theme.space2
        anchors.rightMargin: Theme.space2
        radius: Theme.radiusMd
        color: row.active ? Theme.selected : row.down ? Theme.pressed : row.hovered ? Theme.hover : Theme.transparent

        Repeater {
            model: row.current && !row.active ? 1 : 0

            FocusRing {
                anchors.margins: 0
                shown: true
            }
        }
    }

    Item {
        id: lead
        x: Theme.sidebarIndent + Theme.space2
        anchors.verticalCenter: parent.verticalCenter
        width: row.isDirect ? Theme.avatarXs : Theme.iconSm
        height: width

        ChannelIcon {
            anchors.centerIn: parent
            visible: !row.isDirect
            name: row.iconName
            tone: row.iconTone
            active: row.active
        }
    }

    Column {
        id: texts
        anchors.left: lead.right
        anchors.leftMargin: Theme.space2
        anchors.right: trail.left
        anchors.rightMargin: trail.width > 0 ? Theme.space2 : 0
        anchors.verticalCenter: parent.verticalCenter

        Text {
            width: parent.width
            text: row.title
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontBase
            font.weight: row.attention ? Theme.weightBold : Theme.weightRegular
            color: row.active ? Theme.selectedText : row.attention ? Theme.text : Theme.textMuted
        }

        Repeater {
            model: row.subtitle.length > 0 ? 1 : 0

            Text {
                width: texts.width
                text: row.subtitle
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontXs
                color: row.active ? Theme.sidebarActivePreview : Theme.textSubtle
            }
        }
    }

    Row {
        id: trail
        anchors.right: parent.right
        anchors.rightMargin: Theme.space4
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.space2

        Item {
            id: mark
            anchors.verticalCenter: parent.verticalCenter
            visible: row.markShown
            width: childrenRect.width
            height: childrenRect.height
        }

        Repeater {
            model: row.showDraft || row.mentionBadge.length > 0 || row.unreadBadge.length > 0 ? 1 : 0

            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.space2

                Text {
                    objectName: "draft-marker"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.showDraft
                    text: visible ? qsTrId("common.draft") : ""
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontXs
                    font.italic: true
                    color: row.active ? Theme.sidebarActivePreview : Theme.textSubtle
                }

                UnreadBadge {
                    objectName: "mention-badge"
                    anchors.verticalCenter: parent.verticalCenter
                    mention: true
                    text: row.mentionBadge
                    label: row.mentionLabel
                }

                UnreadBadge {
                    objectName: "unread-badge"
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.unreadBadge
                    label: row.unreadLabel
                }
            }
        }
    }
}
