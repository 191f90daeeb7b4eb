import QtQuick
import Calvex

// The heading of the "right now" block; its cards follow it in the list.
SidebarHeading {
    required property string title

    objectName: "now-section"
    width: Theme.sidebarWidth
    text: title
}
