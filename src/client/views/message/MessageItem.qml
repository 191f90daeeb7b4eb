pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Calvex

// One message of the list: the day heading and the new-messages divider above it when it carries
// them, then the message in its form (system line, bot notice, or avatar and body), its markers,
// attachments, reactions, and the hover actions. Every value comes display-ready from the model.
FocusScope {
    id: message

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

    // The page whose actions the message calls.
    property ChannelViewModel page
    // The list shows the actions of the focused message as it does those of a hovered one.
    property bool current: false

    readonly property bool editing: page !== null && page.editingMessageId === messageId
    readonly property bool pending: sendStatus === "pending"
    readonly property bool failed: sendStatus === "failed"
    // The toolbar (with its picker) and the profile card are made only while they show: a
    // delegate stays light for the list's sake.
    readonly property bool actionsShown: toolbar.active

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
        topPadding: message.firstInGroup || message.isSystem ? Theme.space2 : Theme.spaceHalf

        NewMessagesDivider {
            visible: message.dividerAbove
            width: parent.width
        }

        DayHeading {
            visible: message.dayHeading.length > 0
            width: parent.width
            text: message.dayHeading
        }

        Item {
            id: entry
            width: parent.width
            implicitHeight: message.isSystem ? systemForm.implicitHeight : row.implicitHeight

            // New arrivals fade in while rising a little; no motion when the desktop asks for less.
            opacity: 1
            transform: Translate { id: rise }
            Component.onCompleted: if (message.animateEntry && !Motion.reduced)
                arrival.start()

            ParallelAnimation {
                id: arrival
                NumberAnimation { target: entry; property: "opacity"; from: 0; to: 1; duration: Theme.messageEntryDuration }
                NumberAnimation { target: rise; property: "y"; from: Theme.messageEntryRise; to: 0; duration: Theme.messageEntryDuration }
            }

            Rectangle {
                anchors.fill: parent
                color: message.actionsShown ? Theme.surfaceMuted : Theme.transparent
            }

            SystemMessage {
                id: systemForm
                visible: message.isSystem
                width: parent.width
                content: message.content
                time: message.time
                blocks: message.blocks
                visibleOnlyToYou: message.visibleOnlyToYou
            }

            RowLayout {
                id: row
                visible: !message.isSystem
                width: parent.width
                spacing: Theme.space3

                // Avatar for the first of a group, else the time on hover.
                Item {
                    Layout.alignment: Qt.AlignTop
                    Layout.leftMargin: Theme.space4
                    Layout.preferredWidth: Theme.messageAvatarSize
                    Layout.preferredHeight: message.firstInGroup ? Theme.messageAvatarSize : groupedTime.implicitHeight

                    Avatar {
                        id: avatar
                        visible: message.firstInGroup
                        size: Theme.messageAvatarSize
                        round: false
                        initials: message.senderInitial
                        iconName: message.isAgent ? "robot" : ""
                        fill: message.isAgent ? Theme.accent : Theme.messageAvatarGround
                        name: message.senderName

                        TapHandler {
                            enabled: !message.isAgent
                            cursorShape: Qt.PointingHandCursor
                            onTapped: {
                                profile.active = true;
                                (profile.item as ProfileCard).openAt(avatar);
                            }
                        }

                        PresenceMark {
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.margins: -Theme.spaceHalf
                            status: message.presence
                        }
                    }

                    Text {
                        id: groupedTime
                        visible: !message.firstInGroup && hover.hovered
                        anchors.right: parent.right
                        text: message.time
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
                        visible: message.firstInGroup
                        spacing: Theme.space2

                        Text {
                            text: message.senderName
                            color: message.isAgent ? Theme.accentText : Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontBase
                            font.weight: Theme.weightBold
                        }
                        Text {
                            anchors.baseline: parent.children[0].baseline
                            text: message.time
                            color: Theme.textSubtle
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontXs
                        }
                        Text {
                            anchors.baseline: parent.children[0].baseline
                            visible: message.isEdited
                            text: "(" + qsTrId("common.edited") + ")"
                            color: Theme.textSubtle
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontXs
                        }
                    }

                    // Pinned marker, on grouped messages too.
                    Row {
                        visible: message.isPinned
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
                        visible: !message.editing && (message.content.length > 0 || message.isDeleted)
                        content: message.content
                        deleted: message.isDeleted
                        agent: message.isAgent
                        opacity: message.pending || message.failed ? Theme.messagePendingOpacity : 1
                    }

                    // Composer slot: the composer's in-place editor replaces this one when it lands.
                    InPlaceEditor {
                        Layout.fillWidth: true
                        visible: message.editing
                        active: message.editing
                        original: message.content
                        onSaved: text => message.page.finishEdit(message.messageId, text)
                        onCancelled: message.page.editingMessageId = ""
                    }

                    SendFailure {
                        visible: message.failed
                        onRetry: message.page.retrySend(message.messageId)
                        onDiscard: message.page.discardSend(message.messageId)
                    }

                    AttachmentRow {
                        Layout.fillWidth: true
                        visible: message.attachments.length > 0
                        attachments: message.attachments
                        onOpened: attachment => message.previewRequested(attachment)
                    }

                    ReactionPills {
                        Layout.fillWidth: true
                        visible: message.reactions.length > 0
                        reactions: message.reactions
                        onToggled: emoji => message.page.toggleReaction(message.messageId, emoji)
                    }

                    TextButton {
                        visible: message.replyText.length > 0
                        tone: "ghost"
                        compact: true
                        iconName: "chat"
                        text: message.replyText
                    }
                }
            }

            Loader {
                id: toolbar
                readonly property bool pickerOpen: toolbar.item !== null && (toolbar.item as HoverToolbar).pickerOpen
                active: !message.isDeleted && !message.isSystem && !message.editing
                        && (hover.hovered || message.current || pickerOpen)
                anchors.right: parent.right
                anchors.rightMargin: Theme.space4
                y: -Theme.messageToolbarOverlap
                z: 1
                sourceComponent: HoverToolbar {
                    pinned: message.isPinned
                    own: message.isOwn
                    onReact: emoji => message.page.toggleReaction(message.messageId, emoji)
                    onTogglePin: message.page.togglePin(message.messageId, message.isPinned)
                    onEdit: message.page.editingMessageId = message.messageId
                    onRemove: message.page.deleteMessage(message.messageId)
                    onCopy: message.page.copyMessageText(message.messageId)
                }
            }
        }
    }

    Loader {
        id: profile
        active: false
        sourceComponent: ProfileCard {
            page: message.page
            userId: message.senderId
            userName: message.senderName
            initial: message.senderInitial
            onClosed: profile.active = false
        }
    }

    // The keyboard's way to the hover actions of the focused message.
    Keys.onPressed: event => {
        if (!message.actionsShown)
            return;
        if (event.key === Qt.Key_R) {
            (toolbar.item as HoverToolbar).openPicker();
        } else if (event.key === Qt.Key_P) {
            message.page.togglePin(message.messageId, message.isPinned);
        } else if (event.key === Qt.Key_E && message.isOwn) {
            message.page.editingMessageId = message.messageId;
        } else if (event.key === Qt.Key_Delete && message.isOwn) {
            message.page.deleteMessage(message.messageId);
        } else if (event.matches(StandardKey.Copy)) {
            message.page.copyMessageText(message.messageId);
        } else {
            return;
        }
        event.accepted = true;
    }
}
