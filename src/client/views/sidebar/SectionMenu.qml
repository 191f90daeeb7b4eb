pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// A sidebar section's actions: the small drop-down under the header's menu button. Each section
// makes it the first time it opens (see SidebarSection).
Popover {
    id: menu

    property string sectionKey
    property var menuItems: []

    signal chosen(string itemKey)

    objectName: "section-menu-popup-" + sectionKey
    placement: "below-end"
    width: Theme.sidebarMenuWidth

    contentItem: Column {
        spacing: 0

        Repeater {
            model: menu.menuItems

            MenuEntry {
                required property var modelData
                objectName: "section-menu-item-" + modelData.key
                width: Theme.sidebarMenuWidth - 2 * Theme.space1_5
                // The small type of the sidebar: the entries fit the narrow menu unelided.
                font.pixelSize: Theme.fontSm
                text: modelData.label
                iconName: modelData.icon
                onClicked: menu.chosen(modelData.key)
            }
        }
    }
}
