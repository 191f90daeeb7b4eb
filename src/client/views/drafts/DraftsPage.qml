pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// Every unsent composer text, one row per draft: the channel's icon and name, the draft rendered
// as a message in two small grey lines, and a delete button while the pointer is over the row.
// A click opens the channel (whose composer restores the draft); the bin removes the draft.
Rectangle {
    id: page

    required property WorkspaceRoot workspace
    required property ChatLayoutModel frame

    objectName: "drafts-page"
    color: Theme.surface

    DraftsModel {
        id: drafts

        workspace: page.workspace
    }

    Item {
        id: header

        width: parent.width
        height: Theme.headerHeight

        Text {
            x: Theme.space6
            anchors.verticalCenter: parent.verticalCenter
            text: qsTrId("common.drafts")
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontXl
            font.weight: Theme.weightSemiBold
            color: Theme.text
            Accessible.role: Accessible.Heading
        }

        Separator {
            anchors.bottom: parent.bottom
            width: parent.width
        }
    }

    Text {
        objectName: "drafts-empty"
        anchors.centerIn: parent
        visible: drafts.count === 0
        text: qsTrId("common.draftsPage.noDrafts")
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontBase
        color: Theme.textSubtle
    }

    ListView {
        objectName: "drafts-list"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: drafts
        boundsBehavior: Flickable.StopAtBounds
        // Rows take the focus from Tab themselves; no row holds it on the list's behalf.
        currentIndex: -1

        delegate: Rectangle {
            id: row

            required property int index
            required property string name
            required property string icon
            required property string iconTone
            required property string content

            objectName: "draft-row"
            width: ListView.view.width
            height: Math.max(Theme.controlHeightLg, text.implicitHeight) + 2 * Theme.space3
            color: rowMouse.containsMouse || activeFocus ? Theme.hover : Theme.transparent
            // From the keyboard: Tab reaches each row and then its delete button; Enter or Space
            // opens the channel, Delete throws the draft away.
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: name
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    page.frame.navigate(drafts.routeOf(row.index));
                    event.accepted = true;
                } else if (event.key === Qt.Key_Delete) {
                    drafts.remove(row.index);
                    event.accepted = true;
                }
            }

            FocusRing {
                anchors.margins: Theme.focusRingWidth
                shown: row.activeFocus
                controlRadius: 0
            }

            Icon {
                id: glyph

                objectName: "draft-icon"
                x: Theme.space6
                y: Theme.space3 + Theme.spaceHalf
                name: row.icon
                size: Theme.iconSm
                color: row.iconTone === "project" ? Theme.warning : Theme.textMuted
            }

            Column {
                id: text

                anchors.left: glyph.right
                anchors.leftMargin: Theme.space3
                anchors.right: deleteButton.left
                anchors.rightMargin: Theme.space3
                y: Theme.space3
                spacing: Theme.spaceHalf

                Text {
                    width: parent.width
                    text: row.name
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontBase
                    font.weight: Theme.weightMedium
                    color: Theme.text
                }

                Item {
                    width: parent.width
                    height: Math.min(preview.implicitHeight, Theme.fontSm * Theme.lineHeight * 2)
                    clip: true

                    MessageContent {
                        id: preview

                        width: parent.width
                        content: row.content
                        size: "small"
                        textColor: Theme.textMuted
                    }
                }
            }

            // Over the preview: a click anywhere on the row opens the channel, the preview's own
            // text handling (selection, links) never takes it.
            MouseArea {
                id: rowMouse

                anchors.fill: parent
                hoverEnabled: true
                onClicked: page.frame.navigate(drafts.routeOf(row.index))
            }

            IconButton {
                id: deleteButton

                objectName: "draft-delete"
                anchors.right: parent.right
                anchors.rightMargin: Theme.space6
                anchors.verticalCenter: parent.verticalCenter
                visible: rowMouse.containsMouse || hovered || row.activeFocus || activeFocus
                iconName: "delete"
                iconSize: Theme.iconSm
                iconColor: hovered ? Theme.danger : Theme.textMuted
                tip: qsTrId("ui.drafts.delete")
                onClicked: drafts.remove(row.index)
            }

            Separator {
                anchors.bottom: parent.bottom
                width: parent.width
            }
        }
    }
}
