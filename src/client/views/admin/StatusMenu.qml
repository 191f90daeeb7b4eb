pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// The user's status menu, 256 pixels wide above the avatar at the foot of the rail: presence, the
// custom status and its editor, do-not-disturb, sign-out and the version. Its state lives while it
// is open.
Popover {
    id: menu

    required property WorkspaceRoot workspace
    signal closeRequested

    objectName: "status-menu"
    placement: "above"
    width: Theme.statusMenuWidth
    accessibleName: menu.workspace ? menu.workspace.currentUserName : ""
    onDismissed: closeRequested()
    onAboutToShow: vm.refresh()

    StatusMenuModel {
        id: vm
        workspace: menu.workspace
        onCloseRequested: menu.closeRequested()
    }

    Column {
        width: menu.availableWidth
        spacing: Theme.spaceHalf

        // Who and how.
        Row {
            leftPadding: Theme.space2
            topPadding: Theme.space2
            bottomPadding: Theme.space2
            spacing: Theme.space2

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: Theme.dotMd
                height: width
                radius: width / 2
                color: vm.away ? Theme.presenceAway : Theme.online
            }
            Column {
                Text {
                    text: menu.workspace ? menu.workspace.currentUserName : ""
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontBase
                    font.weight: Theme.weightSemiBold
                }
                Text {
                    text: vm.away ? qsTrId("ui.admin.away") : qsTrId("ui.admin.available")
                    color: Theme.textSubtle
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSm
                }
                Text {
                    visible: vm.hasCustomStatus
                    text: vm.customEmoji + " " + vm.customText
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSm
                }
            }
        }

        Separator {
            width: parent.width
        }

        MenuEntry {
            objectName: "status-menu-custom"
            width: parent.width
            visible: !vm.editorOpen
            iconName: "edit"
            text: qsTrId("ui.admin.updateStatus")
            onClicked: vm.openEditor()
        }

        // The custom status editor, in place.
        Column {
            width: parent.width
            visible: vm.editorOpen
            spacing: Theme.space2
            padding: Theme.space2

            // The quick emojis on one line.
            Row {
                id: emojiRow
                width: parent.width - 2 * Theme.space2
                spacing: Theme.spaceHalf
                Repeater {
                    model: vm.quickEmojis
                    delegate: IconButton {
                        id: emojiButton
                        required property string modelData
                        required property int index
                        objectName: "status-menu-emoji-" + index
                        // Picked with the mouse, the typing stays in the field.
                        focusPolicy: Qt.TabFocus
                        size: Math.floor((emojiRow.width - (vm.quickEmojis.length - 1) * emojiRow.spacing)
                                         / vm.quickEmojis.length)
                        tip: modelData
                        highlighted: vm.editorEmoji === modelData
                        onClicked: vm.pickEmoji(modelData)
                        contentItem: Text {
                            text: emojiButton.modelData
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.family: Theme.emojiFamily
                            font.pixelSize: Theme.fontLg
                        }
                    }
                }
            }
            InputField {
                id: statusField
                objectName: "status-menu-text"
                width: parent.width - 2 * Theme.space2
                placeholderText: qsTrId("ui.admin.statusPlaceholder")
                maximumLength: vm.maxStatusLength
                text: vm.editorText
                onTextEdited: vm.editorText = text
                onVisibleChanged: if (visible)
                    forceActiveFocus()
                Keys.onReturnPressed: vm.save()
                Keys.onEnterPressed: vm.save()
                Keys.onEscapePressed: event => {
                    vm.closeEditor();
                    event.accepted = true;
                }
            }
            Row {
                spacing: Theme.space2
                TextButton {
                    objectName: "status-menu-save"
                    tone: "primary"
                    compact: true
                    text: qsTrId("ui.admin.save")
                    enabled: vm.canSave
                    onClicked: vm.save()
                }
                TextButton {
                    objectName: "status-menu-clear"
                    compact: true
                    text: qsTrId("ui.admin.clear")
                    onClicked: vm.clear()
                }
            }
        }

        MenuEntry {
            objectName: "status-menu-presence"
            width: parent.width
            iconName: vm.away ? "circle" : "dark-mode"
            iconColor: vm.away ? Theme.online : Theme.presenceAway
            text: vm.away ? qsTrId("ui.admin.setAvailable") : qsTrId("ui.admin.setAway")
            onClicked: vm.togglePresence()
        }
        MenuEntry {
            objectName: "status-menu-dnd"
            width: parent.width
            enabled: vm.dndKnown
            iconName: vm.dndEnabled ? "bell" : "bell-off"
            text: vm.dndEnabled ? qsTrId("ui.admin.resumeNotifications") : qsTrId("ui.admin.pauseNotifications")
            onClicked: vm.toggleDnd()
        }

        Separator {
            width: parent.width
        }
        MenuEntry {
            objectName: "status-menu-logout"
            width: parent.width
            iconName: "logout"
            danger: true
            text: qsTrId("settings.logout")
            onClicked: {
                menu.closeRequested();
                if (menu.workspace)
                    menu.workspace.signOut();
            }
        }

        Text {
            visible: menu.workspace !== null && menu.workspace.appVersion.length > 0
            leftPadding: Theme.space2
            topPadding: Theme.space1
            bottomPadding: Theme.space1
            text: I18n.fill(qsTrId("ui.admin.version"), {"version": menu.workspace ? menu.workspace.appVersion : ""})
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontXs
        }
    }
}
