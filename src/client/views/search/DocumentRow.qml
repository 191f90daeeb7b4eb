pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Calvex

// One file of a channel's documents: the preview picture (or an icon by type) in a 40-pixel
// square, the name in bold, "Partagé par …" and the size under it. A click or Enter opens the
// preview; while the pointer is over the row, a button at its end opens the document's page.
T.ItemDelegate {
    id: row

    required property int index
    required property string name
    required property string url
    required property string previewUrl
    required property string contentType
    required property var size
    required property string attachableId
    required property string detail
    // The icon roles by the model's names: `icon` is taken by the button.
    required property var model
    property bool current: false

    signal opened
    signal pageRequested

    function open() {
        opened();
    }

    readonly property string shownName: name.length > 0 ? name : qsTrId("common.documents")

    objectName: "document-row"
    implicitHeight: Theme.space10 + 2 * Theme.space2
    padding: Theme.space2
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    Accessible.role: Accessible.ListItem
    Accessible.name: shownName + ", " + detail
    onClicked: opened()

    background: Rectangle {
        radius: Theme.radiusMd
        color: row.current ? Theme.accentSubtle : row.hovered ? Theme.hover : Theme.transparent
    }

    // The row's parts are its own children rather than its deferred contentItem: they refer to
    // each other by id.
    Item {
        x: row.leftPadding
        y: row.topPadding
        width: row.availableWidth
        height: row.availableHeight

        Rectangle {
            id: square

            width: Theme.space10
            height: Theme.space10
            radius: Theme.radiusMd
            color: Theme.surfaceMuted
            clip: true

            Image {
                id: picture

                anchors.fill: parent
                visible: row.previewUrl.length > 0 && status === Image.Ready
                source: row.previewUrl
                sourceSize.width: Theme.space10 * 2
                sourceSize.height: Theme.space10 * 2
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                cache: true
            }
            Icon {
                anchors.centerIn: parent
                visible: !picture.visible
                name: row.model.icon
                size: Theme.iconMd
                color: row.model.iconTone === "info" ? Theme.info : row.model.iconTone === "danger" ? Theme.danger
                                                                                       : Theme.textSubtle
            }
        }

        Column {
            anchors.left: square.right
            anchors.leftMargin: Theme.space3
            anchors.right: pageButton.visible ? pageButton.left : parent.right
            anchors.rightMargin: Theme.space2
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spaceHalf

            Text {
                width: parent.width
                text: row.shownName
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontBase
                font.weight: Theme.weightSemiBold
            }
            Text {
                width: parent.width
                text: row.detail
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Theme.textSubtle
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSm
            }
        }

        IconButton {
            id: pageButton

            objectName: "document-open-page"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: row.hovered || row.current
            iconName: "open-external"
            iconSize: Theme.iconSm
            size: Theme.controlHeightSm
            tip: qsTrId("common.openInTessaly")
            onClicked: row.pageRequested()
        }
    }
}
