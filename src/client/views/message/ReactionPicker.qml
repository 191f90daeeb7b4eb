pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Calvex

// The reaction picker: a search field over a grid of the 48 picker emoji, eight to a row. It sits
// above its button, right edges aligned, 8 pixels clear of it; a choice is reported and closes it,
// as do Escape, the close button and a press outside.
Popover {
    id: picker

    signal selected(string emoji)

    objectName: "reaction-picker"
    accessibleName: qsTrId("ui.message.react")
    placement: "above"
    gap: Theme.space2
    x: opener.width - width
    width: Theme.reactionPickerWidth
    // Kept inside the window: by a message at an edge of the list it flips to the other side.
    margins: Theme.space2
    padding: Theme.space2
    onDismissed: shown = false
    onOpened: {
        search.text = "";
        search.forceActiveFocus();
    }

    EmojiPickerModel {
        id: emojiModel
        search: search.text
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.space2

        RowLayout {
            spacing: Theme.space1
            InputField {
                id: search
                objectName: "reaction-search"
                Layout.fillWidth: true
                implicitHeight: Theme.controlHeight
                iconName: "search"
                placeholderText: qsTrId("ui.message.searchEmoji")
                Keys.onEscapePressed: picker.shown = false
            }
            IconButton {
                iconName: "close"
                iconSize: Theme.iconSm
                size: Theme.controlHeight
                tip: qsTrId("common.close")
                onClicked: picker.shown = false
            }
        }

        GridView {
            id: grid
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(Theme.reactionPickerMaxHeight,
                                             Math.ceil(count / Theme.reactionPickerColumns) * cellHeight)
            visible: count > 0
            clip: true
            cellWidth: Theme.reactionCellSize
            cellHeight: Theme.reactionCellSize
            boundsBehavior: Flickable.StopAtBounds
            model: emojiModel.emoji
            delegate: T.AbstractButton {
                id: cell

                required property var modelData

                width: grid.cellWidth
                height: grid.cellHeight
                text: modelData.emoji
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name || modelData.emoji
                onClicked: {
                    picker.selected(modelData.emoji);
                    picker.shown = false;
                }
                background: Rectangle {
                    radius: Theme.radiusMd
                    color: cell.down ? Theme.pressed : cell.hovered || cell.visualFocus ? Theme.hover : Theme.transparent
                }
                contentItem: Text {
                    text: cell.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.family: Theme.emojiFamily
                    font.pixelSize: Theme.fontXl
                }
                Tip {
                    text: cell.modelData.name
                    visible: text.length > 0 && cell.hovered
                    y: -implicitHeight - Theme.space1
                    x: (cell.width - implicitWidth) / 2
                }
            }
        }

        Text {
            Layout.fillWidth: true
            visible: grid.count === 0
            horizontalAlignment: Text.AlignHCenter
            text: qsTrId("ui.message.noResults")
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
            topPadding: Theme.space3
            bottomPadding: Theme.space3
        }
    }
}
