import QtQuick
import QtQuick.Templates as T
import Calvex

// A titled section that opens and closes on a click of its header; closed at first. Open, its
// content shows as message content under a rule.
Column {
    id: collapsible

    required property int index
    required property string title
    required property string content
    required property bool open

    signal toggle(int row)
    signal linkActivated(string link)

    objectName: "block-collapsible"
    spacing: Theme.space2

    T.AbstractButton {
        id: header

        objectName: "block-collapsible-header"
        width: collapsible.width
        implicitHeight: Theme.controlHeightSm
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: collapsible.title
        Keys.onReturnPressed: collapsible.toggle(collapsible.index)
        Keys.onSpacePressed: collapsible.toggle(collapsible.index)
        onClicked: collapsible.toggle(collapsible.index)

        contentItem: Row {
            spacing: Theme.space1

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: collapsible.open ? "chevron-down" : "chevron-right"
                size: Theme.iconSm
                color: Theme.textMuted
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: collapsible.title
                textFormat: Text.PlainText
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontBase
                font.weight: Theme.weightBold
            }
        }

        background: Rectangle {
            radius: Theme.radiusSm
            color: header.hovered ? Theme.hover : Theme.transparent
        }
    }

    Column {
        objectName: "block-collapsible-content"
        visible: collapsible.open && collapsible.content.length > 0
        width: collapsible.width
        spacing: Theme.space2

        Separator {
            width: parent.width
        }

        MessageContent {
            width: parent.width
            content: parent.visible ? collapsible.content : ""
            onLinkActivated: link => collapsible.linkActivated(link)
        }
    }
}
