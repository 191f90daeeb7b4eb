import QtQuick
import Calvex

// The unread badge (an indigo pill) or, with `mention`, the mention badge (a red pill). The texts
// come from the sidebar model: "" hides the badge. The kit's Badge drawn with only what these two
// need: every row of the sidebar has two, and most of them show nothing.
Rectangle {
    id: badge

    property string text
    property string label: text
    property bool mention: false

    visible: text.length > 0
    implicitHeight: Theme.badgeHeight
    implicitWidth: Math.max(implicitHeight, caption.implicitWidth + 2 * Theme.space1_5)
    radius: height / 2
    color: mention ? Theme.danger : Theme.accent

    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Text {
        id: caption
        anchors.centerIn: parent
        text: badge.text
        color: Theme.textOnAccent
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontXs
        font.weight: Theme.weightBold
    }
}
