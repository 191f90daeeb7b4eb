import QtQuick
import Calvex

// The hover toolbar of a message, at its top right over the top edge, wired to its message.
HoverToolbar {
    id: actions

    required property MessageItem message

    x: message.width - width - Theme.space4
    y: -Theme.messageToolbarOverlap
    pinned: message.isPinned
    own: message.isOwn
    pickerOpen: message.pickerOpen
    menuOpen: message.menuOpen
    onPickerRequested: open => {
        actions.message.pickerOpen = open;
        if (!open)
            actions.message.toolbarRested = true;
    }
    onMenuRequested: open => actions.message.menuOpen = open
    onReact: emoji => actions.message.page.toggleReaction(actions.message.messageId, emoji)
    onTogglePin: actions.message.page.togglePin(actions.message.messageId, actions.message.isPinned)
    onEdit: actions.message.page.editingMessageId = actions.message.messageId
    onRemove: actions.message.page.deleteMessage(actions.message.messageId)
    onCopy: actions.message.copyText()
}
