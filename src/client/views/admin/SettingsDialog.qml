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
                preferences.show();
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
            id: names
            width: parent.width
            spacing: Theme.space4
            Repeater {
                model: [{"label": qsTrId("settings.firstName"), "value": vm.firstName},
                        {"label": qsTrId("settings.lastName"), "value": vm.lastName}]
                delegate: Column {
                    required property var modelData
                    objectName: "settings-name-column"
                    width: (names.width - names.spacing) / 2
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

    // Preferences, made the first time their tab shows and kept across tab changes.
    Loader {
        id: preferences
        width: parent.width
        visible: dialog.tab === 1

        function show() {
            if (!item)
                setSource("SettingsPreferences.qml", {
                    "vm": vm
                });
        }
    }
}
