pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// The formatting bar: each button shows whether its format is active at the selection, acts on
// the selection and gives the focus back to the editor (`done`).
Item {
    id: bar

    required property ComposerEditor controller

    signal done

    objectName: "composer-formatting-bar"
    implicitHeight: buttons.implicitHeight + 2 * Theme.space1

    component FormatButton: IconButton {
        required property int format
        iconSize: Theme.iconSm
        size: Theme.controlHeightSm
        highlighted: (bar.controller.activeFormats & format) !== 0
        onClicked: {
            bar.controller.toggleFormat(format);
            bar.done();
        }
    }

    Row {
        id: buttons

        x: Theme.space1_5
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spaceHalf

        FormatButton { objectName: "format-bold"; iconName: "bold"; format: ComposerEditor.Bold; tip: qsTrId("common.composer.bold") }
        FormatButton { objectName: "format-italic"; iconName: "italic"; format: ComposerEditor.Italic; tip: qsTrId("common.composer.italic") }
        FormatButton { objectName: "format-underline"; iconName: "underline"; format: ComposerEditor.Underline; tip: qsTrId("common.composer.underline") }
        FormatButton { objectName: "format-strike"; iconName: "strikethrough"; format: ComposerEditor.Strike; tip: qsTrId("common.composer.strikethrough") }

        Separator { vertical: true; height: Theme.iconSm; anchors.verticalCenter: parent.verticalCenter }

        IconButton {
            id: linkButton

            objectName: "format-link"
            iconName: "link"
            iconSize: Theme.iconSm
            size: Theme.controlHeightSm
            tip: qsTrId("common.composer.link")
            highlighted: (bar.controller.activeFormats & ComposerEditor.Link) !== 0 || linkPopover.shown
            onClicked: {
                if ((bar.controller.activeFormats & ComposerEditor.Link) !== 0) {
                    bar.controller.removeLink();
                    bar.done();
                } else {
                    linkField.text = bar.controller.linkAtCaret;
                    linkPopover.shown = true;
                }
            }
        }
        FormatButton { objectName: "format-ordered"; iconName: "list-numbered"; format: ComposerEditor.OrderedList; tip: qsTrId("common.composer.orderedList") }
        FormatButton { objectName: "format-bullet"; iconName: "list-bulleted"; format: ComposerEditor.BulletList; tip: qsTrId("common.composer.bulletList") }

        Separator { vertical: true; height: Theme.iconSm; anchors.verticalCenter: parent.verticalCenter }

        FormatButton { objectName: "format-quote"; iconName: "quote"; format: ComposerEditor.Quote; tip: qsTrId("common.composer.quote") }
        FormatButton { objectName: "format-code"; iconName: "code"; format: ComposerEditor.Code; tip: qsTrId("common.composer.code") }
        FormatButton { objectName: "format-code-block"; iconName: "code-block"; format: ComposerEditor.CodeBlock; tip: qsTrId("common.composer.codeBlock") }
    }

    Popover {
        id: linkPopover

        opener: linkButton
        onDismissed: shown = false
        onOpened: linkField.forceActiveFocus()

        function apply() {
            bar.controller.applyLink(linkField.text);
            linkField.text = "";
            shown = false;
            bar.done();
        }

        Row {
            spacing: Theme.space1_5

            InputField {
                id: linkField

                objectName: "format-link-field"
                width: Theme.popoverWidth
                placeholderText: qsTrId("ui.composer.linkPlaceholder")
                onAccepted: linkPopover.apply()
                Keys.onEscapePressed: {
                    linkField.text = "";
                    linkPopover.shown = false;
                    bar.done();
                }
            }

            TextButton {
                text: qsTrId("ui.composer.linkApply")
                tone: "primary"
                anchors.verticalCenter: parent.verticalCenter
                onClicked: linkPopover.apply()
            }
        }
    }
}
