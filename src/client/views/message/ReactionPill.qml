import QtQuick
import QtQuick.Templates as T
import Calvex

// One reaction counter of a message: the emoji and its count, highlighted when the user's own is
// among them. A click asks the page for the toggle.
T.AbstractButton {
    id: pill

    required property MessageItem message
    // The reaction shown: emoji, count, and whether the user's own is among them.
    property var reaction

    objectName: "reaction-" + reaction.emoji
    leftPadding: Theme.space2
    rightPadding: Theme.space2
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: Theme.reactionPillHeight
    focusPolicy: Qt.StrongFocus
    text: reaction.emoji + " " + reaction.count

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: reaction.mine
    Keys.onReturnPressed: pill.clicked()
    Keys.onEnterPressed: pill.clicked()
    onClicked: pill.message.page.toggleReaction(pill.message.messageId, reaction.emoji)

    background: Rectangle {
        radius: height / 2
        color: pill.reaction.mine ? Theme.accentSubtle : pill.hovered ? Theme.hover : Theme.surfaceMuted
        border.width: Theme.borderWidth
        border.color: pill.reaction.mine ? Theme.accent : Theme.border
        FocusRing {
            shown: pill.visualFocus
            controlRadius: height / 2
        }
    }
    // The emoji in the colour emoji font, the count in the interface's.
    contentItem: Row {
        spacing: Theme.space1

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.reaction.emoji
            font.family: Theme.emojiFamily
            font.pixelSize: Theme.fontSm
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.reaction.count
            color: pill.reaction.mine ? Theme.accentText : Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
            font.weight: pill.reaction.mine ? Theme.weightSemiBold : Theme.weightRegular
        }
    }
}
