pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Qt.labs.qmlmodels
import Calvex

// The channel's members: people online, agents, people offline, filtered by a search field.
Rectangle {
    id: panel

    required property ChannelViewModel page

    signal closeRequested

    objectName: "member-panel"
    color: Theme.surface

    Separator {
        vertical: true
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.space4
        spacing: Theme.space3

        RowLayout {
            Text {
                Layout.fillWidth: true
                text: members.heading
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontMd
                font.weight: Theme.weightSemiBold
            }
            IconButton {
                iconName: "close"
                tip: qsTrId("common.close")
                onClicked: panel.closeRequested()
            }
        }
        InputField {
            Layout.fillWidth: true
            iconName: "search"
            placeholderText: qsTrId("common.searchMembers")
            onTextChanged: members.filter = text
        }
        Text {
            visible: members.loading && listView.count === 0
            text: qsTrId("ui.channel.loading")
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
        }
        ListView {
            id: listView
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: MemberPanelModel {
                id: members
                page: panel.page
            }
            boundsBehavior: Flickable.StopAtBounds
            // A heading row per group, a member row per member (no Loader: Qt 6.4 refuses to
            // make a bound component from one).
            delegate: DelegateChooser {
                role: "kind"

                DelegateChoice {
                    roleValue: "group"

                    Text {
                        required property string title

                        width: ListView.view.width
                        text: title
                        color: Theme.textSubtle
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontXs
                        font.weight: Theme.weightSemiBold
                        topPadding: Theme.space3
                        bottomPadding: Theme.space1
                    }
                }
                DelegateChoice {
                    RowLayout {
                        id: row

                        required property string name
                        required property string initial
                        required property bool isAgent
                        required property bool online
                        required property string memberRole

                        width: ListView.view.width
                        spacing: Theme.space2
                        height: Theme.controlHeight + Theme.space1
                        Avatar {
                            size: Theme.memberAvatarSize
                            round: false
                            initials: row.initial
                            iconName: row.isAgent ? "robot" : ""
                            fill: row.isAgent ? Theme.accent : Theme.messageAvatarGround
                            name: row.name
                            PresenceMark {
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                anchors.margins: -Theme.spaceHalf
                                implicitWidth: Theme.dotSm
                                implicitHeight: Theme.dotSm
                                status: row.online ? "online" : "offline"
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: row.name
                            elide: Text.ElideRight
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontBase
                        }
                        Icon {
                            visible: row.memberRole.length > 0
                            name: row.memberRole === "owner" ? "star" : "lock"
                            size: Theme.iconSm
                            color: row.memberRole === "owner" ? Theme.favourite : Theme.textSubtle
                            HoverHandler {
                                id: roleHover
                            }
                            Tip {
                                visible: roleHover.hovered
                                text: row.memberRole === "owner" ? qsTrId("ui.channel.owner") : qsTrId("ui.channel.admin")
                                y: -implicitHeight - Theme.space1
                            }
                        }
                    }
                }
            }
        }
    }
}
