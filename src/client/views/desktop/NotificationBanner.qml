import QtQuick
import QtQuick.Layouts
import Calvex

// The strip at the top of the workspace that offers to turn desktop notifications on, shown only
// when they are off and the user has not closed it for good. A click on a notification asks the
// frame to open its channel through `navigate`.
Rectangle {
    id: banner

    property WorkspaceRoot workspace
    // Made from the workspace; a test hands in one built from parts.
    property NotificationBannerModel bannerModel: NotificationBannerModel {
        workspace: banner.workspace
    }

    signal navigate(string path)

    objectName: "notification-banner"
    visible: banner.bannerModel.shown
    implicitHeight: visible ? content.implicitHeight + 2 * Theme.space2 : 0
    color: Theme.accentSubtle

    Connections {
        target: banner.bannerModel
        function onNavigate(path) {
            banner.navigate(path);
        }
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: Theme.space4
        anchors.rightMargin: Theme.space2
        spacing: Theme.space3

        Icon {
            name: "activity"
            size: Theme.iconSm
            color: Theme.accentText
        }

        Text {
            Layout.fillWidth: true
            text: qsTrId("ui.notifications.bannerText")
            color: Theme.accentText
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
            font.weight: Theme.weightMedium
        }

        TextButton {
            objectName: "notification-banner-enable"
            tone: "primary"
            compact: true
            text: qsTrId("ui.notifications.enable")
            onClicked: banner.bannerModel.enable()
        }

        IconButton {
            objectName: "notification-banner-close"
            iconName: "close"
            iconSize: Theme.iconSm
            size: Theme.controlHeightSm
            tip: qsTrId("ui.notifications.close")
            onClicked: banner.bannerModel.dismiss()
        }
    }
}
