pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// One message of the list: the day heading and the new-messages divider above it when it carries
// them, then the message in its form (system line, bot notice, or avatar and body), its markers,
// attachments, reactions, and the hover actions. Every value comes display-ready from the model.
//
// The list scrolls through thousands of these, so a row is kept to a few objects: the frame
// (MessageRow: hover, rest, right click, arrival, highlight), the chrome drawn in one pass
// (MessageChrome: avatar, presence, sender line, time, pinned marker) and the content. Each
// optional piece (headings, the system form, the editor, what goes under the body, the toolbar)
// is a file of its own, made by a Loader in the same frame as the data that asks for it, and only
// while it is shown.
MessageRow {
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
    // Something is shown under the body: the failure line, files, reactions or the reply counter.
    readonly property bool hasTail: !isSystem && (failed || attachments.length > 0 || reactions.length > 0
                                                  || replyText.length > 0)
    property bool pickerOpen: false
    property bool menuOpen: false
    // Closing the picker puts the toolbar away until the pointer comes back.
    property bool toolbarRested: false
    readonly property bool actionsShown: actionable && (pickerOpen || menuOpen
                                                        || (!toolbarRested && ((hovered && rested) || current)))
    // What the reader sees, for copying and for screen readers.
    readonly property string readableText: isDeleted ? qsTrId("ui.message.deleted")
                                                     : isSystem ? content : body.plainText
    // The width of the text column, right of the avatar's.
    readonly property real bodyWidth: lower.width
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

    function openProfile() {
        if (message.profileCard || message.isAgent)
            return;
        const maker = Qt.createComponent("ProfileCard.qml");
        const card = maker.createObject(message, {
                                            "page": message.page,
                                            "userId": message.senderId,
                                            "userName": message.senderName,
                                            "initial": message.senderInitial
                                        }) as ProfileCard;
        if (!card)
            return;
        // The card goes once closed, which empties this property.
        message.profileCard = card;
        card.openAt(chrome, chrome.avatarRect);
    }

    objectName: "message-" + messageId
    // From the message alone: `visible` also follows the parents, and a delegate made before its
    // list shows would measure 0 high, so the list would make every row to fill its viewport.
    readonly property bool shown: !hidden && !(isSystem && isDeleted)
    visible: shown
    implicitHeight: shown ? entryTop + entry.height : 0
    height: implicitHeight
    // Where the message itself starts, under the headings.
    // An emptied Loader keeps the height of what it held.
    readonly property real entryTop: head.y + (head.active ? head.height : 0)
    highlightTop: entryTop
    highlighted: actionsShown
    ringShown: current

    Accessible.role: Accessible.ListItem
    Accessible.name: isSystem ? readableText : senderName + ", " + time + ", " + readableText

    Component.onCompleted: startArrival(message.animateEntry && !Motion.reduced)
    // A delegate kept for reuse starts afresh: nothing of the message it showed stays open.
    ListView.onPooled: {
        message.pickerOpen = false;
        message.menuOpen = false;
        message.toolbarRested = false;
        if (message.profileCard)
            message.profileCard.close();
    }
    ListView.onReused: startArrival(message.animateEntry && !Motion.reduced)
    onHoveredChanged: {
        if (!hovered)
            message.toolbarRested = false;
    }
    onContextMenuRequested: message.openMenu()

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

    // The new-messages divider and the day heading.
    MessagePiece {
        id: head
        y: message.firstInGroup || message.isSystem ? Theme.space2 : Theme.spaceHalf
        width: message.width
        row: message
        file: "MessageHead.qml"
        active: message.dividerAbove || message.dayHeading.length > 0
    }

    Item {
        id: entry

        // Lifted a little and faded while a new arrival comes in.
        y: message.entryTop + (1 - message.arrival) * Theme.messageEntryRise
        width: message.width
        height: message.isSystem ? system.height : Math.max(message.firstInGroup ? Theme.messageAvatarSize : 0,
                                                            lower.height > 0 ? lower.y + lower.height
                                                                             : chrome.headerHeight) + Theme.spaceHalf
        opacity: message.arrival

        MessagePiece {
            id: system
            width: entry.width
            row: message
            file: "SystemForm.qml"
            active: message.isSystem
        }

        // The avatar or, on a grouped message under a resting pointer, the time; the sender line
        // and the pinned marker.
        MessageChrome {
            id: chrome
            visible: !message.isSystem
            senderName: message.senderName
            initial: message.senderInitial
            time: message.time
            edited: message.isEdited
            agent: message.isAgent
            presence: message.presence
            firstInGroup: message.firstInGroup && !message.isSystem
            pinned: message.isPinned && !message.isSystem
            timeShown: !message.firstInGroup && !message.isSystem && message.hovered && message.rested
            // A person's avatar opens their card: a button to a screen reader too.
            Accessible.role: firstInGroup && !agent ? Accessible.Button : Accessible.Graphic
            Accessible.name: message.senderName
            Accessible.onPressAction: message.openProfile()
            onAvatarClicked: message.openProfile()
        }

        // The text column under the header: the body or its editor, then the rest.
        Column {
            id: lower
            visible: !message.isSystem
            x: Theme.space4 + Theme.messageAvatarSize + Theme.space3
            y: chrome.headerHeight > 0 ? chrome.headerHeight + Theme.spaceHalf : 0
            width: Math.max(0, entry.width - x - Theme.space4)
            spacing: Theme.spaceHalf

            MessageContent {
                id: body
                width: lower.width
                visible: !message.editing && (message.content.length > 0 || message.isDeleted)
                content: message.isSystem ? "" : message.content
                isDeleted: message.isDeleted && !message.isSystem
                textColor: message.isAgent ? Theme.text : Theme.textMuted
                opacity: message.pending || message.failed ? Theme.messagePendingOpacity : 1
                onLinkActivated: link => message.openLink(link)
            }

            MessagePiece {
                width: lower.width
                row: message
                file: "MessageEditor.qml"
                active: message.editing
            }

            MessagePiece {
                width: lower.width
                row: message
                file: "MessageTail.qml"
                active: message.hasTail
            }
        }

        MessagePiece {
            z: 1
            row: message
            file: "MessageActions.qml"
            active: message.actionsShown
        }
    }
}
