pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// A message's files in a wrapping row of tiles; a tile's click asks the message for the preview. A picture
// keeps the height its tile had before it loaded (the largest box), so that a picture arriving
// never changes the message's height and never moves the list.
Flow {
    id: row

    required property MessageItem message
    readonly property var attachments: message.attachments

    objectName: "attachment-row"
    spacing: Theme.space2

    Repeater {
        model: row.attachments

        delegate: Item {
            id: slot

            required property var modelData
            // The unloaded height, kept for pictures.
            property real reserved: 0

            width: tile.implicitWidth
            height: tile.picture ? Math.max(slot.reserved, tile.implicitHeight) : tile.implicitHeight
            Component.onCompleted: slot.reserved = tile.implicitHeight

            AttachmentTile {
                id: tile
                width: implicitWidth
                height: implicitHeight
                attachment: slot.modelData
                onPreview: file => row.message.previewRequested(file)
            }
        }
    }
}
