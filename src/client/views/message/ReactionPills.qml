pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Calvex

// A message's reactions as a wrapping row of round counters; the user's own are highlighted. A
// click asks the page for the toggle; what shows changes only when the server's event arrives.
Flow {
    id: pills

    required property MessageItem message
    readonly property var reactions: message.reactions

    spacing: Theme.space1

    Repeater {
        model: pills.reactions
        delegate: T.AbstractButton {
            id: pill

            required property var modelData

            objectName: "reaction-" + modelData.emoji
            leftPadding: Theme.space2
            rightPadding: Theme.space2
            implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
            implicitHeight: Theme.reactionPillHeight
            focusPolicy: Qt.StrongFocus
            text: modelData.emoji + " " + modelData.count

            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.checkable: true
            Accessible.checked: modelData.mine
            Keys.onReturnPressed: pill.clicked()
            Keys.onEnterPressed: pill.clicked()
            onClicked: pills.message.page.toggleReaction(pills.message.messageId, modelData.emoji)

            background: Rectangle {
                radius: height / 2
                color: pill.modelData.mine ? Theme.accentSubtle : pill.hovered ? Theme.hover : Theme.surfaceMuted
                border.width: Theme.borderWidth
                border.color: pill.modelData.mine ? Theme.accent : Theme.border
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
                    text: pill.modelData.emoji
                    font.family: Theme.emojiFamily
                    font.pixelSize: Theme.fontSm
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: pill.modelData.count
                    color: pill.modelData.mine ? Theme.accentText : Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSm
                    font.weight: pill.modelData.mine ? Theme.weightSemiBold : Theme.weightRegular
                }
            }
        }
    }
}
