import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Calvex

// The bar above the content: back and forward through the history, the history menu's button,
// the wide search trigger and the agents button. The whole bar moves the window; its buttons stay
// buttons.
Rectangle {
    id: bar
    objectName: "header-bar"

    required property ChatLayoutModel frame
    readonly property alias historyButton: historyButton
    readonly property bool showKeyHint: bar.Window.window ? bar.Window.window.width >= Theme.keyHintMinWidth : true

    implicitHeight: Theme.headerHeight
    color: Theme.surface

    WindowDragArea {
        objectName: "header-drag"
        anchors.fill: parent
    }

    Separator {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.space3
        anchors.rightMargin: Theme.space3
        spacing: Theme.space1

        IconButton {
            objectName: "header-back"
            iconName: "arrow-left"
            tip: qsTrId("common.previous")
            enabled: bar.frame.canGoBack
            onClicked: bar.frame.back()
        }

        IconButton {
            objectName: "header-forward"
            iconName: "arrow-right"
            tip: qsTrId("common.next")
            enabled: bar.frame.canGoForward
            onClicked: bar.frame.forward()
        }

        IconButton {
            id: historyButton
            objectName: "header-history"
            iconName: "history"
            tip: qsTrId("common.history")
            highlighted: bar.frame.historyMenuOpen
            onClicked: bar.frame.toggleHistoryMenu()
        }

        // The free width, the search trigger centred in it.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: Theme.space3
            Layout.rightMargin: Theme.space3

            T.Button {
                id: search
                objectName: "header-search"
                anchors.centerIn: parent
                width: Math.min(parent.width, Theme.searchMaxWidth)
                height: Theme.controlHeight
                leftPadding: Theme.space3
                rightPadding: Theme.space2
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.Button
                Accessible.name: qsTrId("common.searchPlaceholder")
                Keys.onReturnPressed: search.clicked()
                Keys.onEnterPressed: search.clicked()
                onClicked: bar.frame.searchOpen = true

                contentItem: RowLayout {
                    spacing: Theme.space2

                    Icon {
                        name: "search"
                        size: Theme.iconSm
                        color: Theme.textSubtle
                    }

                    Text {
                        Layout.fillWidth: true
                        text: qsTrId("common.searchPlaceholder")
                        elide: Text.ElideRight
                        color: Theme.textSubtle
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontBase
                    }

                    Row {
                        objectName: "header-search-keys"
                        visible: bar.showKeyHint
                        spacing: Theme.spaceHalf

                        Repeater {
                            model: [qsTrId("ui.frame.keyHint.command"), qsTrId("ui.frame.keyHint.k")]

                            T.Label {
                                required property string modelData

                                text: modelData
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                width: Math.max(Theme.badgeHeight + Theme.spaceHalf, implicitWidth)
                                height: Theme.badgeHeight + Theme.spaceHalf
                                leftPadding: Theme.space1
                                rightPadding: Theme.space1
                                color: Theme.textSubtle
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.fontXs
                                font.weight: Theme.weightMedium

                                background: Rectangle {
                                    radius: Theme.radiusSm
                                    color: Theme.surface
                                    border.width: Theme.borderWidth
                                    border.color: Theme.border
                                }
                            }
                        }
                    }
                }

                background: Rectangle {
                    radius: Theme.radiusLg
                    color: search.hovered ? Theme.surfaceSunken : Theme.surfaceMuted
                    border.width: Theme.borderWidth
                    border.color: search.hovered ? Theme.borderStrong : Theme.border

                    FocusRing {
                        shown: search.visualFocus
                        controlRadius: Theme.radiusLg
                    }
                }
            }
        }

        IconButton {
            objectName: "header-agents"
            iconName: "robot"
            tip: qsTrId("common.aiAgents")
            onClicked: bar.frame.agentsOpen = true
        }
    }
}
