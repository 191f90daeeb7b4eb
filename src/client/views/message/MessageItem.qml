pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// One message of the list: the day heading and the new-messages divider above it when it carries
// them, then the message in its form (system line, bot notice, or avatar and body), its markers,
// attachments, reactions, and the hover actions. Every value comes display-ready from the model.
//
// The list scrolls through thousands of these, so a message makes only what it shows: the
// optional pieces (headings, markers, the editor, the failure line, files, reactions, the
// toolbar) are made by a Repeater of one while they are shown and of none otherwise.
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
    required property bool animateEntry
    required property bool firstInGroup
    required property string dayHeading
    required property bool dividerAbove
    required property bool hidden

    // The page whose actions the message calls.
    property ChannelViewModel page
    // The list shows the actions of the focused message as it does those of a hovered one.
    property bool current: false

    readonly property bool editing: page !== null && messageId.length > 0 && page.editingMessageId === messageId
    readonly property bool pending: sendStatus === "pending"
    readonly property bool failed: sendStatus === "failed"
    readonly property bool actionable: !isDeleted && !isSystem && !editing
    property bool pickerOpen: false
    property bool menuOpen: false
    // Closing the picker puts the toolbar away until the pointer comes back.
    property bool toolbarRested: false
    // The pointer has rested on the message: rows scrolling under a still pointer make no toolbar.
    property bool hoverRested: false
    readonly property bool actionsShown: actionable && (pickerOpen || menuOpen
                                                        || (!toolbarRested && ((hover.hovered && hoverRested) || current)))
    // What the reader sees, for copying and for screen readers.
    readonly property string readableText: isDeleted ? qsTrId("ui.message.deleted")
                                                     : isSystem ? content : body.plainText
    property ProfileCard profileCard: null

    signal previewRequested(var attachment)

    function copyText() {
        MessageClipboard.copy(message.readableText);
    }

    function openMenu() {
        if (message.actionable)
            message.menuOpen = true;
    }

    // Links the workspace does not open itself are paths inside it (a channel chip).
    function openLink(link: string) {
        if (link.startsWith("/") && !link.startsWith("//") && message.page)
            message.page.navigateRequested(link);
    }

    function openProfile(anchor: Item) {
        if (message.profileCard)
            return;
        message.profileCard = profileMaker.createObject(message) as ProfileCard;
        message.profileCard.openAt(anchor);
    }

    function startArrival() {
        arrivalAnimation.stop();
        entry.arrival = 1;
        if (message.animateEntry && !Motion.reduced)
            arrivalAnimation.start();
    }

    objectName: "message-" + messageId
    // From the message alone: `visible` also follows the parents, and a delegate made before its
    // list shows would measure 0 high, so the list would make every row to fill its viewport.
    readonly property bool shown: !hidden && !(isSystem && isDeleted)
    visible: shown
    implicitHeight: shown ? column.implicitHeight : 0
    height: implicitHeight

    Accessible.role: Accessible.ListItem
    Accessible.name: isSystem ? readableText : senderName + ", " + time + ", " + readableText

    Component.onCompleted: startArrival()
    // A delegate kept for reuse starts afresh: nothing of the message it showed stays open.
    ListView.onPooled: {
        message.pickerOpen = false;
        message.menuOpen = false;
        message.toolbarRested = false;
        message.hoverRested = false;
        if (message.profileCard)
            message.profileCard.close();
    }
    ListView.onReused: startArrival()

    HoverHandler {
        id: hover
        onHoveredChanged: {
            message.hoverRested = false;
            if (!hovered)
                message.toolbarRested = false;
        }
    }

    Timer {
        interval: Theme.durationFast
        running: hover.hovered && !message.hoverRested
        onTriggered: message.hoverRested = true
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: message.openMenu()
    }

    // The keyboard's way to the actions of the focused message: the menu key (or Shift+F10) opens
    // its menu; single keys act at once.
    Keys.onPressed: event => {
        if (!message.actionable)
            return;
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            message.openMenu();
        } else if (event.key === Qt.Key_R) {
            message.pickerOpen = true;
        } else if (event.key === Qt.Key_P) {
            message.page.togglePin(message.messageId, message.isPinned);
        } else if (event.key === Qt.Key_E && message.isOwn) {
            message.page.editingMessageId = message.messageId;
        } else if (event.key === Qt.Key_Delete && message.isOwn) {
            message.page.deleteMessage(message.messageId);
        } else if (event.matches(StandardKey.Copy)) {
            message.copyText();
        } else {
            return;
        }
        event.accepted = true;
    }

    Component {
        id: profileMaker

        ProfileCard {
            page: message.page
            userId: message.senderId
            userName: message.senderName
            initial: message.senderInitial
            onClosed: {
                message.profileCard = null;
                destroy();
            }
        }
    }

    Column {
        id: column
        width: parent.width
        topPadding: message.firstInGroup || message.isSystem ? Theme.space2 : Theme.spaceHalf

        Repeater {
            model: message.dividerAbove ? 1 : 0
            delegate: NewMessagesDivider {
                width: column.width
            }
        }

        Repeater {
            model: message.dayHeading.length > 0 ? 1 : 0
            delegate: DayHeading {
                width: column.width
                text: message.dayHeading
            }
        }

        Item {
            id: entry

            // 0 to 1 while a new arrival fades in and rises a little.
            property real arrival: 1

            width: column.width
            implicitHeight: message.isSystem ? systemSlot.height
                                             : Math.max(side.implicitHeight, main.implicitHeight) + Theme.spaceHalf
            opacity: arrival
            transform: Translate {
                y: (1 - entry.arrival) * Theme.messageEntryRise
            }

            NumberAnimation {
                id: arrivalAnimation
                target: entry
                property: "arrival"
                from: 0
                to: 1
                duration: Theme.messageEntryDuration
            }

            Rectangle {
                anchors.fill: parent
                color: message.actionsShown ? Theme.surfaceMuted : Theme.transparent
                border.width: message.current ? Theme.focusRingWidth : 0
                border.color: Theme.focusRing
            }

            Column {
                id: systemSlot
                width: parent.width

                Repeater {
                    model: message.isSystem ? 1 : 0
                    delegate: SystemMessage {
                        width: systemSlot.width
                        content: message.content
                        time: message.time
                        blocks: message.blocks
                        visibleOnlyToYou: message.visibleOnlyToYou
                        messageId: message.messageId
                        currentUserId: message.page ? message.page.currentUserId : ""
                        onInteract: (messageId, blockId, actionId, values) => message.page.interact(messageId, blockId,
                                                                                                  actionId, values)
                        onLinkActivated: link => message.openLink(link)
                    }
                }
            }

            // Left column: the avatar for the first of a group, else the time while hovered.
            Item {
                id: side
                visible: !message.isSystem
                x: Theme.space4
                width: Theme.messageAvatarSize
                implicitHeight: message.firstInGroup ? Theme.messageAvatarSize : 0

                // Shown and hidden rather than made: a row scrolled into view is a reused one,
                // and most rows change between first of a group and grouped.
                // Drawn here rather than with the kit's Avatar: a message has no picture to
                // load, and the list makes thousands of these.
                Rectangle {
                    id: avatar
                    objectName: "message-avatar"
                    visible: message.firstInGroup
                    width: Theme.messageAvatarSize
                    height: Theme.messageAvatarSize
                    radius: Theme.radiusMd
                    color: message.isAgent ? Theme.accent : Theme.messageAvatarGround
                    Accessible.role: Accessible.Graphic
                    Accessible.name: message.senderName

                    Icon {
                        anchors.centerIn: parent
                        visible: message.isAgent
                        name: "robot"
                        size: Math.round(Theme.messageAvatarSize * 0.6)
                        color: Theme.textOnAccent
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: !message.isAgent
                        text: message.senderInitial
                        color: Theme.textOnAccent
                        font.family: Theme.fontFamily
                        font.pixelSize: Math.round(Theme.messageAvatarSize * 0.4)
                        font.weight: Theme.weightSemiBold
                    }

                    TapHandler {
                        enabled: !message.isAgent
                        cursorShape: Qt.PointingHandCursor
                        onTapped: message.openProfile(avatar)
                    }

                    PresenceMark {
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: -Theme.spaceHalf
                        status: message.presence
                    }
                }

                Repeater {
                    model: !message.firstInGroup && !message.isSystem && hover.hovered && message.hoverRested ? 1 : 0
                    delegate: Text {
                        x: side.width - width
                        text: message.time
                        color: Theme.textSubtle
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontXs
                        topPadding: Theme.spaceHalf
                    }
                }
            }

            Column {
                id: main
                visible: !message.isSystem
                x: side.x + side.width + Theme.space3
                width: Math.max(0, parent.width - x - Theme.space4)
                spacing: Theme.spaceHalf

                // Sender line, shown and hidden like the avatar.
                Row {
                    visible: message.firstInGroup
                    spacing: Theme.space2

                    Text {
                        id: name
                        text: message.senderName
                        color: message.isAgent ? Theme.accentText : Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontBase
                        font.weight: Theme.weightBold
                    }
                    Text {
                        anchors.baseline: name.baseline
                        text: message.isEdited ? message.time + "  (" + qsTrId("common.edited") + ")" : message.time
                        color: Theme.textSubtle
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontXs
                    }
                }

                // Pinned marker, on grouped messages too.
                Repeater {
                    model: message.isPinned && !message.isSystem ? 1 : 0
                    delegate: Row {
                        objectName: "message-pinned"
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
                }

                MessageContent {
                    id: body
                    width: main.width
                    visible: !message.editing && (message.content.length > 0 || message.isDeleted)
                    content: message.isSystem ? "" : message.content
                    isDeleted: message.isDeleted && !message.isSystem
                    textColor: message.isAgent ? Theme.text : Theme.textMuted
                    opacity: message.pending || message.failed ? Theme.messagePendingOpacity : 1
                    onLinkActivated: link => message.openLink(link)
                }

                Repeater {
                    model: message.editing ? 1 : 0
                    delegate: InlineMessageEditor {
                        width: main.width
                        channelId: message.page.channelId
                        content: message.content
                        workspace: message.page.workspace
                        onSave: text => message.page.finishEdit(message.messageId, text)
                        onCancel: message.page.editingMessageId = ""
                    }
                }

                Repeater {
                    model: message.failed ? 1 : 0
                    delegate: SendFailure {
                        onRetry: message.page.retrySend(message.messageId)
                        onDiscard: message.page.discardSend(message.messageId)
                    }
                }

                Repeater {
                    model: message.attachments.length > 0 && !message.isSystem ? 1 : 0
                    delegate: AttachmentRow {
                        width: main.width
                        attachments: message.attachments
                        onOpened: attachment => message.previewRequested(attachment)
                    }
                }

                Repeater {
                    model: message.reactions.length > 0 && !message.isSystem ? 1 : 0
                    delegate: ReactionPills {
                        width: main.width
                        reactions: message.reactions
                        onToggled: emoji => message.page.toggleReaction(message.messageId, emoji)
                    }
                }

                // The page offers no thread view: the counter only tells.
                Repeater {
                    model: message.replyText.length > 0 && !message.isSystem ? 1 : 0
                    delegate: TextButton {
                        tone: "ghost"
                        compact: true
                        iconName: "chat"
                        text: message.replyText
                    }
                }
            }

            Repeater {
                model: message.actionsShown ? 1 : 0
                delegate: HoverToolbar {
                    x: entry.width - width - Theme.space4
                    y: -Theme.messageToolbarOverlap
                    z: 1
                    pinned: message.isPinned
                    own: message.isOwn
                    pickerOpen: message.pickerOpen
                    menuOpen: message.menuOpen
                    onPickerRequested: open => {
                        message.pickerOpen = open;
                        if (!open)
                            message.toolbarRested = true;
                    }
                    onMenuRequested: open => message.menuOpen = open
                    onReact: emoji => message.page.toggleReaction(message.messageId, emoji)
                    onTogglePin: message.page.togglePin(message.messageId, message.isPinned)
                    onEdit: message.page.editingMessageId = message.messageId
                    onRemove: message.page.deleteMessage(message.messageId)
                    onCopy: message.copyText()
                }
            }
        }
    }
}
