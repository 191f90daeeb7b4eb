import QtQuick
import QtQuick.Templates as T
import Calvex

// A slim scroll bar that shows while the view moves or the pointer is over it, for any Flickable
// or ListView: `ScrollBar.vertical: ThinScrollBar {}`.
T.ScrollBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: Theme.spaceHalf
    minimumSize: orientation === Qt.Horizontal ? height / width : width / height
    visible: control.policy !== T.ScrollBar.AlwaysOff && control.size < 1

    contentItem: Rectangle {
        implicitWidth: control.interactive ? Theme.space1_5 : Theme.spaceHalf
        implicitHeight: control.interactive ? Theme.space1_5 : Theme.spaceHalf
        radius: width / 2
        color: control.pressed ? Theme.textSubtle : Theme.borderStrong
        opacity: control.active || control.hovered ? 1 : 0

        Behavior on opacity {
            NumberAnimation { duration: Theme.durationSlow }
        }
    }
}
