pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Dialogs
import Calvex

// The rich-text input at the foot of a channel: formatting bar, editing area, attachment tray and
// bottom bar in one bordered box. The host listens to `send` (content text and attachment ids, the
// list empty when there are none) and posts it; a failed post can be handed back with sendFailed().
// Every rule is in ComposerModel and ComposerEditor; this file lays them out.
Rectangle {
    id: composer

    required property WorkspaceRoot workspace
    property string channelId
    // Arrow Up in an empty composer asks to edit the last own message (the host offers it).
    property bool editLastEnabled: false
    readonly property alias model: model
    readonly property alias controller: controller
    property bool showToolbar: false

    signal send(string content, var attachmentIds)
    signal typing
    signal editLastMessage

    // Local files (URLs) to upload with the next message; the channel view feeds drops here.
    function addFiles(files: list<url>) {
        model.addFiles(files);
    }
    function sendFailed(content: string) {
        model.sendFailed(content);
    }
    function focusEditor() {
        area.forceActiveFocus();
    }

    objectName: "message-composer"
    implicitHeight: box.implicitHeight
    color: Theme.transparent

    ComposerEditor {
        id: controller

        editor: area
        editLastEnabled: composer.editLastEnabled
        chipColor: Theme.accentSubtle
        chipTextColor: Theme.accentText
        codeBackground: Theme.codeBackground
        linkColor: Theme.link
        misspeltColor: Theme.danger
        onEditLastMessageRequested: composer.editLastMessage()
    }

    ComposerModel {
        id: model

        workspace: composer.workspace
        channelId: composer.channelId
        editor: controller
        onSendRequested: (content, attachmentIds) => composer.send(content, attachmentIds)
        onTyping: composer.typing()
    }

    FileDialog {
        id: fileDialog

        fileMode: FileDialog.OpenFiles
        onAccepted: model.addFiles(selectedFiles)
    }

    Rectangle {
        id: box

        anchors.left: parent.left
        anchors.right: parent.right
        implicitHeight: column.implicitHeight + 2 * Theme.borderWidth
        radius: Theme.radiusLg
        color: Theme.surface
        border.width: Theme.borderWidth
        border.color: area.activeFocus ? Theme.borderStrong : Theme.border

        Column {
            id: column

            x: Theme.borderWidth
            y: Theme.borderWidth
            width: parent.width - 2 * Theme.borderWidth

            FormattingBar {
                width: parent.width
                visible: composer.showToolbar
                controller: controller
                onDone: area.forceActiveFocus()
            }

            Flickable {
                id: scroller

                width: parent.width
                height: Math.min(Math.max(area.implicitHeight, Theme.controlHeightLg), Theme.attachmentMaxHeight)
                contentWidth: width
                contentHeight: area.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                opacity: model.sending ? Theme.opacityDisabled : 1
                enabled: !model.sending

                function ensureVisible(r: rect) {
                    if (contentY >= r.y)
                        contentY = r.y;
                    else if (contentY + height <= r.y + r.height)
                        contentY = r.y + r.height - height;
                }

                TextEdit {
                    id: area

                    objectName: "composer-input"
                    width: scroller.width
                    padding: Theme.space3
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    persistentSelection: true
                    focus: true
                    activeFocusOnTab: true
                    color: Theme.text
                    selectionColor: Theme.accent
                    selectedTextColor: Theme.textOnAccent
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontBase
                    Accessible.role: Accessible.EditableText
                    Accessible.name: qsTrId("common.typeMessage")
                    Component.onCompleted: forceActiveFocus()
                    onCursorRectangleChanged: scroller.ensureVisible(cursorRectangle)
                    // The context menu from the keyboard, at the caret.
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                            spelling.openAt(cursorRectangle.x, cursorRectangle.y + cursorRectangle.height / 2);
                            event.accepted = true;
                        }
                    }

                    Text {
                        x: area.padding
                        y: area.padding
                        visible: controller.empty && !area.preeditText
                        text: qsTrId("common.typeMessage")
                        color: Theme.placeholder
                        font: area.font
                    }

                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.RightButton
                        cursorShape: Qt.IBeamCursor
                        onPressed: mouse => spelling.openAt(mouse.x, mouse.y)
                    }
                }
            }

            AttachmentTray {
                width: parent.width
                visible: model.attachments.count > 0
                attachments: model.attachments
                onRemove: entryId => model.removeAttachment(entryId)
                onRetry: entryId => model.retryUpload(entryId)
            }

            Item {
                id: pickerAnchor

                width: parent.width
                height: 0
            }

            Item {
                width: parent.width
                height: bottomBar.implicitHeight + 2 * Theme.space1_5

                Row {
                    id: bottomBar

                    x: Theme.space1_5
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.space1

                    IconButton {
                        id: attachButton

                        objectName: "composer-attach"
                        iconName: "attach"
                        iconSize: Theme.iconSm
                        size: Theme.controlHeightSm
                        tip: qsTrId("common.composer.attachFile")
                        tipBelow: false
                        highlighted: attachMenu.shown
                        onClicked: attachMenu.shown = !attachMenu.shown
                    }

                    IconButton {
                        objectName: "composer-formatting"
                        iconName: "text-format"
                        iconSize: Theme.iconSm
                        size: Theme.controlHeightSm
                        tip: composer.showToolbar ? qsTrId("common.composer.hideFormatting")
                                                  : qsTrId("common.composer.formatting")
                        tipBelow: false
                        highlighted: composer.showToolbar
                        onClicked: composer.showToolbar = !composer.showToolbar
                    }

                    IconButton {
                        id: emojiButton

                        objectName: "composer-emoji"
                        iconName: "emoji"
                        iconSize: Theme.iconSm
                        size: Theme.controlHeightSm
                        tip: qsTrId("ui.composer.emoji")
                        tipBelow: false
                        highlighted: emojiPicker.shown
                        onClicked: emojiPicker.shown = !emojiPicker.shown
                    }

                    IconButton {
                        objectName: "composer-mention"
                        iconName: "at"
                        iconSize: Theme.iconSm
                        size: Theme.controlHeightSm
                        tip: qsTrId("ui.composer.mention")
                        tipBelow: false
                        onClicked: {
                            area.forceActiveFocus();
                            controller.insertText("@");
                        }
                    }

                    IconButton {
                        objectName: "composer-document"
                        iconName: "file"
                        iconSize: Theme.iconSm
                        size: Theme.controlHeightSm
                        tip: qsTrId("ui.composer.document")
                        tipBelow: false
                        onClicked: {
                            area.forceActiveFocus();
                            controller.insertText("+");
                        }
                    }

                    Separator {
                        vertical: true
                        height: Theme.iconSm
                        anchors.verticalCenter: parent.verticalCenter
                    }

                    IconButton {
                        objectName: "composer-file"
                        iconName: "upload"
                        iconSize: Theme.iconSm
                        size: Theme.controlHeightSm
                        tip: qsTrId("common.composer.attachFile")
                        // Its tip is the attach button's too: a screen reader tells the two apart.
                        Accessible.name: qsTrId("common.composer.uploadComputer")
                        tipBelow: false
                        onClicked: fileDialog.open()
                    }
                }

                IconButton {
                    objectName: "composer-send"
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.space1_5
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "send"
                    iconSize: Theme.iconSm
                    size: Theme.controlHeightSm
                    tone: model.canSend ? "accent" : "plain"
                    tip: qsTrId("common.send")
                    tipBelow: false
                    enabled: model.canSend
                    onClicked: model.send()
                }
            }
        }

        MentionList {
            suggestions: controller.suggestions
            area: area
        }
    }

    AttachMenu {
        id: attachMenu

        opener: attachButton
        onUpload: fileDialog.open()
        onChooseDocument: documentPicker.shown = true
        onSnippet: snippetDialog.isOpen = true
    }

    ComposerEmojiPicker {
        id: emojiPicker

        opener: emojiButton
        onChosen: emoji => {
            area.forceActiveFocus();
            controller.insertText(emoji);
        }
    }

    DocumentPicker {
        id: documentPicker

        opener: pickerAnchor
        workspace: composer.workspace
        width: Math.min(composer.width, Theme.modalWidthLg)
        onChosen: document => model.addDocument(document)
    }

    SnippetDialog {
        id: snippetDialog

        workspace: composer.workspace
        onCreated: document => model.addDocument(document)
    }

    SpellingMenu {
        id: spelling

        area: area
        controller: controller
        spellChecker: model.spellChecker
    }
}
