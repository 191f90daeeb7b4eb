pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Calvex

// One thing that needs the user now: a mission waiting for an answer (a sparkle on amber) or a
// channel's mentions (an at sign on red). A click opens the channel.
T.AbstractButton {
    id: card

    required property int index
    required property string key
    required property string channelId
    required property string title
    required property string subtitle
    required property string iconName
    required property string iconTone
    property bool current: false

    objectName: "now-card-" + channelId
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    leftPadding: Theme.space4
    rightPadding: Theme.space4
    topPadding: Theme.space2
    bottomPadding: Theme.space2
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: subtitle

    background: Rectangle {
        anchors.fill: parent
        anchors.leftMargin: Theme.space2
        anchors.rightMargin: Theme.space2
        anchors.topMargin: Theme.spaceHalf
        anchors.bottomMargin: Theme.spaceHalf
        radius: Theme.radiusLg
        color: card.down ? Theme.pressed : card.hovered ? Theme.hover : Theme.raised
        border.width: Theme.borderWidth
        border.color: Theme.border

        FocusRing {
            anchors.margins: 0
            shown: card.current
            controlRadius: Theme.radiusLg
        }
    }

    contentItem: RowLayout {
        spacing: Theme.space2

        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: Theme.avatarSm
            implicitHeight: Theme.avatarSm
            radius: Theme.radiusMd
            color: card.iconTone === "amber" ? Theme.warningSubtle : Theme.dangerSubtle

            Icon {
                anchors.centerIn: parent
                name: card.iconName
                size: Theme.iconXs
                color: card.iconTone === "amber" ? Theme.warning : Theme.danger
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spaceHalf

            Text {
                Layout.fillWidth: true
                text: card.title
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSm
                font.weight: Theme.weightSemiBold
                color: Theme.text
            }

            Text {
                Layout.fillWidth: true
                visible: card.subtitle.length > 0
                text: card.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontXs
                color: Theme.textMuted
            }
        }
    }
}
