pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// The settings dialog's preferences tab: "..." while the server's settings load, then the e-mail
// digest, the notifications and do-not-disturb (each change through the dialog's model), and the
// interface's look and language. Made the first time the tab shows.
Column {
    id: tab

    required property SettingsModel vm

    spacing: Theme.space4

    Text {
        visible: tab.vm.loading
        text: qsTrId("ui.admin.busy")
        color: Theme.textSubtle
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontBase
    }
    Column {
        width: parent.width
        visible: tab.vm.loaded
        spacing: Theme.space4

        SettingsSection {
            title: qsTrId("common.settingsPage.emailDigestSection")
            SettingRow {
                iconName: "mail"
                title: qsTrId("common.settingsPage.emailDigest")
                description: qsTrId("common.settingsPage.emailDigestDesc")
                ToggleSwitch {
                    objectName: "settings-email-digest"
                    accessibleName: qsTrId("common.settingsPage.emailDigest")
                    checked: tab.vm.emailDigestEnabled
                    onToggled: value => tab.vm.change("emailDigestEnabled", value)
                }
            }
            SettingRow {
                visible: tab.vm.emailDigestEnabled
                iconName: "clock"
                title: qsTrId("common.settingsPage.digestInterval")
                description: qsTrId("common.settingsPage.digestIntervalDesc")
                ChoicePicker {
                    objectName: "settings-digest-interval"
                    accessibleName: qsTrId("common.settingsPage.digestInterval")
                    choices: tab.vm.digestIntervals
                    currentIndex: tab.vm.emailDigestIntervalIndex
                    onChosen: index => tab.vm.change("emailDigestInterval", tab.vm.digestIntervals[index].minutes)
                }
            }
        }

        SettingsSection {
            title: qsTrId("common.settingsPage.pushSection")
            SettingRow {
                iconName: "bell"
                title: qsTrId("common.settingsPage.webPush")
                description: qsTrId("common.settingsPage.webPushDesc")
                ToggleSwitch {
                    objectName: "settings-desktop-notifications"
                    accessibleName: qsTrId("common.settingsPage.webPush")
                    checked: tab.vm.desktopNotifications
                    onToggled: value => tab.vm.desktopNotifications = value
                }
            }
            SettingRow {
                iconName: "visibility"
                title: qsTrId("common.settingsPage.messagePreview")
                description: qsTrId("common.settingsPage.messagePreviewDesc")
                ToggleSwitch {
                    accessibleName: qsTrId("common.settingsPage.messagePreview")
                    checked: tab.vm.showMessagePreview
                    onToggled: value => tab.vm.change("showMessagePreview", value)
                }
            }
        }

        SettingsSection {
            title: qsTrId("common.settingsPage.dndSection")
            SettingRow {
                iconName: "bell-off"
                title: qsTrId("common.settingsPage.dnd")
                description: qsTrId("common.settingsPage.dndDesc")
                ToggleSwitch {
                    objectName: "settings-dnd"
                    accessibleName: qsTrId("common.settingsPage.dnd")
                    checked: tab.vm.dndEnabled
                    onToggled: value => tab.vm.change("dndEnabled", value)
                }
            }
            SettingRow {
                visible: tab.vm.dndEnabled
                iconName: "clock"
                title: qsTrId("common.settingsPage.from") + " / " + qsTrId("common.settingsPage.to")
                Row {
                    spacing: Theme.space2
                    TimeField {
                        accessibleName: qsTrId("common.settingsPage.from")
                        value: tab.vm.dndStart
                        onEdited: text => tab.vm.change("dndStart", text)
                    }
                    TimeField {
                        accessibleName: qsTrId("common.settingsPage.to")
                        value: tab.vm.dndEnd
                        onEdited: text => tab.vm.change("dndEnd", text)
                    }
                }
            }
            SettingRow {
                visible: tab.vm.dndEnabled
                iconName: "at"
                title: qsTrId("common.settingsPage.mentionsBypassDnd")
                description: qsTrId("common.settingsPage.mentionsBypassDndDesc")
                ToggleSwitch {
                    accessibleName: qsTrId("common.settingsPage.mentionsBypassDnd")
                    checked: tab.vm.mentionsBypassDnd
                    onToggled: value => tab.vm.change("mentionsBypassDnd", value)
                }
            }
        }
        Row {
            visible: tab.vm.dndEnabled
            spacing: Theme.space2
            Icon {
                name: "clock"
                size: Theme.iconSm
                color: Theme.textSubtle
            }
            Text {
                text: tab.vm.dndScheduleInfo
                color: Theme.textSubtle
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSm
            }
        }

        SettingsSection {
            title: qsTrId("ui.admin.appearance")
            SettingRow {
                iconName: tab.vm.theme === "dark" ? "dark-mode" : "light-mode"
                title: qsTrId("ui.admin.theme")
                Row {
                    spacing: Theme.space1
                    Repeater {
                        model: [{"value": "system", "label": qsTrId("ui.admin.themeSystem")},
                                {"value": "light", "label": qsTrId("ui.admin.themeLight")},
                                {"value": "dark", "label": qsTrId("ui.admin.themeDark")}]
                        delegate: TextButton {
                            required property var modelData
                            objectName: "settings-theme-" + modelData.value
                            compact: true
                            tone: tab.vm.theme === modelData.value ? "primary" : "secondary"
                            text: modelData.label
                            onClicked: tab.vm.theme = modelData.value
                        }
                    }
                }
            }
            SettingRow {
                iconName: "people"
                title: qsTrId("ui.admin.language")
                Row {
                    spacing: Theme.space1
                    Repeater {
                        model: [{"value": "fr", "label": qsTrId("ui.admin.languageFrench")},
                                {"value": "en", "label": qsTrId("ui.admin.languageEnglish")}]
                        delegate: TextButton {
                            required property var modelData
                            objectName: "settings-language-" + modelData.value
                            compact: true
                            tone: tab.vm.language === modelData.value ? "primary" : "secondary"
                            text: modelData.label
                            onClicked: tab.vm.language = modelData.value
                        }
                    }
                }
            }
        }
    }
}
