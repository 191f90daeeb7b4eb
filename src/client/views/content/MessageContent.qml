pragma ComponentBehavior: Bound
import QtQuick
import Qt.labs.qmlmodels
import Calvex

// A message's formatted content: its parts one under the other, each drawn by the delegate of its
// kind. Links go through the workspace's link rule; what it does not open itself (a channel's
// address) is handed on as linkActivated.
Column {
    id: root

    property string content
    property bool isDeleted: false
    // The colour of body text (a message list draws agents' text a shade darker than people's).
    property color textColor: Theme.text
    // "normal", or "small" for previews (the drafts page): every part follows it, headings keeping
    // their steps above the body text on Theme's type scale.
    property string size: "normal"
    readonly property bool small: size === "small"
    // The whole content as plain text, for "copy message".
    readonly property alias plainText: parts.plainText

    signal linkActivated(string link)

    function openLink(link: string) {
        const workspace = WindowShell.workspace;
        if (!workspace || !workspace.openLink(link))
            root.linkActivated(link);
    }

    objectName: "message-content"
    spacing: Theme.space1

    Text {
        objectName: "message-content-deleted"
        visible: root.isDeleted
        width: root.width
        text: qsTrId("ui.content.deleted")
        color: Theme.textSubtle
        font.family: Theme.fontFamily
        font.pixelSize: root.small ? Theme.fontSm : Theme.fontBase
        font.italic: true
        wrapMode: Text.Wrap
    }

    Repeater {
        model: MessageContentModel {
            id: parts

            content: root.content
            deleted: root.isDeleted
        }

        delegate: DelegateChooser {
            role: "kind"

            DelegateChoice {
                roleValue: "text"

                ContentText {
                    required property string markup
                    required property int headingLevel

                    width: root.width
                    markupText: markup
                    color: root.textColor
                    level: headingLevel
                    small: root.small
                    onLinkActivated: link => root.openLink(link)
                }
            }
            DelegateChoice {
                roleValue: "code"

                ContentCodeBlock {
                    required property string text
                    required property string language

                    width: root.width
                    code: text
                    small: root.small
                }
            }
            DelegateChoice {
                roleValue: "quote"

                ContentQuote {
                    required property string markup

                    width: root.width
                    markupText: markup
                    small: root.small
                    onLinkActivated: link => root.openLink(link)
                }
            }
            DelegateChoice {
                roleValue: "table"

                ContentText {
                    required property string markup

                    objectName: "content-table"
                    width: root.width
                    markupText: markup
                    color: root.textColor
                    table: true
                    small: root.small
                    onLinkActivated: link => root.openLink(link)
                }
            }
            DelegateChoice {
                roleValue: "rule"

                Rectangle {
                    objectName: "content-rule"
                    width: root.width
                    height: Theme.borderWidth
                    color: Theme.separator
                }
            }
        }
    }
}
