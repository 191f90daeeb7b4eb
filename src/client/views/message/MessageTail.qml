import QtQuick
import Calvex

// What goes under a message's body, each part made only when the message has it: the failure
// line with retry and discard, the files, the reactions and the reply counter.
Column {
    id: tail

    required property MessageItem message

    spacing: Theme.spaceHalf

    MessagePiece {
        row: tail.message
        file: "SendFailure.qml"
        active: tail.message.failed
    }
    MessagePiece {
        width: tail.width
        row: tail.message
        file: "AttachmentRow.qml"
        active: tail.message.attachments.length > 0
    }
    MessagePiece {
        width: tail.width
        row: tail.message
        file: "ReactionPills.qml"
        active: tail.message.reactions.length > 0
    }
    MessagePiece {
        row: tail.message
        file: "MessageReplies.qml"
        active: tail.message.replyText.length > 0
    }
}
