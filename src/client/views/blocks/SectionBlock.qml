pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// A status line: its icon and text on the left, its fields as small grey pills on the right.
// Nothing shows without text.
Item {
    id: section

    required property string text
    required property string icon
    required property var fields

    objectName: "block-section"
    visible: text.length > 0
    implicitHeight: visible ? Math.max(label.implicitHeight, pills.implicitHeight) : 0

    BlockIcon {
        id: glyph

        anchors.verticalCenter: label.verticalCenter
        name: section.icon
        visible: section.icon.length > 0
    }

    Text {
        id: label

        x: glyph.visible ? glyph.width + Theme.space2 : 0
        width: section.width - x - (pills.width > 0 ? pills.width + Theme.space3 : 0)
        text: section.text
        textFormat: Text.StyledText
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontBase
    }

    Row {
        id: pills

        anchors.right: parent.right
        anchors.verticalCenter: label.verticalCenter
        spacing: Theme.space1

        Repeater {
            model: section.fields

            Rectangle {
                required property string modelData

                width: pill.implicitWidth + 2 * Theme.space2
                height: pill.implicitHeight + Theme.space1
                radius: Theme.radiusFull
                color: Theme.surfaceSunken

                Text {
                    id: pill

                    anchors.centerIn: parent
                    text: parent.modelData
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontXs
                }
            }
        }
    }
}
