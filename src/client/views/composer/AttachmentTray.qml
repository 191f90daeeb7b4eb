pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// The pending attachments as a row of chips that scrolls sideways: icon, name, size, and while
// uploading a thin progress bar and a spinner in place of the remove button. A file whose upload
// failed offers to try again.
Item {
    id: tray

    required property AttachmentListModel attachments

    signal remove(string entryId)
    signal retry(string entryId)

    objectName: "attachment-tray"
    implicitHeight: Theme.controlHeightLg + 2 * Theme.space1_5

    ListView {
        anchors.fill: parent
        anchors.margins: Theme.space1_5
        orientation: ListView.Horizontal
        spacing: Theme.space1_5
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: tray.attachments

        delegate: Rectangle {
            id: chip

            required property string entryId
            required property string name
            required property string icon
            required property string sizeText
            required property bool uploading
            required property int progress
            required property bool failed

            objectName: "attachment-chip"
            width: Math.min(Theme.popoverWidth, content.implicitWidth + 2 * Theme.space2)
            height: ListView.view.height
            radius: Theme.radiusMd
            color: failed ? Theme.dangerSubtle : Theme.surfaceMuted
            border.width: Theme.borderWidth
            border.color: failed ? Theme.danger : Theme.border
            Accessible.role: Accessible.ListItem
            Accessible.name: name

            Row {
                id: content

                x: Theme.space2
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.space1_5

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: chip.failed ? "warning" : chip.icon
                    size: Theme.iconSm
                    color: chip.failed ? Theme.danger : Theme.textMuted
                }

                Column {
                    anchors.verticalCenter: parent.verticalCenter

                    Text {
                        width: Math.min(implicitWidth, Theme.popoverWidth - 3 * Theme.controlHeightSm)
                        text: chip.name
                        elide: Text.ElideMiddle
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSm
                        color: Theme.text
                    }

                    Text {
                        visible: text.length > 0
                        text: chip.failed ? qsTrId("ui.composer.uploadFailed") : chip.sizeText
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontXs
                        color: chip.failed ? Theme.dangerText : Theme.textSubtle
                    }
                }

                Icon {
                    objectName: "attachment-spinner"
                    visible: chip.uploading
                    anchors.verticalCenter: parent.verticalCenter
                    name: "loader"
                    size: Theme.iconSm
                    color: Theme.accentText

                    RotationAnimation on rotation {
                        running: chip.uploading
                        loops: Animation.Infinite
                        from: 0
                        to: 360
                        duration: Theme.durationPulse
                    }
                }

                IconButton {
                    objectName: "attachment-retry"
                    visible: chip.failed && !chip.uploading
                    iconName: "refresh"
                    iconSize: Theme.iconXs
                    size: Theme.controlHeightSm
                    tip: qsTrId("ui.composer.retryUpload")
                    tipBelow: false
                    onClicked: tray.retry(chip.entryId)
                }

                IconButton {
                    objectName: "attachment-remove"
                    visible: !chip.uploading
                    iconName: "close"
                    iconSize: Theme.iconXs
                    size: Theme.controlHeightSm
                    tip: qsTrId("common.composer.removeAttachment")
                    tipBelow: false
                    onClicked: tray.remove(chip.entryId)
                }
            }

            Rectangle {
                visible: chip.uploading
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: Theme.borderWidth
                height: Theme.spaceHalf
                width: (parent.width - 2 * Theme.borderWidth) * Math.max(chip.progress, 0) / 100
                color: Theme.accent
            }
        }
    }
}
