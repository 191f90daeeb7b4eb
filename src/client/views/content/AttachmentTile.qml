import QtQuick
import Calvex

// One attached file: an image as its picture (at most 320 by 240, scaled to fit) with its name
// under it; any other file as a framed row with its thumbnail or icon, name and size. A click asks
// for the preview, with the addresses resolved on the server.
Rectangle {
    id: tile

    // {name, url, previewUrl, contentType, size, attachableId}
    property var attachment: ({})
    property string serverUrl: WindowShell.workspace ? WindowShell.workspace.baseUrl : ""

    readonly property string contentType: attachment.contentType || ""
    readonly property string url: AttachmentFormat.resolve(serverUrl, attachment.url || "")
    readonly property string previewUrl: AttachmentFormat.resolve(serverUrl, attachment.previewUrl || "")
    readonly property bool picture: AttachmentFormat.isImage(contentType) && url.length > 0
    readonly property string displayName: attachment.name || qsTrId("ui.content.file")
    readonly property string sizeText: attachment.size === undefined || attachment.size === null ? ""
                                       : AttachmentFormat.fileSize(attachment.size)

    signal preview(var file)

    readonly property int padding: picture ? 0 : Theme.space2

    function activate() {
        tile.preview({
            "name": tile.attachment.name || "",
            "url": tile.url,
            "previewUrl": tile.previewUrl,
            "contentType": tile.contentType,
            "size": tile.attachment.size || 0,
            "attachableId": tile.attachment.attachableId || ""
        });
    }

    objectName: "attachment-tile"
    implicitWidth: Math.min(Theme.attachmentMaxWidth, body.implicitWidth + 2 * padding)
    implicitHeight: body.implicitHeight + 2 * padding
    radius: Theme.radiusLg
    color: hover.hovered ? Theme.surfaceMuted : Theme.surface
    border.width: activeFocus ? Theme.focusRingWidth : Theme.borderWidth
    border.color: activeFocus ? Theme.focusRing : Theme.border
    clip: true
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: displayName
    Accessible.onPressAction: tile.activate()
    Keys.onReturnPressed: tile.activate()
    Keys.onEnterPressed: tile.activate()
    Keys.onSpacePressed: tile.activate()

    HoverHandler {
        id: hover

        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: tile.activate()
    }

    Item {
        id: body

        x: tile.padding
        y: tile.padding
        width: tile.width - 2 * tile.padding
        implicitWidth: tile.picture ? pictureContent.implicitWidth : fileContent.implicitWidth
        implicitHeight: tile.picture ? pictureContent.implicitHeight : fileContent.implicitHeight

    Column {
        id: pictureContent

        visible: tile.picture
        spacing: Theme.space1

        Image {
            objectName: "attachment-tile-picture"
            source: !tile.picture ? "" : tile.previewUrl.length > 0 ? tile.previewUrl : tile.url
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            sourceSize.width: Theme.attachmentMaxWidth
            sourceSize.height: Theme.attachmentMaxHeight
            width: Math.min(Theme.attachmentMaxWidth, implicitWidth > 0 ? implicitWidth : Theme.attachmentMaxWidth)
            height: Math.min(Theme.attachmentMaxHeight, implicitHeight > 0 ? implicitHeight : Theme.attachmentMaxHeight)
        }

        Text {
            visible: (tile.attachment.name || "").length > 0
            width: parent.width
            leftPadding: Theme.space2
            bottomPadding: Theme.space1
            text: tile.attachment.name || ""
            elide: Text.ElideRight
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
        }
    }

    Row {
        id: fileContent

        visible: !tile.picture
        spacing: Theme.space2

        Rectangle {
            width: Theme.attachmentThumbSize
            height: Theme.attachmentThumbSize
            radius: Theme.radiusMd
            color: Theme.surfaceSunken
            clip: true

            Image {
                id: thumb

                anchors.fill: parent
                visible: tile.previewUrl.length > 0
                source: tile.picture ? "" : tile.previewUrl
                asynchronous: true
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: Theme.attachmentThumbSize * 2
                sourceSize.height: Theme.attachmentThumbSize * 2
            }

            Icon {
                anchors.centerIn: parent
                visible: !thumb.visible
                name: AttachmentFormat.iconName(tile.contentType)
                color: {
                    const tone = AttachmentFormat.iconTone(tile.contentType);
                    return tone === "success" ? Theme.success : tone === "info" ? Theme.info : Theme.textSubtle;
                }
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(Math.max(nameLabel.implicitWidth, sizeLabel.implicitWidth),
                            Theme.attachmentMaxWidth - Theme.attachmentThumbSize - 3 * Theme.space2)

            Text {
                id: nameLabel

                width: parent.width
                text: tile.displayName
                elide: Text.ElideMiddle
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontBase
                font.weight: Theme.weightMedium
            }

            Text {
                id: sizeLabel

                visible: tile.sizeText.length > 0
                text: tile.sizeText
                color: Theme.textSubtle
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontXs
            }
        }
    }
    }
}
