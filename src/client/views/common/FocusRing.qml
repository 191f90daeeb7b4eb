import QtQuick
import Calvex

// The keyboard focus ring drawn just outside a control; shown while `shown` (a control's
// visualFocus) holds.
Rectangle {
    property bool shown: false
    property int controlRadius: Theme.radiusMd

    anchors.fill: parent
    anchors.margins: -Theme.focusRingWidth
    radius: controlRadius + Theme.focusRingWidth
    color: Theme.transparent
    border.width: Theme.focusRingWidth
    border.color: Theme.focusRing
    visible: shown
}
