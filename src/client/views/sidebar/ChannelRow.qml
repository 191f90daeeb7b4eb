pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Calvex

// One channel of the sidebar: its icon (or a conversation's avatar), its name (and a
// conversation's last message), a mission's status dot, the draft marker and the two badges. The
// row that calls for attention has a bold, bright name; the active row is indigo with white text.
// A click opens the channel (the list forwards it to the model).
T.AbstractButton {
    id: row

    required property int index
    required property string channelId
    required property string title
    required property string subtitle
    required property string iconName
    required property string iconTone
    required property bool isDirect
    required property string initial
    required property string presence
    required property string missionDot
    required property string missionTone
    required property string missionTooltip
    required property bool showDraft
    required property string mentionBadge
    required property string mentionLabel
    required property string unreadBadge
    required property string unreadLabel
    required property bool attention
    required property bool active
    // The keyboard cursor of the list is on this row.
    property bool current: false

    objectName: "channel-row-" + channelId
    implicitHeight: Math.max(Theme.controlHeightSm, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: Theme.sidebarIndent + Theme.space2
    rightPadding: Theme.space4
    topPadding: Theme.space1
    bottomPadding: Theme.space1
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: mentionLabel.length > 0 ? mentionLabel : unreadLabel

    background: Rectangle {
        anchors.fill: parent
        anchors.leftMargin: Theme.space2
        anchors.rightMargin: Theme.space2
        radius: Theme.radiusMd
        color: row.active ? Theme.selected : row.down ? Theme.pressed : row.hovered ? Theme.hover : Theme.transparent

        FocusRing {
            anchors.margins: 0
            shown: row.current && !row.active
        }
    }

    contentItem: RowLayout {
        spacing: Theme.space2

        ChannelIcon {
            Layout.alignment: Qt.AlignVCenter
            visible: !row.isDirect
            name: row.iconName
            tone: row.iconTone
            active: row.active
        }

        DirectAvatar {
            Layout.alignment: Qt.AlignVCenter
            visible: row.isDirect
            initial: row.initial
            presence: row.presence
            active: row.active
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0

            Text {
                Layout.fillWidth: true
                text: row.title
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontBase
                font.weight: row.attention ? Theme.weightBold : Theme.weightRegular
                color: row.active ? Theme.selectedText : row.attention ? Theme.text : Theme.textMuted
            }

            Text {
                Layout.fillWidth: true
                visible: row.isDirect && row.subtitle.length > 0
                text: row.subtitle
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontXs
                color: row.active ? Theme.sidebarActivePreview : Theme.textSubtle
            }
        }

        MissionStatusDot {
            objectName: "mission-status-dot"
            kind: row.missionDot
            tone: row.missionTone
            tooltip: row.missionTooltip
        }

        Text {
            objectName: "draft-marker"
            visible: row.showDraft
            text: qsTrId("common.draft")
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontXs
            font.italic: true
            color: row.active ? Theme.sidebarActivePreview : Theme.textSubtle
        }

        UnreadBadge {
            objectName: "mention-badge"
            mention: true
            text: row.mentionBadge
            label: row.mentionLabel
        }

        UnreadBadge {
            objectName: "unread-badge"
            text: row.unreadBadge
            label: row.unreadLabel
        }
    }

}
