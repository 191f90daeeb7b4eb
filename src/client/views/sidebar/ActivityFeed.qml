pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Calvex

// The "activity" section: the user's latest mentions and reactions as the server orders them, with a heading
// before each new day. Loaded each time it is shown and whenever the window gains focus.
Item {
    id: feed

    required property ActivityFeedModel model
    readonly property ActivityFeedModel activity: model

    signal navigateRequested(string path)

    objectName: "activity-feed"

    // Loaded while shown, dropped when hidden.
    Binding {
        target: feed.activity
        property: "active"
        value: feed.visible
    }

    Connections {
        target: feed.activity
        function onNavigateRequested(path: string) {
            feed.navigateRequested(path);
        }
    }

    Text {
        objectName: "activity-loading"
        anchors.horizontalCenter: parent.horizontalCenter
        y: Theme.space6
        visible: feed.activity.loading
        text: qsTrId("ui.sidebar.loading")
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontBase
        color: Theme.textSubtle
    }

    ColumnLayout {
        objectName: "activity-empty"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: Theme.space4
        y: Theme.space8
        visible: feed.activity.empty
        spacing: Theme.space2

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "bell"
            size: Theme.emptyPictureSize
            color: Theme.textDisabled
        }

        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTrId("common.activityEmptyTitle")
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontBase
            font.weight: Theme.weightSemiBold
            color: Theme.text
        }

        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTrId("common.activityEmptyDesc")
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
            color: Theme.textSubtle
        }
    }

    ListView {
        id: list
        objectName: "activity-list"
        anchors.fill: parent
        visible: !feed.activity.loading && !feed.activity.empty
        model: feed.activity
        clip: true
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: true
        keyNavigationEnabled: true
        highlightFollowsCurrentItem: false
        currentIndex: -1
        Keys.onReturnPressed: feed.activity.activate(currentIndex)
        Keys.onEnterPressed: feed.activity.activate(currentIndex)
        Keys.onSpacePressed: feed.activity.activate(currentIndex)
        Accessible.role: Accessible.List
        Accessible.name: qsTrId("common.activity")

        delegate: Column {
            id: entry

            required property int index
            required property string channelId
            required property bool isMention
            required property string emoji
            required property string preview
            required property string time
            required property string dayHeading
            required property string headline
            required property string spoken

            width: ListView.view.width

            SidebarHeading {
                width: parent.width
                visible: entry.dayHeading.length > 0
                text: entry.dayHeading
            }

            T.AbstractButton {
                id: button
                objectName: "activity-item"
                width: parent.width
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                leftPadding: Theme.space4
                rightPadding: Theme.space4
                topPadding: Theme.space2
                bottomPadding: Theme.space2
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                onClicked: feed.activity.activate(entry.index)

                Accessible.role: Accessible.Button
                Accessible.name: entry.spoken

                background: Rectangle {
                    anchors.fill: parent
                    anchors.leftMargin: Theme.space2
                    anchors.rightMargin: Theme.space2
                    radius: Theme.radiusMd
                    color: button.down ? Theme.pressed : button.hovered ? Theme.hover : Theme.transparent

                    FocusRing {
                        anchors.margins: 0
                        shown: list.activeFocus && list.currentIndex === entry.index
                    }
                }

                contentItem: RowLayout {
                    spacing: Theme.space2

                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: Theme.avatarSm
                        implicitHeight: Theme.avatarSm
                        radius: Theme.radiusMd
                        color: entry.isMention ? Theme.dangerSubtle : Theme.surfaceSunken

                        Icon {
                            anchors.centerIn: parent
                            visible: entry.isMention
                            name: "at"
                            size: Theme.iconXs
                            color: Theme.danger
                        }

                        Text {
                            anchors.centerIn: parent
                            visible: !entry.isMention
                            text: entry.emoji
                            font.family: Theme.emojiFamily
                            font.pixelSize: Theme.fontSm
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.spaceHalf

                        Text {
                            Layout.fillWidth: true
                            textFormat: Text.StyledText
                            text: entry.headline
                            elide: Text.ElideRight
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSm
                            color: Theme.text
                        }

                        Text {
                            Layout.fillWidth: true
                            visible: entry.preview.length > 0
                            text: entry.preview
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontXs
                            color: Theme.textSubtle
                        }
                    }

                    Text {
                        Layout.alignment: Qt.AlignTop
                        text: entry.time
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontXs
                        color: Theme.textSubtle
                    }
                }
            }
        }
    }
}
