import QtQuick
import Calvex

// A message's system form (the centred line or the bot's notice), wired to its message.
SystemMessage {
    id: form

    required property MessageItem message

    objectName: "message-system"
    content: message.content
    time: message.time
    blocks: message.blocks
    visibleOnlyToYou: message.visibleOnlyToYou
    messageId: message.messageId
    currentUserId: message.page ? message.page.currentUserId : ""
    onInteract: (messageId, blockId, actionId, values) => form.message.page.interact(messageId, blockId, actionId,
                                                                                     values)
    onLinkActivated: link => form.message.openLink(link)
}
