import QtQuick
import Calvex

// The in-place editor that stands for a message's body while the user edits it.
InlineMessageEditor {
    id: editor

    required property MessageItem message

    channelId: message.page.channelId
    content: message.content
    workspace: message.page.workspace
    onSave: text => editor.message.page.finishEdit(editor.message.messageId, text)
    onCancel: editor.message.page.editingMessageId = ""
}
