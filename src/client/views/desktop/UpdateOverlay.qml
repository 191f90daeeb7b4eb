import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Calvex

// The offer of a new version: a layer over the whole window, above everything, with a darkened
// backdrop and a centred card. It blocks the workspace while shown and closes only through its
// buttons ("Plus tard", or the installation, which restarts the program); while the package
// downloads it shows the progress and no buttons.
T.Popup {
    id: overlay

    property WorkspaceRoot workspace
    // Made from the workspace; a test hands in one built from parts.
    property UpdateOverlayModel updateModel: UpdateOverlayModel {
        workspace: overlay.workspace
    }

    objectName: "update-overlay"
    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    dim: false
    focus: true
    // Above the workspace's own dialogs.
    z: Theme.zModal + 1
    padding: 0
    closePolicy: T.Popup.NoAutoClose
    visible: overlay.updateModel.shown

    background: Rectangle {
        color: Theme.backdrop
    }

    // Declared as the popup's content (not as its contentItem), so that the ids inside stay
    // ordinary ones.
    Item {
        anchors.fill: parent

        Rectangle {
            id: card
            objectName: "update-card"
            anchors.centerIn: parent
            width: Math.min(Theme.modalWidthMd, overlay.width - 2 * Theme.space6)
            implicitHeight: column.implicitHeight + 2 * Theme.space6
            height: implicitHeight
            radius: Theme.radiusXl
            color: Theme.raised
            border.width: Theme.borderWidth
            border.color: Theme.border

            Accessible.role: Accessible.Dialog
            Accessible.name: heading.text

            ColumnLayout {
                id: column
                anchors.fill: parent
                anchors.margins: Theme.space6
                spacing: Theme.space4

                RowLayout {
                    spacing: Theme.space3

                    Rectangle {
                        implicitWidth: Theme.avatarLg
                        implicitHeight: Theme.avatarLg
                        radius: Theme.radiusFull
                        color: Theme.accentSubtle

                        Icon {
                            anchors.centerIn: parent
                            name: "download"
                            color: Theme.accentText
                        }
                    }

                    Text {
                        id: heading
                        Layout.fillWidth: true
                        text: qsTrId("ui.update.heading")
                        color: Theme.text
                        wrapMode: Text.WordWrap
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontLg
                        font.weight: Theme.weightSemiBold
                    }
                }

                Text {
                    objectName: "update-body"
                    Layout.fillWidth: true
                    text: overlay.updateModel.bodyText
                    color: Theme.textMuted
                    wrapMode: Text.WordWrap
                    lineHeight: Theme.lineHeight
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontBase
                }

                Rectangle {
                    objectName: "update-progress"
                    Layout.fillWidth: true
                    visible: overlay.updateModel.downloading
                    implicitHeight: Theme.space2
                    radius: Theme.radiusFull
                    color: Theme.surfaceSunken

                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: heading.text

                    Rectangle {
                        width: parent.width * overlay.updateModel.progress / 100
                        height: parent.height
                        radius: parent.radius
                        color: Theme.accent

                        Behavior on width {
                            NumberAnimation {
                                duration: Theme.durationNormal
                            }
                        }
                    }
                }

                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    visible: !overlay.updateModel.downloading
                    spacing: Theme.space2

                    TextButton {
                        objectName: "update-later"
                        text: qsTrId("ui.update.later")
                        onClicked: overlay.updateModel.dismiss()
                    }

                    TextButton {
                        objectName: "update-install"
                        tone: "primary"
                        iconName: "download"
                        text: overlay.updateModel.installText
                        onClicked: overlay.updateModel.install()
                    }
                }
            }
        }
    }
}
