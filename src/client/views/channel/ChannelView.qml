pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Calvex

// The channel view over its view model: the header, the tabs, the message list with the typing
// line and the composer, a side panel for members or pins, and the file-drop overlay.
//
// The pieces made only while shown come from Repeaters of one item: Qt 6.4's Loader makes its
// item in a context of its own, which this file's bound components refuse.
Item {
    id: view

    required property ChannelViewModel page
    // The channel's composer while one is shown (null during a load).
    property MessageComposer composer: null

    // A failed send the user discards comes back into the composer: no word is lost.
    Connections {
        target: view.page
        function onDiscardedText(content: string) {
            if (view.composer)
                view.composer.sendFailed(content);
        }
    }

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
                }

                TypingIndicator {
                    Layout.fillWidth: true
                    visible: view.page.activeTab === "messages"
                    page: view.page
                }

                // Made afresh for each channel opened (the view shows its placeholder while a
                // channel loads): leaving writes the old channel's draft under its own key, the new
                // one restores its draft with an empty tray, and the editor takes the focus.
                Repeater {
                    id: composerSlot

                    objectName: "composer-slot"
                    model: !view.page.loading && view.page.known ? 1 : 0
                    onItemAdded: (index, item) => view.composer = item as MessageComposer
                    onItemRemoved: view.composer = null
                    delegate: MessageComposer {
                        Layout.fillWidth: true
                        Layout.leftMargin: Theme.space4
                        Layout.rightMargin: Theme.space4
                        Layout.bottomMargin: Theme.space4
                        visible: view.page.activeTab === "messages"
                        workspace: view.page.workspace
                        editLastEnabled: true
                        // Bound once: this composer writes to the channel it was made for.
                        Component.onCompleted: channelId = view.page.channelId
                        onSend: (content, attachmentIds) => view.page.send(content, attachmentIds)
                        onTyping: view.page.userTyping()
                        onEditLastMessage: view.page.editLastMessage()
                    }
                }

                // The documents tab: built each time it is shown, so it loads afresh (a one-item
                // Repeater, as Qt 6.4's Loader refuses bound components).
                Repeater {
                    objectName: "documents-slot"
                    model: view.page.activeTab === "documents" ? 1 : 0
                    delegate: DocumentList {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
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
                    if (view.page.dropped() && view.composer)
                        view.composer.addFiles(drop.urls);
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

            Repeater {
                model: view.page.activePanel === "members" ? 1 : 0
                delegate: MemberPanel {
                    width: Theme.channelPanelWidth
                    height: sidePanel.height
                    page: view.page
                    onCloseRequested: view.page.activePanel = ""
                }
            }
            Repeater {
                model: view.page.activePanel === "pins" ? 1 : 0
                delegate: PinsPanel {
                    width: Theme.channelPanelWidth
                    height: sidePanel.height
                    page: view.page
                    onCloseRequested: view.page.activePanel = ""
                }
            }
        }
    }
}
