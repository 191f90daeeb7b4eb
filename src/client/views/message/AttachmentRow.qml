pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Calvex

// A message's files in a wrapping row. Attachment slot: the content helper's AttachmentTile takes
// each tile's place; until then a framed button with the file's name.
Flow {
    id: row

    property var attachments: []

    signal opened(var attachment)

    spacing: Theme.space2

    Repeater {
        model: row.attachments
        delegate: T.AbstractButton {
            id: tile

            required property var modelData

            implicitWidth: Math.min(Theme.attachmentMaxWidth, contentItem.implicitWidth + Theme.space3)
            implicitHeight: Theme.controlHeightLg + Theme.space2
            text: modelData.name || qsTrId("ui.message.file")
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: row.opened(modelData)

            background: Rectangle {
                radius: Theme.radiusLg
                color: tile.hovered ? Theme.surfaceMuted : Theme.surface
                border.width: Theme.borderWidth
                border.color: Theme.border
            }
            contentItem: Row {
                spacing: Theme.space2
                leftPadding: Theme.space3
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: (tile.modelData.contentType || "").startsWith("image/") ? "image" : "file"
                    size: Theme.iconMd
                    color: Theme.textMuted
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, Theme.attachmentMaxWidth - Theme.iconMd - 3 * Theme.space3)
                    text: tile.text
                    elide: Text.ElideMiddle
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSm
                }
            }
        }
    }
}
