pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Calvex

// Creates a public or private channel: name (with its address preview), description, kind and
// members, then opens it. Its state lives only while it is open.
Modal {
    id: dialog

    required property WorkspaceRoot workspace
    signal navigate(string path)

    objectName: "create-channel-dialog"
    title: qsTrId("channels.createChannel")
    size: "lg"
    onAboutToShow: {
        vm.reset();
        nameField.text = "";
        descriptionField.text = "";
        memberField.text = "";
    }
    onOpened: nameField.forceActiveFocus()

    CreateChannelModel {
        id: vm
        workspace: dialog.workspace
        onCreated: path => {
            dialog.closeRequested();
            dialog.navigate(path);
        }
    }

    FieldLabel {
        label: qsTrId("channels.name")
    }
    InputField {
        id: nameField
        objectName: "create-channel-name"
        width: parent.width
        placeholderText: qsTrId("ui.admin.channelNamePlaceholder")
        onTextEdited: vm.name = text
        onAccepted: vm.submit()
    }
    Text {
        visible: vm.slug.length > 0
        text: "#" + vm.slug
        color: Theme.textSubtle
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSm
    }

    FieldLabel {
        label: qsTrId("channels.description")
        optional: true
    }
    T.TextArea {
        id: descriptionField
        objectName: "create-channel-description"
        width: parent.width
        implicitHeight: Theme.twoLineFieldHeight
        padding: Theme.space2
        wrapMode: TextEdit.Wrap
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontBase
        selectByMouse: true
        Accessible.role: Accessible.EditableText
        Accessible.name: qsTrId("channels.description")
        onTextChanged: vm.description = text
        KeyNavigation.priority: KeyNavigation.BeforeItem
        KeyNavigation.tab: publicCard
        background: Rectangle {
            radius: Theme.radiusLg
            color: Theme.surface
            border.width: descriptionField.activeFocus ? Theme.focusRingWidth : Theme.borderWidth
            border.color: descriptionField.activeFocus ? Theme.focusRing : Theme.borderStrong
        }
    }

    FieldLabel {
        label: qsTrId("channels.type")
    }
    Row {
        width: parent.width
        spacing: Theme.space3

        ChoiceCard {
            id: publicCard
            objectName: "create-channel-public"
            width: (parent.width - parent.spacing) / 2
            iconName: "hash"
            title: qsTrId("channels.public")
            line: qsTrId("channels.publicDesc")
            checked: vm.channelType === "public"
            onClicked: vm.channelType = "public"
        }
        ChoiceCard {
            objectName: "create-channel-private"
            width: (parent.width - parent.spacing) / 2
            iconName: "lock"
            title: qsTrId("channels.private")
            line: qsTrId("channels.privateDesc")
            checked: vm.channelType === "private"
            onClicked: vm.channelType = "private"
        }
    }

    FieldLabel {
        label: qsTrId("channels.members")
        optional: true
    }
    Flow {
        width: parent.width
        spacing: Theme.space1_5
        visible: vm.selectedMembers.length > 0

        Repeater {
            model: vm.selectedMembers
            delegate: Chip {
                required property var modelData
                objectName: "create-channel-member-chip"
                label: modelData.displayName
                onClicked: vm.removeMember(modelData.id)
            }
        }
    }
    InputField {
        id: memberField
        objectName: "create-channel-member-search"
        width: parent.width
        iconName: "search"
        placeholderText: qsTrId("channels.searchPerson")
        onTextEdited: vm.memberQuery = text
        Connections {
            target: vm
            function onMemberQueryChanged() {
                if (memberField.text !== vm.memberQuery)
                    memberField.text = vm.memberQuery;
            }
        }
    }
    ListView {
        width: parent.width
        height: Math.min(contentHeight, Theme.dialogListMaxHeight)
        visible: count > 0
        clip: true
        model: vm.memberResults
        delegate: MenuEntry {
            required property var modelData
            objectName: "create-channel-member-result"
            width: ListView.view.width
            iconName: "person"
            text: modelData.displayName
            onClicked: vm.addMember(modelData.id)
        }
    }

    ErrorLine {
        message: vm.error
    }

    footer: Row {
        anchors.right: parent.right
        layoutDirection: Qt.RightToLeft
        spacing: Theme.space2

        TextButton {
            objectName: "create-channel-submit"
            tone: "primary"
            text: vm.submitting ? qsTrId("ui.admin.busy") : qsTrId("channels.create")
            enabled: vm.canSubmit
            onClicked: vm.submit()
        }
        TextButton {
            text: qsTrId("common.cancel")
            onClicked: dialog.closeRequested()
        }
    }
}
