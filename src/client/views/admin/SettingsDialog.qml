pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// The settings: the profile, then the preferences (e-mail digest, notifications, do-not-disturb)
// kept on the server, the local desktop-notification switch, and the interface's look and
// language. Each change shows at once and is put back if the server refuses it.
Modal {
    id: dialog

    required property WorkspaceRoot workspace
    property int tab: 0

    objectName: "settings-dialog"
    title: vm.saving ? qsTrId("settings.title") + " · " + qsTrId("common.settingsPage.saving") : qsTrId("settings.title")
    size: "xl"
    onAboutToShow: {
        dialog.tab = 0;
        vm.reset();
    }

    SettingsModel {
        id: vm
        workspace: dialog.workspace
        onThemeChanged: DesktopAppearance.choice = vm.theme
        onLanguageChanged: I18n.setLanguage(vm.language)
    }

    Row {
        spacing: Theme.space1

        TabButton {
            objectName: "settings-tab-profile"
            text: qsTrId("settings.profile")
            checked: dialog.tab === 0
            onClicked: dialog.tab = 0
        }
        TabButton {
            objectName: "settings-tab-preferences"
            text: qsTrId("settings.preferences")
            checked: dialog.tab === 1
            onClicked: {
                dialog.tab = 1;
                vm.loadIfNeeded();
            }
        }
    }

    // Profile.
    Column {
        width: parent.width
        visible: dialog.tab === 0
        spacing: Theme.space4

        Row {
            spacing: Theme.space4
            Avatar {
                size: Theme.profileAvatarSize
                round: false
                source: vm.avatarUrl
                initials: vm.initials
                name: vm.displayName
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    text: vm.displayName
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontLg
                    font.weight: Theme.weightSemiBold
                }
                Text {
                    text: vm.email
                    color: Theme.textSubtle
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSm
                }
            }
        }
        Row {
            width: parent.width
            spacing: Theme.space4
            Repeater {
                model: [{"label": qsTrId("settings.firstName"), "value": vm.firstName},
                        {"label": qsTrId("settings.lastName"), "value": vm.lastName}]
                delegate: Column {
                    required property var modelData
                    width: (dialog.availableWidth - Theme.space4) / 2
                    FieldLabel {
                        label: parent.modelData.label
                    }
                    Text {
                        text: parent.modelData.value
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontBase
                    }
                }
            }
        }
        TextButton {
            objectName: "settings-logout"
            tone: "danger"
            iconName: "logout"
            text: qsTrId("settings.logout")
            onClicked: {
                dialog.closeRequested();
                dialog.workspace.signOut();
            }
        }
    }

    // Preferences.
    Text {
        visible: dialog.tab === 1 && vm.loading
        text: qsTrId("ui.admin.busy")
        color: Theme.textSubtle
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontBase
    }
    Column {
        width: parent.width
        visible: dialog.tab === 1 && vm.loaded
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
                    checked: vm.emailDigestEnabled
                    onToggled: value => vm.change("emailDigestEnabled", value)
                }
            }
            SettingRow {
                visible: vm.emailDigestEnabled
                iconName: "clock"
                title: qsTrId("common.settingsPage.digestInterval")
                description: qsTrId("common.settingsPage.digestIntervalDesc")
                Row {
                    spacing: Theme.space1
                    Repeater {
                        model: vm.digestIntervals
                        delegate: TextButton {
                            required property var modelData
                            required property int index
                            compact: true
                            tone: vm.emailDigestIntervalIndex === index ? "primary" : "secondary"
                            text: modelData.label
                            onClicked: vm.change("emailDigestInterval", modelData.minutes)
                        }
                    }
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
                    checked: vm.desktopNotifications
                    onToggled: value => vm.desktopNotifications = value
                }
            }
            SettingRow {
                iconName: "visibility"
                title: qsTrId("common.settingsPage.messagePreview")
                description: qsTrId("common.settingsPage.messagePreviewDesc")
                ToggleSwitch {
                    accessibleName: qsTrId("common.settingsPage.messagePreview")
                    checked: vm.showMessagePreview
                    onToggled: value => vm.change("showMessagePreview", value)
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
                    checked: vm.dndEnabled
                    onToggled: value => vm.change("dndEnabled", value)
                }
            }
            SettingRow {
                visible: vm.dndEnabled
                iconName: "clock"
                title: qsTrId("common.settingsPage.from") + " / " + qsTrId("common.settingsPage.to")
                Row {
                    spacing: Theme.space2
                    TimeField {
                        accessibleName: qsTrId("common.settingsPage.from")
                        value: vm.dndStart
                        onEdited: text => vm.change("dndStart", text)
                    }
                    TimeField {
                        accessibleName: qsTrId("common.settingsPage.to")
                        value: vm.dndEnd
                        onEdited: text => vm.change("dndEnd", text)
                    }
                }
            }
            SettingRow {
                visible: vm.dndEnabled
                iconName: "at"
                title: qsTrId("common.settingsPage.mentionsBypassDnd")
                description: qsTrId("common.settingsPage.mentionsBypassDndDesc")
                ToggleSwitch {
                    accessibleName: qsTrId("common.settingsPage.mentionsBypassDnd")
                    checked: vm.mentionsBypassDnd
                    onToggled: value => vm.change("mentionsBypassDnd", value)
                }
            }
        }
        Row {
            visible: vm.dndEnabled
            spacing: Theme.space2
            Icon {
                name: "clock"
                size: Theme.iconSm
                color: Theme.textSubtle
            }
            Text {
                text: vm.dndScheduleInfo
                color: Theme.textSubtle
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSm
            }
        }

        SettingsSection {
            title: qsTrId("ui.admin.appearance")
            SettingRow {
                iconName: vm.theme === "dark" ? "dark-mode" : "light-mode"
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
                            tone: vm.theme === modelData.value ? "primary" : "secondary"
                            text: modelData.label
                            onClicked: vm.theme = modelData.value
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
                            tone: vm.language === modelData.value ? "primary" : "secondary"
                            text: modelData.label
                            onClicked: vm.language = modelData.value
                        }
                    }
                }
            }
        }
    }
}
