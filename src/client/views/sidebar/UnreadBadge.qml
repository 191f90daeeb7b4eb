import QtQuick
import Calvex

// The unread badge (an indigo pill) or, with `mention`, the mention badge (a red pill). The texts
// come from the sidebar model: "" hides the badge.
Badge {
    property bool mention: false

    tone: mention ? "danger" : "accent"
    visible: text.length > 0
}
