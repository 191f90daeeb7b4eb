import QtQuick
import QtQuick.Templates as T
import Calvex

// A file shown over the whole window while `attachment` is set: the page behind blurred under a
// dark veil, fading in; a bar with the name, the size and the links, and the picture scaled to fit (or, without one, a
// panel offering to open or download the file). Escape, a click beside the picture and the close
// button close it.
T.Popup {
    id: preview

    // {name, url, previewUrl, contentType, size, attachableId}, resolved; null when closed.
    property var attachment: null
    // Whether the page behind is blurred: from the moment the preview is about to show until closed.
    property bool blurring: false

    readonly property var file: attachment || ({})
    readonly property string picture: AttachmentFormat.isImage(file.contentType || "")
                                      ? (file.url || file.previewUrl || "") : (file.previewUrl || "")
    readonly property bool narrow: width < Theme.keyHintMinWidth
    readonly property Item overlay: T.Overlay.overlay

    signal closeRequested
    signal linkActivated(string link)

    function openLink(link: string) {
        const workspace = WindowShell.workspace;
        if (!workspace || !workspace.openLink(link))
            preview.linkActivated(link);
    }

    objectName: "attachment-preview"
    parent: overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    dim: false
    closePolicy: T.Popup.CloseOnEscape
    padding: 0
    // Shown while an attachment is set; closing asks the owner to clear it.
    onAttachmentChanged: attachment ? open() : close()
    Component.onCompleted: if (attachment)
        open()
    // The popup closes itself on Escape: a request to its owner, which owns the attachment; an
    // owner that keeps it gets the preview back.
    onAboutToHide: if (attachment) {
        closeRequested();
        reopen.start();
    }

    onOpened: escapeKeys.forceActiveFocus()
    onAboutToShow: blurring = true
    onClosed: blurring = false

    // Escape reaches the preview even when the window has not given the popup its focus.
    Item {
        id: escapeKeys

        focus: true
        Keys.onEscapePressed: preview.closeRequested()
    }

    Timer {
        id: reopen

        interval: 0
        onTriggered: if (preview.attachment)
            preview.open()
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0.0; to: 1.0; duration: Theme.durationNormal }
    }

    background: Item {
        BackdropBlur {
            objectName: "attachment-preview-blur"
            anchors.fill: parent
            overlay: preview.overlay
            active: preview.blurring
        }

        Rectangle {
            objectName: "attachment-preview-veil"
            anchors.fill: parent
            color: Theme.previewBackdrop
        }
    }

    MouseArea {
        objectName: "attachment-preview-backdrop"
        anchors.fill: parent
        onClicked: preview.closeRequested()
    }

    Row {
        id: bar

        x: Theme.space4
        width: parent.width - 2 * Theme.space4
        height: Theme.previewBarHeight
        spacing: Theme.space3

        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: bar.width - links.width - bar.spacing * 2 - sizeLabel.width
            text: preview.file.name || qsTrId("common.documents")
            elide: Text.ElideRight
            color: Theme.textOnAccent
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontMd
            font.weight: Theme.weightSemiBold
        }

        Text {
            id: sizeLabel

            anchors.verticalCenter: parent.verticalCenter
            visible: (preview.file.size || 0) > 0
            text: visible ? AttachmentFormat.fileSize(preview.file.size) : ""
            color: Theme.textOnAccent
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
        }

        Row {
            id: links

            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.space2

            TextButton {
                objectName: "attachment-preview-open"
                tone: "onDark"
                iconName: "open-external"
                text: preview.narrow ? "" : qsTrId("common.openInTessaly")
                Accessible.name: qsTrId("common.openInTessaly")
                onClicked: preview.openLink(AttachmentFormat.documentPath(preview.file.attachableId || ""))
            }

            TextButton {
                objectName: "attachment-preview-download"
                visible: (preview.file.url || "").length > 0
                tone: "onDark"
                iconName: "download"
                text: preview.narrow ? "" : qsTrId("common.download")
                Accessible.name: qsTrId("common.download")
                onClicked: preview.openLink(preview.file.url)
            }

            IconButton {
                objectName: "attachment-preview-close"
                iconName: "close"
                iconColor: Theme.textOnAccent
                tip: qsTrId("common.close")
                onClicked: preview.closeRequested()
            }
        }
    }

    Image {
        objectName: "attachment-preview-picture"
        anchors.centerIn: parent
        visible: preview.picture.length > 0
        source: preview.picture
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        width: Math.min(parent.width * 0.9, implicitWidth)
        height: Math.min(parent.height * 0.85, implicitHeight)

        // A click on the picture itself keeps the preview open.
        MouseArea {
            anchors.fill: parent
        }
    }

    Rectangle {
        objectName: "attachment-preview-none"
        anchors.centerIn: parent
        visible: preview.picture.length === 0
        width: Theme.modalWidthSm
        height: panel.implicitHeight + 2 * Theme.space6
        radius: Theme.radiusXl
        color: Theme.raised

        MouseArea {
            anchors.fill: parent
        }

        Column {
            id: panel

            anchors.centerIn: parent
            width: parent.width - 2 * Theme.space6
            spacing: Theme.space3

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: AttachmentFormat.iconName(preview.file.contentType || "")
                size: Theme.iconXl
                color: Theme.textSubtle
            }

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: preview.file.name || qsTrId("common.documents")
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontMd
                font.weight: Theme.weightSemiBold
            }

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTrId("common.noPreviewAvailable")
                color: Theme.textSubtle
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSm
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Theme.space2

                TextButton {
                    tone: "primary"
                    iconName: "open-external"
                    text: qsTrId("common.openInTessaly")
                    onClicked: preview.openLink(AttachmentFormat.documentPath(preview.file.attachableId || ""))
                }

                TextButton {
                    visible: (preview.file.url || "").length > 0
                    iconName: "download"
                    text: qsTrId("common.download")
                    onClicked: preview.openLink(preview.file.url)
                }
            }
        }
    }
}
