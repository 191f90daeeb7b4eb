import QtQuick
import QtQuick.Layouts
import Calvex

// The channel's header row: its icon, name and topic, then members, pins, settings, favourite,
// mute and the more menu. Favourite and mute flip at once and flip back when the server refuses.
Rectangle {
    id: header

    required property ChannelViewModel page

    objectName: "channel-header"
    implicitHeight: Theme.headerHeight
    color: Theme.surface

    Separator {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.space4
        anchors.rightMargin: Theme.space3
        spacing: Theme.space2

        Icon {
            name: header.page.channelIcon
            size: Theme.iconMd
            color: Theme.textMuted
        }
        Text {
            Layout.maximumWidth: header.width / 3
            text: header.page.channelName
            elide: Text.ElideRight
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontLg
            font.weight: Theme.weightBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Separator {
            visible: header.page.channelTopic.length > 0
            vertical: true
            Layout.preferredHeight: Theme.iconMd
        }
        Text {
            Layout.fillWidth: true
            visible: header.page.channelTopic.length > 0
            text: header.page.channelTopic
            elide: Text.ElideRight
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
        }
        Item {
            Layout.fillWidth: true
        }

        IconButton {
            id: membersButton
            objectName: "header-members"
            iconName: "people"
            tip: qsTrId("common.members")
            highlighted: header.page.activePanel === "members"
            implicitWidth: header.page.membersCount > 0 ? contentItem.implicitWidth + Theme.space4 : size
            onClicked: header.page.togglePanel("members")
            contentItem: Item {
                implicitWidth: children[0].implicitWidth
                Row {
                    anchors.centerIn: parent
                    spacing: Theme.space1
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "people"
                        size: Theme.iconMd
                        color: membersButton.highlighted ? Theme.accentText : Theme.textMuted
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: header.page.membersCount > 0
                        text: header.page.membersCount
                        color: membersButton.highlighted ? Theme.accentText : Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSm
                    }
                }
            }
        }
        IconButton {
            objectName: "header-pins"
            iconName: "pin"
            tip: qsTrId("common.pins")
            highlighted: header.page.activePanel === "pins"
            onClicked: header.page.togglePanel("pins")
        }
        IconButton {
            objectName: "header-settings"
            iconName: "settings"
            tip: qsTrId("common.channelSettings")
            onClicked: header.page.detailsOpen = true
        }
        IconButton {
            objectName: "header-favorite"
            iconName: header.page.favorite ? "star" : "star-outline"
            iconColor: header.page.favorite ? Theme.favourite : Theme.textMuted
            tip: header.page.favorite ? qsTrId("common.removeFromFavorites") : qsTrId("common.addToFavorites")
            onClicked: header.page.toggleFavorite()
        }
        IconButton {
            objectName: "header-mute"
            iconName: header.page.muted ? "bell-off" : "activity"
            tip: header.page.muted ? qsTrId("common.unmuteChannel") : qsTrId("common.muteChannel")
            onClicked: header.page.toggleMuted()
        }
        IconButton {
            id: moreButton
            objectName: "header-more"
            iconName: "more-vertical"
            tip: qsTrId("common.more")
            highlighted: moreMenu.shown
            onClicked: moreMenu.shown = !moreMenu.shown
        }
    }

    Popover {
        id: moreMenu
        objectName: "header-more-menu"
        opener: moreButton
        placement: "below-end"
        width: Theme.channelMenuWidth
        onDismissed: shown = false

        contentItem: Column {
            MenuEntry {
                width: parent.width
                iconName: "info"
                text: qsTrId("common.channelDetails")
                onClicked: {
                    moreMenu.shown = false;
                    header.page.detailsOpen = true;
                }
            }
            MenuEntry {
                width: parent.width
                iconName: header.page.muted ? "bell-off" : "activity"
                text: header.page.muted ? qsTrId("common.unmuteChannel") : qsTrId("common.muteChannel")
                onClicked: {
                    moreMenu.shown = false;
                    header.page.toggleMuted();
                }
            }
            Separator {
                visible: !header.page.isDirect
                width: parent.width
            }
            MenuEntry {
                objectName: "header-leave"
                visible: !header.page.isDirect
                width: parent.width
                iconName: "logout"
                danger: true
                text: qsTrId("common.leaveChannel")
                onClicked: {
                    moreMenu.shown = false;
                    header.page.leave();
                }
            }
        }
    }
}
