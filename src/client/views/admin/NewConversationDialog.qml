pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Calvex

// Starts a direct conversation with one or more people or agents: picks as chips in a token
// field, results under it, then "Démarrer" opens the conversation the server answers.
Modal {
    id: dialog

    required property WorkspaceRoot workspace
    signal navigate(string path)

    objectName: "new-conversation-dialog"
    title: qsTrId("directs.newMessage")
    onAboutToShow: {
        vm.reset();
        input.text = "";
    }
    onOpened: input.forceActiveFocus()

    NewConversationModel {
        id: vm
        workspace: dialog.workspace
        onStarted: path => {
            dialog.closeRequested();
            dialog.navigate(path);
        }
        onFocusInputRequested: input.forceActiveFocus()
        onQueryChanged: if (input.text !== vm.query)
            input.text = vm.query
    }

    // The token field: chips, then the input.
    Rectangle {
        width: parent.width
        implicitHeight: tokens.implicitHeight + 2 * Theme.space1_5
        radius: Theme.radiusLg
        color: Theme.surface
        border.width: input.activeFocus ? Theme.focusRingWidth : Theme.borderWidth
        border.color: input.activeFocus ? Theme.focusRing : Theme.borderStrong

        Flow {
            id: tokens
            x: Theme.space2
            y: Theme.space1_5
            width: parent.width - 2 * Theme.space2
            spacing: Theme.space1_5

            // The last chip: the input takes the rest of its line, or a line of its own when
            // too little is left.
            property Item lastChip: null
            readonly property real lineLeft: lastChip ? lastChip.x + lastChip.width + spacing : 0

            function findLastChip(leaving: Item) {
                let last = null;
                for (let i = 0; i < chips.count; ++i) {
                    const chip = chips.itemAt(i);
                    if (chip && chip !== leaving)
                        last = chip;
                }
                lastChip = last;
            }

            Repeater {
                id: chips
                onItemAdded: tokens.findLastChip(null)
                onItemRemoved: (index, item) => tokens.findLastChip(item)
                model: vm.selected
                delegate: Chip {
                    required property var modelData
                    required property int index
                    objectName: "new-conversation-chip"
                    iconName: modelData.isAgent ? "robot" : ""
                    label: modelData.displayName
                    onClicked: vm.remove(index)
                }
            }

            T.TextField {
                id: input
                objectName: "new-conversation-input"
                width: tokens.width - tokens.lineLeft >= Theme.tokenInputMinWidth ? tokens.width - tokens.lineLeft
                                                                                    : tokens.width
                height: Theme.controlHeightSm
                verticalAlignment: TextInput.AlignVCenter
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontBase
                selectByMouse: true
                placeholderText: vm.selected.length === 0 ? qsTrId("directs.searchPlaceholder") : ""
                placeholderTextColor: Theme.placeholder
                Accessible.role: Accessible.EditableText
                Accessible.name: qsTrId("directs.searchPlaceholder")
                onTextEdited: vm.query = text
                Keys.onPressed: event => {
                    if (vm.handleKey(event.key))
                        event.accepted = true;
                }

                Text {
                    anchors.fill: parent
                    verticalAlignment: Text.AlignVCenter
                    text: input.placeholderText
                    color: input.placeholderTextColor
                    font: input.font
                    visible: !input.length && !input.preeditText
                }
            }
        }
    }

    // Results, or the search under way.
    Row {
        visible: vm.searching && vm.results.length === 0
        spacing: Theme.space2
        Icon {
            name: "search"
            size: Theme.iconSm
            color: Theme.textSubtle
        }
        Text {
            text: qsTrId("common.searching")
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
        }
    }
    ListView {
        width: parent.width
        height: Math.min(contentHeight, Theme.dialogListMaxHeight)
        visible: count > 0
        clip: true
        model: vm.results
        delegate: T.ItemDelegate {
            id: resultRow
            required property var modelData
            required property int index
            objectName: "new-conversation-result"
            width: ListView.view.width
            implicitHeight: Theme.controlHeightLg
            leftPadding: Theme.space2
            Accessible.role: Accessible.ListItem
            Accessible.name: modelData.displayName
            onClicked: vm.add(index)
            background: Rectangle {
                radius: Theme.radiusMd
                color: resultRow.hovered ? Theme.hover : Theme.transparent
            }
            contentItem: Row {
                spacing: Theme.space2
                Avatar {
                    anchors.verticalCenter: parent.verticalCenter
                    size: Theme.avatarSm
                    source: resultRow.modelData.avatarUrl
                    iconName: resultRow.modelData.isAgent ? "robot" : ""
                    initials: resultRow.modelData.initial
                    name: resultRow.modelData.displayName
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        text: resultRow.modelData.displayName
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontBase
                    }
                    Text {
                        visible: resultRow.modelData.isAgent
                        text: qsTrId("ui.admin.agent")
                        color: Theme.textSubtle
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontXs
                    }
                }
            }
        }
    }
    Text {
        visible: vm.showNoResults
        text: qsTrId("common.noResults")
        color: Theme.textSubtle
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSm
    }

    ErrorLine {
        message: vm.error
    }

    footer: Row {
        anchors.right: parent.right
        layoutDirection: Qt.RightToLeft
        spacing: Theme.space2

        TextButton {
            objectName: "new-conversation-start"
            tone: "primary"
            text: vm.creating ? qsTrId("ui.admin.busy") : qsTrId("directs.start")
            enabled: vm.canStart
            onClicked: vm.start()
        }
        TextButton {
            text: qsTrId("common.cancel")
            onClicked: dialog.closeRequested()
        }
    }
}
