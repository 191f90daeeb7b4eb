import QtQuick
import QtQuick.Templates as T
import Calvex

// A tooltip in the theme's colours; IconButton shows one on hover and on keyboard focus. It is
// placed like an item, by x and y in the control it describes, and shows while it is visible,
// after `delay`. The tooltip itself is made only then: every icon button has one, and most are
// never hovered. Put it in the control itself, not in a layout or positioner, where it would take
// a place of its own while it shows.
Item {
    id: tip

    property string text
    property int delay: Theme.tooltipDelay
    // The tooltip while it shows.
    property T.ToolTip bubble: null
    // Visible for the whole delay.
    property bool due: false

    implicitWidth: bubble ? bubble.implicitWidth : 0
    implicitHeight: bubble ? bubble.implicitHeight : 0

    function follow() {
        const wanted = tip.visible && tip.due && tip.text.length > 0;
        if (wanted && !tip.bubble) {
            tip.bubble = bubbleComponent.createObject(tip, {
                "text": tip.text
            }) as T.ToolTip;
        } else if (wanted && !tip.bubble.visible) {
            // It closed itself (Escape, a press elsewhere); shown again on the next hover.
            tip.bubble.open();
        } else if (!wanted && tip.bubble) {
            tip.bubble.destroy();
            tip.bubble = null;
        }
    }

    onVisibleChanged: {
        due = false;
        if (visible)
            wait.restart();
        else
            wait.stop();
        follow();
    }
    onTextChanged: {
        if (bubble)
            bubble.text = text;
        follow();
    }
    Component.onCompleted: if (visible)
        wait.start()

    Timer {
        id: wait
        interval: tip.delay
        onTriggered: {
            tip.due = true;
            tip.follow();
        }
    }

    Component {
        id: bubbleComponent

        T.ToolTip {
            id: bubble

            visible: true
            // Tooltips show above everything, dialogs included.
            z: Theme.zModal + 2
            padding: Theme.space1_5
            leftPadding: Theme.space2
            rightPadding: Theme.space2
            margins: Theme.space1
            closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
                         | T.Popup.CloseOnReleaseOutsideParent
            implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                    implicitContentWidth + leftPadding + rightPadding)
            implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                     implicitContentHeight + topPadding + bottomPadding)

            contentItem: Text {
                text: bubble.text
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
        }
    }
}
