import QtQuick
import QtQuick.Templates as T
import Calvex

// A menu or card that pops out of the control that opens it (`opener`). It shows while `shown`
// holds, and asks to be dismissed (`dismissed`) on Escape or on a press outside both itself and its
// opener; a press on the opener is the opener's to handle, so that clicking it again toggles the
// popover closed instead of closing and reopening it. `placement`: "below" (left edges aligned),
// "below-end" (right edges aligned), "above" (left edges aligned) or "right" (bottoms aligned).
T.Popup {
    id: popover

    required property Item opener
    property bool shown: false
    property string placement: "below"
    property int gap: Theme.space1
    property string accessibleName

    signal dismissed

    // Above the frame's other overlays, and above the dialog it opens from when it does.
    property bool insideDialog: false

    function findDialog() {
        for (let item = opener; item; item = item.parent) {
            if (item.objectName === "modal-panel")
                return true;
        }
        return false;
    }

    parent: opener
    z: insideDialog ? Theme.zModal + 1 : Theme.zPopover
    onAboutToShow: insideDialog = findDialog()
    x: placement === "right" ? opener.width + gap : placement === "below-end" ? opener.width - width : 0
    y: placement === "above" ? -height - gap : placement === "right" ? opener.height - height : opener.height + gap
    padding: Theme.space1_5
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown)
        open()
    onClosed: if (shown)
        dismissed()

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: Theme.spaceHalf
            anchors.bottomMargin: -Theme.spaceHalf
            radius: Theme.radiusLg
            color: Theme.shadow
        }

        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusLg
            color: Theme.raised
            border.width: Theme.borderWidth
            border.color: Theme.border
            Accessible.role: Accessible.PopupMenu
            Accessible.name: popover.accessibleName
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0.0; to: 1.0; duration: Theme.durationFast }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1.0; to: 0.0; duration: Theme.durationFast }
    }
}
