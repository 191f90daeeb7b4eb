pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Calvex

// A section's header in the sidebar: one button with the chevron, the icon and the title in small
// capitals, which folds and unfolds the section; and, while the pointer is over it (or the
// keyboard is on it), a menu button that opens the section's actions without folding it.
Item {
    id: section

    required property int index
    required property string key
    required property string title
    required property string iconName
    required property bool collapsible
    required property bool collapsed
    required property var menuItems
    property bool current: false
    property bool menuOpen: false

    signal toggled
    signal menuItemChosen(string itemKey)
    signal menuClosed

    objectName: "sidebar-section-" + key
    implicitHeight: Theme.controlHeight
    implicitWidth: Theme.sidebarWidth

    function openMenu() {
        if (section.menuItems.length > 0)
            section.menuOpen = true;
    }

    HoverHandler {
        id: hover
    }

    T.AbstractButton {
        id: toggle
        objectName: "section-toggle-" + section.key
        anchors.fill: parent
        anchors.leftMargin: Theme.space2
        anchors.rightMargin: Theme.space2
        leftPadding: Theme.space2
        rightPadding: menuButton.width + Theme.space1
        focusPolicy: Qt.NoFocus
        hoverEnabled: true

        Accessible.role: Accessible.Button
        Accessible.name: section.title
        Accessible.checkable: section.collapsible
        Accessible.checked: !section.collapsed

        onClicked: section.toggled()

        background: Rectangle {
            radius: Theme.radiusMd
            color: toggle.down ? Theme.pressed : toggle.hovered ? Theme.hover : Theme.transparent

            FocusRing {
                anchors.margins: 0
                shown: section.current
            }
        }

        contentItem: RowLayout {
            spacing: Theme.space1_5

            Icon {
                visible: section.collapsible
                name: section.collapsed ? "chevron-right" : "chevron-down"
                size: Theme.iconXs
                color: Theme.textSubtle
            }

            Icon {
                name: section.iconName
                size: Theme.iconXs
                color: Theme.textSubtle
            }

            Text {
                Layout.fillWidth: true
                text: section.title.toLocaleUpperCase()
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontXs
                font.weight: Theme.weightSemiBold
                font.letterSpacing: Theme.sidebarHeadingLetterSpacing
                color: Theme.textSubtle
            }
        }
    }

    IconButton {
        id: menuButton
        objectName: "section-menu-" + section.key
        anchors.right: parent.right
        anchors.rightMargin: Theme.space2 + Theme.space1
        anchors.verticalCenter: parent.verticalCenter
        size: Theme.controlHeightSm - Theme.space1
        iconSize: Theme.iconSm
        iconName: "more-vertical"
        tip: qsTrId("ui.sidebar.sectionMenu")
        focusPolicy: Qt.NoFocus
        visible: section.menuItems.length > 0 && (hover.hovered || section.current || section.menuOpen)
        highlighted: section.menuOpen
        onClicked: section.menuOpen = !section.menuOpen
    }

    // The drop-down is made the first time it opens: the sidebar makes a header for every section,
    // and their menus are seldom asked for. Once made it stays and follows the header (a recycled
    // header shows another section), so that closing still fades out.
    onMenuOpenChanged: {
        if (!menuOpen)
            section.menuClosed();
        else if (!menuLoader.item)
            menuLoader.setSource("SectionMenu.qml", {
                "opener": menuButton,
                "shown": true
            });
    }

    Loader {
        id: menuLoader
        onLoaded: {
            const menu = menuLoader.item as SectionMenu;
            menu.sectionKey = Qt.binding(() => section.key);
            menu.menuItems = Qt.binding(() => section.menuItems);
            menu.accessibleName = Qt.binding(() => section.title);
            menu.shown = Qt.binding(() => section.menuOpen);
            menu.dismissed.connect(() => section.menuOpen = false);
            menu.chosen.connect(itemKey => {
                section.menuOpen = false;
                section.menuItemChosen(itemKey);
            });
        }
    }
}
