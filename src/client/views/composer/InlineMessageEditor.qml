import QtQuick
import Calvex

// Changing a message in place: the composer's editor without placeholder, slash commands, toolbar
// or attachments. Enter saves (a blank text cancels), Escape cancels, also with a popup open.
Item {
    id: editor

    required property string channelId
    required property string content
    required property WorkspaceRoot workspace

    signal save(string content)
    signal cancel

    objectName: "inline-message-editor"
    implicitHeight: frame.height + hint.implicitHeight + Theme.space1

    ComposerEditor {
        id: controller

        editor: area
        inlineEdit: true
        chipColor: Theme.accentSubtle
        chipTextColor: Theme.accentText
        codeBackground: Theme.codeBackground
        linkColor: Theme.link
        onSendRequested: {
            const text = controller.content();
            if (text.trim().length === 0)
                editor.cancel();
            else
                editor.save(text);
        }
        onCancelRequested: editor.cancel()
    }

    InlineSuggestions {
        id: fetcher

        workspace: editor.workspace
        channelId: editor.channelId
        editor: controller
    }

    Rectangle {
        id: frame

        width: parent.width
        height: Math.min(area.implicitHeight, Theme.attachmentMaxHeight * 2 / 3)
        radius: Theme.radiusMd
        color: Theme.surface
        border.width: Theme.borderWidth
        border.color: Theme.focusRing

        Flickable {
            id: scroller

            anchors.fill: parent
            contentHeight: area.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            TextEdit {
                id: area

                objectName: "inline-editor-input"
                width: scroller.width
                padding: Theme.space2
                textFormat: TextEdit.RichText
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                activeFocusOnTab: true
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontBase
                Accessible.role: Accessible.EditableText
                Component.onCompleted: {
                    controller.setContent(editor.content);
                    forceActiveFocus();
                }
            }
        }

        MentionList {
            suggestions: controller.suggestions
            area: area
        }
    }

    Text {
        id: hint

        anchors.top: frame.bottom
        anchors.topMargin: Theme.space1
        text: qsTrId("ui.composer.saveHint") + " " + qsTrId("ui.composer.hintSeparator") + " "
              + qsTrId("ui.composer.cancelHint")
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontXs
        color: Theme.textSubtle
    }
}
