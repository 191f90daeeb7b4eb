pragma ComponentBehavior: Bound
import QtQuick
import Qt.labs.qmlmodels
import Calvex

// The parts of a message content one under the other, each drawn by the delegate of its kind.
Column {
    id: list

    required property MessageContent content

    spacing: Theme.space1

    Repeater {
        model: list.content.parts

        delegate: DelegateChooser {
            role: "kind"

            DelegateChoice {
                roleValue: "text"

                ContentText {
                    required property string markup
                    required property int headingLevel

                    width: list.width
                    markupText: markup
                    color: list.content.textColor
                    level: headingLevel
                    small: list.content.small
                    onLinkActivated: link => list.content.openLink(link)
                }
            }
            DelegateChoice {
                roleValue: "code"

                ContentCodeBlock {
                    required property string text
                    required property string language

                    width: list.width
                    code: text
                    small: list.content.small
                }
            }
            DelegateChoice {
                roleValue: "quote"

                ContentQuote {
                    required property string markup

                    width: list.width
                    markupText: markup
                    small: list.content.small
                    onLinkActivated: link => list.content.openLink(link)
                }
            }
            DelegateChoice {
                roleValue: "table"

                ContentTable {
                    required property string markup

                    width: list.width
                    markupText: markup
                    color: list.content.textColor
                    small: list.content.small
                    onLinkActivated: link => list.content.openLink(link)
                }
            }
            DelegateChoice {
                roleValue: "rule"

                Rectangle {
                    objectName: "content-rule"
                    width: list.width
                    height: Theme.borderWidth
                    color: Theme.separator
                }
            }
        }
    }
}
