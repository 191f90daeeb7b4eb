pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Calvex

// One message of the list: the day heading and the new-messages divider above it when it carries
// them, then the message in its form (system line, bot notice, or avatar and body), its markers,
// attachments, reactions, and the hover actions. Every value comes display-ready from the model.
FocusScope {
    id: item

    required property int index
    required property string messageId
    required property string senderId
    required property string senderName
    required property string senderInitial
    required property string content
    required property string time
    required property bool isSystem
    required property bool isAgent
    required property bool isOwn
    required property bool isDeleted
    required property bool isEdited
    required property bool isPinned
    required property string sendStatus
    required property var reactions
    required property var attachments
    required property var blocks
    required property bool visibleOnlyToYou
    required property string replyText
    required property string presence
    required property string accessibleText
    required property bool animateEntry
    required property bool firstInGroup
    required property string dayHeading
    required property bool dividerAbove
    required property bool hidden

    // The page whose actions the item calls.
    property ChannelViewModel page
    // The list shows the actions of the focused message as it does those of a hovered one.
    property bool current: false

    readonly property bool editing: page !== null && page.editingMessageId === messageId
    readonly property bool pending: sendStatus === "pending"
    readonly property bool failed: sendStatus === "failed"
    readonly property bool actionsShown: !isDeleted && !isSystem && !editing
                                         && (hover.hovered || current || toolbar.pickerOpen)

    signal previewRequested(var attachment)

    objectName: "message-" + messageId
    visible: !hidden && !(isSystem && isDeleted)
    implicitHeight: visible ? column.implicitHeight : 0
    height: implicitHeight

    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleText

    HoverHandler {
        id: hover
    }

    Column {
        id: column
        width: parent.width
        topPadding: item.firstInGroup || item.isSystem ? Theme.space2 : Theme.spaceHalf

        NewMessagesDivider {
            visible: item.dividerAbove
            width: parent.width
        }

        DayHeading {
            visible: item.dayHeading.length > 0
            width: parent.width
            text: item.dayHeading
        }

        Item {
            id: entry
            width: parent.width
            implicitHeight: item.isSystem ? systemForm.implicitHeight : row.implicitHeight

            // New arrivals fade in while rising a little; no motion when the desktop asks for less.
            opacity: 1
            transform: Translate { id: rise }
            Component.onCompleted: if (item.animateEntry && !Motion.reduced)
                arrival.start()

            ParallelAnimation {
                id: arrival
                NumberAnimation { target: entry; property: "opacity"; from: 0; to: 1; duration: Theme.messageEntryDuration }
                NumberAnimation { target: rise; property: "y"; from: Theme.messageEntryRise; to: 0; duration: Theme.messageEntryDuration }
            }

            Rectangle {
                anchors.fill: parent
                color: item.actionsShown ? Theme.hover : Theme.transparent
            }

            SystemMessage {
                id: systemForm
                visible: item.isSystem
                width: parent.width
                content: item.content
                time: item.time
                blocks: item.blocks
                visibleOnlyToYou: item.visibleOnlyToYou
            }

            RowLayout {
                id: row
                visible: !item.isSystem
                width: parent.width
                spacing: Theme.space3

                // Avatar for the first of a group, else the time on hover.
                Item {
                    Layout.alignment: Qt.AlignTop
                    Layout.leftMargin: Theme.space4
                    Layout.preferredWidth: Theme.messageAvatarSize
                    Layout.preferredHeight: item.firstInGroup ? Theme.messageAvatarSize : groupedTime.implicitHeight

                    Avatar {
                        id: avatar
                        visible: item.firstInGroup
                        size: Theme.messageAvatarSize
                        round: false
                        initials: item.senderInitial
                        iconName: item.isAgent ? "robot" : ""
                        fill: item.isAgent ? Theme.accent : Theme.messageAvatarGround
                        name: item.senderName

                        TapHandler {
                            enabled: !item.isAgent
                            cursorShape: Qt.PointingHandCursor
                            onTapped: profile.openAt(avatar)
                        }

                        PresenceMark {
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.margins: -Theme.spaceHalf
                            status: item.presence
                        }
                    }

                    Text {
                        id: groupedTime
                        visible: !item.firstInGroup && hover.hovered
                        anchors.right: parent.right
                        text: item.time
                        color: Theme.textSubtle
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontXs
                        topPadding: Theme.spaceHalf
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.rightMargin: Theme.space4
                    Layout.bottomMargin: Theme.spaceHalf
                    spacing: Theme.spaceHalf

                    // Sender line.
                    Row {
                        visible: item.firstInGroup
                        spacing: Theme.space2

                        Text {
                            text: item.senderName
                            color: item.isAgent ? Theme.accentText : Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontBase
                            font.weight: Theme.weightBold
                        }
                        Text {
                            anchors.baseline: parent.children[0].baseline
                            text: item.time
                            color: Theme.textSubtle
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontXs
                        }
                        Text {
                            anchors.baseline: parent.children[0].baseline
                            visible: item.isEdited
                            text: "(" + qsTrId("common.edited") + ")"
                            color: Theme.textSubtle
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontXs
                        }
                    }

                    // Pinned marker, on grouped messages too.
                    Row {
                        visible: item.isPinned
                        spacing: Theme.space1
                        Icon {
                            name: "pin"
                            size: Theme.iconXs
                            color: Theme.warning
                        }
                        Text {
                            text: qsTrId("common.pinned")
                            color: Theme.warningText
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontXs
                        }
                    }

                    // Body, or the in-place editor.
                    MessageBody {
                        Layout.fillWidth: true
                        visible: !item.editing && (item.content.length > 0 || item.isDeleted)
                        content: item.content
                        deleted: item.isDeleted
                        agent: item.isAgent
                        opacity: item.pending || item.failed ? Theme.messagePendingOpacity : 1
                    }

                    // Composer slot: the composer's in-place editor replaces this one when it lands.
                    InPlaceEditor {
                        Layout.fillWidth: true
                        visible: item.editing
                        active: item.editing
                        original: item.content
                        onSaved: text => item.page.finishEdit(item.messageId, text)
                        onCancelled: item.page.editingMessageId = ""
                    }

                    SendFailure {
                        visible: item.failed
                        onRetry: item.page.retrySend(item.messageId)
                        onDiscard: item.page.discardSend(item.messageId)
                    }

                    AttachmentRow {
                        Layout.fillWidth: true
                        visible: item.attachments.length > 0
                        attachments: item.attachments
                        onOpened: attachment => item.previewRequested(attachment)
                    }

                    ReactionPills {
                        Layout.fillWidth: true
                        visible: item.reactions.length > 0
                        reactions: item.reactions
                        onToggled: emoji => item.page.toggleReaction(item.messageId, emoji)
                    }

                    TextButton {
                        visible: item.replyText.length > 0
                        tone: "ghost"
                        compact: true
                        iconName: "chat"
                        text: item.replyText
                    }
                }
            }

            HoverToolbar {
                id: toolbar
                visible: item.actionsShown
                anchors.right: parent.right
                anchors.rightMargin: Theme.space4
                y: -Theme.messageToolbarOverlap
                z: 1
                pinned: item.isPinned
                own: item.isOwn
                onReact: emoji => item.page.toggleReaction(item.messageId, emoji)
                onTogglePin: item.page.togglePin(item.messageId, item.isPinned)
                onEdit: item.page.editingMessageId = item.messageId
                onRemove: item.page.deleteMessage(item.messageId)
                onCopy: item.page.copyMessageText(item.messageId)
            }
        }
    }

    ProfileCard {
        id: profile
        page: item.page
        userId: item.senderId
        userName: item.senderName
        initial: item.senderInitial
    }

    // The keyboard's way to the hover actions of the focused message.
    Keys.onPressed: event => {
        if (!item.actionsShown)
            return;
        if (event.key === Qt.Key_R) {
            toolbar.openPicker();
        } else if (event.key === Qt.Key_P) {
            item.page.togglePin(item.messageId, item.isPinned);
        } else if (event.key === Qt.Key_E && item.isOwn) {
            item.page.editingMessageId = item.messageId;
        } else if (event.key === Qt.Key_Delete && item.isOwn) {
            item.page.deleteMessage(item.messageId);
        } else if (event.matches(StandardKey.Copy)) {
            item.page.copyMessageText(item.messageId);
        } else {
            return;
        }
        event.accepted = true;
    }
}
