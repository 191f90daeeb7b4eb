import QtQuick
import Calvex

// A message's reply counter. The page offers no thread view: the counter only tells.
TextButton {
    required property MessageItem message

    objectName: "message-replies"
    tone: "ghost"
    compact: true
    iconName: "chat"
    text: message.replyText
}
