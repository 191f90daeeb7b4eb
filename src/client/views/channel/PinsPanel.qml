pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Calvex

// The channel's pinned messages, one card each, in the order the server gives them.
Rectangle {
    id: panel

    required property ChannelViewModel page

    signal closeRequested

    objectName: "pins-panel"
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
                text: qsTrId("common.pins")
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
        Icon {
            Layout.alignment: Qt.AlignHCenter
            visible: pins.loading
            name: "loader"
            size: Theme.iconMd
            color: Theme.textSubtle
            RotationAnimator on rotation {
                running: pins.loading
                from: 0
                to: 360
                loops: Animation.Infinite
                duration: Theme.durationPulse
            }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Theme.space8
            visible: !pins.loading && cards.count === 0
            spacing: Theme.space2
            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "pin"
                size: Theme.emptyPictureSize
                color: Theme.textDisabled
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: qsTrId("common.noPins")
                color: Theme.textSubtle
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSm
            }
        }
        ListView {
            id: cards
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: Theme.space2
            model: PinsPanelModel {
                id: pins
                page: panel.page
            }
            boundsBehavior: Flickable.StopAtBounds
            delegate: Rectangle {
                id: card
                required property string senderName
                required property string date
                required property string content
                required property bool isDeleted
                width: ListView.view.width
                implicitHeight: cardColumn.implicitHeight + 2 * Theme.space3
                radius: Theme.radiusLg
                color: Theme.surfaceMuted
                border.width: Theme.borderWidth
                border.color: Theme.border
                ColumnLayout {
                    id: cardColumn
                    anchors.fill: parent
                    anchors.margins: Theme.space3
                    spacing: Theme.space1
                    RowLayout {
                        Text {
                            text: card.senderName
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSm
                            font.weight: Theme.weightBold
                        }
                        Text {
                            text: card.date
                            color: Theme.textSubtle
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontXs
                        }
                    }
                    MessageContent {
                        Layout.fillWidth: true
                        content: card.content
                        isDeleted: card.isDeleted
                    }
                }
            }
        }
    }
}
