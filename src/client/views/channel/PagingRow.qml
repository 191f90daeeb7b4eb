import QtQuick
import Calvex

// The top of the list: a spinner while an older page loads, the button that asks for one, or
// the start of the channel.
Item {
    id: row

    property bool hasMore: true
    property bool loading: false

    signal loadMore

    objectName: "paging-row"
    implicitHeight: Theme.controlHeightLg

    Icon {
        anchors.centerIn: parent
        visible: row.hasMore && row.loading
        name: "loader"
        size: Theme.iconMd
        color: Theme.textSubtle
        RotationAnimator on rotation {
            running: row.hasMore && row.loading
            from: 0
            to: 360
            loops: Animation.Infinite
            duration: Theme.durationPulse
        }
    }
    LinkButton {
        objectName: "load-more"
        anchors.centerIn: parent
        visible: row.hasMore && !row.loading
        text: qsTrId("common.loadMore")
        onClicked: row.loadMore()
    }
    Text {
        anchors.centerIn: parent
        visible: !row.hasMore
        text: qsTrId("common.startOfChannel")
        color: Theme.textSubtle
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSm
    }
}
