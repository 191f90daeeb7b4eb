pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Calvex

// A system message: a centred line in small grey italics, or, when it carries blocks, the bot's
// notice with its robot, its name, the time and who may see it.
Item {
    id: system

    property string content
    property string time
    property var blocks: []
    property bool visibleOnlyToYou: false
    property string messageId
    property string currentUserId

    signal interact(string messageId, string blockId, string actionId, var values)
    signal linkActivated(string link)

    readonly property bool notice: blocks.length > 0

    implicitHeight: notice ? frame.implicitHeight + Theme.space2 : line.implicitHeight

    Text {
        id: line
        visible: !system.notice
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: system.content
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.textSubtle
        font.italic: true
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSm
        topPadding: Theme.space1
        bottomPadding: Theme.space1
        leftPadding: Theme.space4
        rightPadding: Theme.space4
    }

    RowLayout {
        id: frame
        visible: system.notice
        x: Theme.space4
        width: parent.width - 2 * Theme.space4
        spacing: Theme.space3

        Avatar {
            Layout.alignment: Qt.AlignTop
            size: Theme.messageAvatarSize
            round: false
            iconName: "robot"
            fill: Theme.accent
            name: qsTrId("ui.message.botName")
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spaceHalf

            Row {
                spacing: Theme.space2
                Text {
                    id: botName
                    text: qsTrId("ui.message.botName")
                    color: Theme.accentText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontBase
                    font.weight: Theme.weightBold
                }
                Text {
                    anchors.baseline: botName.baseline
                    text: system.time
                    color: Theme.textSubtle
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontXs
                }
                Icon {
                    anchors.verticalCenter: botName.verticalCenter
                    visible: system.visibleOnlyToYou
                    name: "visibility"
                    size: Theme.iconXs
                    color: Theme.textSubtle
                }
                Text {
                    anchors.baseline: botName.baseline
                    visible: system.visibleOnlyToYou
                    text: qsTrId("common.visibleOnlyToYou")
                    color: Theme.textSubtle
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontXs
                }
            }

            BlockList {
                Layout.fillWidth: true
                blocks: system.blocks
                messageId: system.messageId
                currentUserId: system.currentUserId
                interactive: true
                onInteract: (messageId, blockId, actionId, values) => system.interact(messageId, blockId, actionId,
                                                                                    values)
                onLinkActivated: link => system.linkActivated(link)
            }
        }
    }
}
