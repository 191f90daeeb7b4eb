pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Calvex

// The documents tab of a channel: a filter field over the files shared there, five pulsing
// placeholder rows while they load, a picture and a line when there are none, and one row per
// file that opens the preview; the row under the pointer offers the document's page on the
// server. Lives while the tab is shown; every rule is DocumentListModel's.
Item {
    id: list

    required property WorkspaceRoot workspace
    property string channelId

    readonly property alias model: documents

    objectName: "document-list"

    DocumentListModel {
        id: documents
        workspace: list.workspace
        channelId: list.channelId
    }

    // The file the preview shows, null while it is closed.
    property var previewed: null

    InputField {
        id: filterField

        objectName: "document-filter"
        x: Theme.space4
        y: Theme.space4
        width: list.width - 2 * Theme.space4
        iconName: "search"
        placeholderText: qsTrId("common.searchDocuments")
        onTextChanged: documents.filter = text
        KeyNavigation.down: rows
        Keys.onDownPressed: {
            rows.forceActiveFocus();
            if (rows.currentIndex < 0 && rows.count > 0)
                rows.currentIndex = 0;
        }
    }

    Column {
        objectName: "document-placeholders"
        anchors.top: filterField.bottom
        anchors.topMargin: Theme.space3
        x: Theme.space4
        width: filterField.width
        spacing: Theme.space1
        visible: documents.loading && documents.count === 0

        SequentialAnimation on opacity {
            running: !Motion.reduced && documents.loading
            loops: Animation.Infinite
            NumberAnimation { from: 1; to: 0.4; duration: Theme.durationPulse }
            NumberAnimation { from: 0.4; to: 1; duration: Theme.durationPulse }
        }

        Repeater {
            model: 5

            Row {
                height: Theme.space10 + 2 * Theme.space2
                spacing: Theme.space3
                leftPadding: Theme.space2

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Theme.space10
                    height: Theme.space10
                    radius: Theme.radiusMd
                    color: Theme.pressed
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.space2
                    Rectangle {
                        width: rows.width * 0.4
                        height: Theme.space3
                        radius: Theme.radiusSm
                        color: Theme.pressed
                    }
                    Rectangle {
                        width: rows.width * 0.25
                        height: Theme.space2
                        radius: Theme.radiusSm
                        color: Theme.pressed
                    }
                }
            }
        }
    }

    Column {
        objectName: "document-empty"
        anchors.centerIn: parent
        spacing: Theme.space3
        visible: documents.showEmpty

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "file"
            size: Theme.emptyPictureSize
            color: Theme.textDisabled
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTrId("common.noDocuments")
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontBase
        }
    }

    ListView {
        id: rows

        objectName: "document-rows"
        anchors.top: filterField.bottom
        anchors.topMargin: Theme.space3
        anchors.bottom: parent.bottom
        x: Theme.space4
        width: filterField.width
        clip: true
        spacing: Theme.space1
        model: documents
        currentIndex: -1
        keyNavigationWraps: false
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: true
        Accessible.role: Accessible.List
        Accessible.name: qsTrId("common.documents")
        T.ScrollBar.vertical: ThinScrollBar {}

        Keys.onReturnPressed: if (currentItem)
            (currentItem as DocumentRow).open()
        Keys.onEnterPressed: if (currentItem)
            (currentItem as DocumentRow).open()
        Keys.onUpPressed: event => {
            if (currentIndex <= 0)
                filterField.forceActiveFocus();
            else
                decrementCurrentIndex();
        }

        delegate: DocumentRow {
            width: ListView.view.width
            current: ListView.isCurrentItem && ListView.view.activeFocus
            onOpened: list.previewed = {
                name: name,
                url: url,
                previewUrl: previewUrl,
                contentType: contentType,
                size: size,
                attachableId: attachableId
            }
            onPageRequested: list.workspace.openLink(documents.documentPage(index))
        }
    }

    AttachmentPreview {
        attachment: list.previewed
        onCloseRequested: list.previewed = null
    }
}
