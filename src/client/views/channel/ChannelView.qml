pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Calvex

// The channel view over its view model: the header, the tabs, the message list with the typing
// line and the composer, a side panel for members or pins, and the file-drop overlay.
Item {
    id: view

    required property ChannelViewModel page

    // Files dropped on the messages tab, for the composer to attach.
    signal filesDropped(var urls)

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    Text {
        objectName: "channel-loading"
        anchors.centerIn: parent
        visible: view.page.loading || !view.page.known
        text: qsTrId("ui.channel.pending")
        color: Theme.textSubtle
        font.family: Theme.fontFamily
        font.pixelSize: Theme.font2xl
        SequentialAnimation on opacity {
            running: !Motion.reduced && (view.page.loading || !view.page.known)
            loops: Animation.Infinite
            NumberAnimation { from: 1; to: 0.3; duration: Theme.durationPulse }
            NumberAnimation { from: 0.3; to: 1; duration: Theme.durationPulse }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        visible: !view.page.loading && view.page.known

        Item {
            id: mainColumn
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                ChannelHeader {
                    Layout.fillWidth: true
                    page: view.page
                }

                ChannelTabs {
                    Layout.fillWidth: true
                    page: view.page
                }

                // Rebuilt from scratch for each channel: the timeline changes with it.
                MessageList {
                    id: messageList
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: view.page.activeTab === "messages"
                    page: view.page
                    focus: true
                }

                TypingIndicator {
                    Layout.fillWidth: true
                    visible: view.page.activeTab === "messages"
                    page: view.page
                }

                // Composer slot: MessageComposer goes here. It hands the text and the attachment
                // ids to view.page.send(content, attachmentIds), reports keystrokes with
                // view.page.userTyping(), asks for view.page.editLastMessage() on ArrowUp, and
                // takes the files of view.filesDropped.
                Item {
                    objectName: "composer-slot"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.space4
                    visible: view.page.activeTab === "messages"
                }

                // The documents tab: built each time it is shown, so it loads afresh.
                Loader {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: active
                    active: view.page.activeTab === "documents"
                    sourceComponent: DocumentList {
                        workspace: view.page.workspace
                        channelId: view.page.channelId
                    }
                }

                // Projects slot: the channel's project list goes here.
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: view.page.activeTab === "projects"
                }
            }

            DropArea {
                anchors.fill: parent
                keys: ["text/uri-list"]
                onEntered: drag => {
                    view.page.dragEntered(drag.hasUrls);
                    if (drag.hasUrls)
                        drag.accepted = true;
                }
                onExited: view.page.dragLeft()
                onDropped: drop => {
                    if (view.page.dropped())
                        view.filesDropped(drop.urls);
                    drop.acceptProposedAction();
                }
            }

            DropOverlay {
                anchors.fill: parent
                visible: view.page.dropOverlayShown
            }
        }

        Item {
            id: sidePanel
            Layout.fillHeight: true
            Layout.preferredWidth: view.page.activePanel.length > 0 ? Theme.channelPanelWidth : 0
            clip: true
            Behavior on Layout.preferredWidth {
                enabled: !Motion.reduced
                NumberAnimation { duration: Theme.channelPanelSlideDuration; easing.type: Easing.OutCubic }
            }

            Loader {
                width: Theme.channelPanelWidth
                height: parent.height
                active: view.page.activePanel === "members"
                sourceComponent: MemberPanel {
                    page: view.page
                    onCloseRequested: view.page.activePanel = ""
                }
            }
            Loader {
                width: Theme.channelPanelWidth
                height: parent.height
                active: view.page.activePanel === "pins"
                sourceComponent: PinsPanel {
                    page: view.page
                    onCloseRequested: view.page.activePanel = ""
                }
            }
        }
    }
}
