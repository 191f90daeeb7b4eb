import QtQuick
import Calvex

// A one-pixel dividing line; horizontal unless `vertical`.
Rectangle {
    property bool vertical: false

    implicitWidth: vertical ? Theme.borderWidth : 0
    implicitHeight: vertical ? 0 : Theme.borderWidth
    color: Theme.separator
    Accessible.role: Accessible.Separator
}
