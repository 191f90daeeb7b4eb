pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// The composer's emoji panel above its button: a search field, a close button and a grid of
// eight columns. Choosing inserts at the caret and closes the panel.
Popover {
    id: picker

    signal chosen(string emoji)

    objectName: "composer-emoji-picker"
    placement: "above"
    onDismissed: shown = false
    onOpened: search.forceActiveFocus()
    onClosed: emojiModel.search = ""

    EmojiPickerModel {
        id: emojiModel
    }

    Column {
        spacing: Theme.space1_5
        width: 8 * Theme.controlHeight + 7 * Theme.spaceHalf

        Row {
            spacing: Theme.space1

            InputField {
                id: search

                width: parent.parent.width - closeButton.width - Theme.space1
                placeholderText: qsTrId("ui.composer.emojiSearch")
                onTextChanged: emojiModel.search = text
            }

            IconButton {
                id: closeButton

                anchors.verticalCenter: parent.verticalCenter
                iconName: "close"
                iconSize: Theme.iconSm
                tip: qsTrId("ui.composer.close")
                onClicked: picker.shown = false
            }
        }

        Grid {
            columns: 8
            spacing: Theme.spaceHalf

            Repeater {
                model: emojiModel.emoji

                delegate: IconButton {
                    id: cell

                    required property var modelData

                    objectName: "composer-emoji-cell"
                    tip: cell.modelData.name
                    Accessible.name: cell.modelData.emoji
                    contentItem: Text {
                        text: cell.modelData.emoji
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.family: Theme.emojiFamily
                        font.pixelSize: Theme.fontXl
                    }
                    onClicked: {
                        picker.shown = false;
                        picker.chosen(cell.modelData.emoji);
                    }
                }
            }
        }

        Text {
            visible: emojiModel.emoji.length === 0
            text: qsTrId("ui.composer.emojiNone")
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
            color: Theme.textSubtle
        }
    }
}
