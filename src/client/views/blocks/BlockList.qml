pragma ComponentBehavior: Bound
import QtQuick
import Qt.labs.qmlmodels
import Calvex

// A message's interactive blocks, top to bottom. `interactive` says the owner handles answers
// (interact); without it buttons and forms are inert. `currentUserId` is empty in the mission
// stream, where forms addressed to someone else are shown anyway.
Column {
    id: root

    property var blocks: []
    property string messageId
    property string currentUserId
    property bool interactive: false

    signal interact(string messageId, string blockId, string actionId, var values)
    signal linkActivated(string link)

    objectName: "block-list"
    spacing: Theme.space2

    Repeater {
        model: BlockListModel {
            id: blockModel

            blocks: root.blocks
            messageId: root.messageId
            currentUserId: root.currentUserId
            interactive: root.interactive
            onInteractionRequested: (messageId, blockId, actionId, values) =>
                                    root.interact(messageId, blockId, actionId, values)
        }

        delegate: DelegateChooser {
            role: "type"

            DelegateChoice {
                roleValue: "header"

                Item {
                    id: header

                    required property string text

                    objectName: "block-header"
                    width: root.width
                    implicitHeight: headerText.implicitHeight

                    Text {
                        id: headerText

                        width: parent.width
                        text: header.text
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontLg
                        font.weight: Theme.weightBold
                    }
                }
            }
            DelegateChoice {
                roleValue: "section"

                SectionBlock {
                    width: root.width
                }
            }
            DelegateChoice {
                roleValue: "context"

                ContextBlock {
                    width: root.width
                }
            }
            DelegateChoice {
                roleValue: "divider"

                Rectangle {
                    objectName: "block-divider"
                    width: root.width
                    height: Theme.borderWidth
                    color: Theme.separator
                }
            }
            DelegateChoice {
                roleValue: "progress"

                ProgressBlock {
                    width: root.width
                }
            }
            DelegateChoice {
                roleValue: "collapsible"

                CollapsibleBlock {
                    width: root.width
                    onToggle: row => blockModel.toggleOpen(row)
                    onLinkActivated: link => root.linkActivated(link)
                }
            }
            DelegateChoice {
                roleValue: "actions"

                ActionsBlock {
                    width: root.width
                    onAction: (row, actionId) => blockModel.clickAction(row, actionId)
                }
            }
            DelegateChoice {
                roleValue: "form"

                FormBlock {
                    width: root.width
                    onFieldChanged: (row, key, value) => blockModel.setFieldValue(row, key, value)
                    onSubmit: row => blockModel.submitForm(row)
                }
            }
        }
    }
}
