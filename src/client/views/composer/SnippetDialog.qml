pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// A large modal to create a text snippet that the server stores as a document; on success the
// document goes to the tray (`created`) and the dialog closes. Closing empties the fields.
Modal {
    id: dialog

    required property WorkspaceRoot workspace

    signal created(var document)

    objectName: "snippet-dialog"
    size: "lg"
    title: qsTrId("common.composer.textSnippet")
    onCloseRequested: isOpen = false
    onIsOpenChanged: if (isOpen)
        focusTimer.start()
    onClosed: snippet.clear()

    SnippetModel {
        id: snippet

        workspace: dialog.workspace
        onCreated: document => {
            dialog.isOpen = false;
            dialog.created(document);
        }
    }

    Timer {
        id: focusTimer

        interval: Theme.durationFast
        onTriggered: contentField.forceActiveFocus()
    }

    Column {
        width: parent ? parent.width : 0
        spacing: Theme.space2

        Text {
            objectName: "snippet-error"
            width: parent.width
            visible: snippet.error.length > 0
            text: snippet.error
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
            color: Theme.danger
        }
        Text {
            text: qsTrId("common.composer.snippetName")
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
            font.weight: Theme.weightMedium
            color: Theme.text
        }
        InputField {
            objectName: "snippet-name"
            width: parent.width
            placeholderText: qsTrId("common.composer.snippetNamePlaceholder")
            text: snippet.name
            onTextEdited: snippet.name = text
            onAccepted: snippet.create()
        }
        Text {
            text: qsTrId("common.composer.snippetContent")
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
            font.weight: Theme.weightMedium
            color: Theme.text
        }
        Rectangle {
            width: parent.width
            height: contentField.font.pixelSize * Theme.lineHeight * 12 + 2 * Theme.space3
            radius: Theme.radiusMd
            color: Theme.surface
            border.width: Theme.borderWidth
            border.color: contentField.activeFocus ? Theme.focusRing : Theme.border

            Flickable {
                id: contentScroll

                anchors.fill: parent
                anchors.margins: Theme.space3
                contentHeight: contentField.implicitHeight
                clip: true

                TextEdit {
                    id: contentField

                    objectName: "snippet-content"
                    width: contentScroll.width
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    text: snippet.content
                    onTextChanged: snippet.content = text
                    font.family: Theme.monoFamily
                    font.pixelSize: Theme.fontSm
                    color: Theme.text
                    Accessible.role: Accessible.EditableText
                    Accessible.name: qsTrId("common.composer.snippetContent")

                    Text {
                        visible: contentField.text.length === 0
                        text: qsTrId("common.composer.snippetContentPlaceholder")
                        font: contentField.font
                        color: Theme.placeholder
                    }
                }
            }
        }

        // The buttons, at the foot of the content: the dialog's footer would be made by the
        // Modal's Loader, outside this file's bound context, which Qt 6.4 refuses.
        Row {
            anchors.right: parent.right
            spacing: Theme.space2
            layoutDirection: Qt.RightToLeft

            TextButton {
                objectName: "snippet-create"
                tone: "primary"
                enabled: snippet.canCreate
                text: snippet.creating ? qsTrId("ui.composer.busy") : qsTrId("common.composer.createSnippet")
                onClicked: snippet.create()
            }
            TextButton {
                objectName: "snippet-cancel"
                text: qsTrId("common.detailsCancel")
                onClicked: dialog.isOpen = false
            }
        }
    }
}
