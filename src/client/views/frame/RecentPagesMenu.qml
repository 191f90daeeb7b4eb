pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Calvex

// The history menu under the header's History button: a heading, then the recent pages (an icon
// by type and the label) or a line saying there are none. A row goes there and closes the menu;
// a press outside the menu and its button closes it.
Popover {
    id: menu

    required property ChatLayoutModel frame

    shown: frame.historyMenuOpen
    onDismissed: frame.historyMenuOpen = false
    placement: "below"
    width: Theme.recentMenuWidth
    accessibleName: qsTrId("common.recentPages")

    contentItem: ColumnLayout {
        objectName: "recent-pages-menu"
        spacing: Theme.spaceHalf

        Text {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.space2
            Layout.topMargin: Theme.space1
            Layout.bottomMargin: Theme.space1
            text: qsTrId("common.recentPages")
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontXs
            font.weight: Theme.weightSemiBold
            font.capitalization: Font.AllUppercase
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Text {
            objectName: "recent-pages-empty"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.space2
            Layout.bottomMargin: Theme.space2
            visible: menu.frame.recentPages.count === 0
            text: qsTrId("common.noRecentPages")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontBase
        }

        Repeater {
            model: menu.frame.recentPages

            MenuEntry {
                required property int index
                required property string label
                required property string pageIcon

                objectName: "recent-page"
                Layout.fillWidth: true
                text: label
                iconName: pageIcon
                onClicked: menu.frame.openRecentPage(index)
            }
        }
    }
}
