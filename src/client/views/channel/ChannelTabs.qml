pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Calvex

// Messages, documents, projects; the selected one underlined, a dot on projects while the
// channel has an active project and another tab is shown.
Rectangle {
    id: tabs

    required property ChannelViewModel page

    objectName: "channel-tabs"
    implicitHeight: Theme.controlHeightLg
    color: Theme.surface

    Separator {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    Row {
        x: Theme.space3
        height: parent.height
        spacing: Theme.space1

        Repeater {
            model: [
                { key: "messages", icon: "chat", label: qsTrId("common.messages") },
                { key: "documents", icon: "attach", label: qsTrId("common.documents") },
                { key: "projects", icon: "kanban", label: qsTrId("activity.projects") }
            ]
            delegate: T.TabButton {
                id: tab
                required property var modelData
                readonly property bool selected: tabs.page.activeTab === modelData.key

                objectName: "tab-" + modelData.key
                height: parent.height
                implicitWidth: contentItem.implicitWidth + 2 * Theme.space3
                text: modelData.label
                checked: selected
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.PageTab
                Accessible.name: text
                onClicked: tabs.page.activeTab = modelData.key

                contentItem: Item {
                    implicitWidth: children[0].implicitWidth
                    Row {
                        anchors.centerIn: parent
                        spacing: Theme.space1_5
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: tab.modelData.icon
                            size: Theme.iconSm
                            color: tab.selected ? Theme.accentText : Theme.textSubtle
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: tab.text
                            color: tab.selected ? Theme.accentText : tab.hovered ? Theme.text : Theme.textMuted
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSm
                            font.weight: tab.selected ? Theme.weightSemiBold : Theme.weightMedium
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: tab.modelData.key === "projects" && tabs.page.hasActiveProject && !tab.selected
                            width: Theme.dotSm
                            height: Theme.dotSm
                            radius: width / 2
                            color: Theme.accent
                        }
                    }
                }
                background: Item {
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: Theme.focusRingWidth
                        visible: tab.selected
                        color: Theme.accent
                    }
                    FocusRing {
                        shown: tab.visualFocus
                    }
                }
            }
        }
    }
}
