import QtQuick
import QtQuick.Templates as T
import Calvex

// A tooltip in the theme's colours; IconButton shows one on hover and on keyboard focus.
T.ToolTip {
    id: tip

    delay: Theme.tooltipDelay
    // Tooltips show above everything, dialogs included.
    z: Theme.zModal + 2
    padding: Theme.space1_5
    leftPadding: Theme.space2
    rightPadding: Theme.space2
    margins: Theme.space1
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    contentItem: Text {
        text: tip.text
        color: Theme.textOnTooltip
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSm
        font.weight: Theme.weightMedium
    }

    background: Rectangle {
        color: Theme.tooltip
        radius: Theme.radiusMd
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0.0; to: 1.0; duration: Theme.durationFast }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1.0; to: 0.0; duration: Theme.durationFast }
    }
}
