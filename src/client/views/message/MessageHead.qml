import QtQuick
import Calvex

// What stands above a message that opens a day or follows the last one read: the new-messages
// divider, then the day heading.
Column {
    id: head

    required property MessageItem message

    NewMessagesDivider {
        objectName: "message-divider"
        width: head.width
        visible: head.message.dividerAbove
    }

    DayHeading {
        objectName: "message-day-heading"
        width: head.width
        visible: text.length > 0
        text: head.message.dayHeading
    }
}
