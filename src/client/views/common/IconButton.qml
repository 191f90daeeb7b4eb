import QtQuick
import QtQuick.Templates as T
import Calvex

// A button that is only an icon. Its tooltip (shown on hover and on keyboard focus) is also its
// accessible name. `highlighted` draws it selected (a menu it opens is showing); `round` makes it a
// circle; `tone` "accent" fills it indigo.
T.Button {
    id: control

    property string iconName
    property string tip
    property int iconSize: Theme.iconMd
    property int size: Theme.controlHeight
    property bool round: false
    property string tone: "plain"
    property color iconColor: highlighted ? Theme.accentText : Theme.textMuted
    property bool tipBelow: true

    implicitWidth: size
    implicitHeight: size
    padding: 0
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : Theme.opacityDisabled

    Accessible.role: Accessible.Button
    Accessible.name: tip
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: control.iconName
            size: control.iconSize
            color: control.tone === "accent" ? Theme.textOnAccent
                                               : control.hovered && !control.highlighted ? Theme.text : control.iconColor
        }
    }

    background: Rectangle {
        radius: control.round ? width / 2 : Theme.radiusMd
        color: {
            if (control.tone === "accent")
                return control.down ? Theme.accentPressed : control.hovered ? Theme.accentHover : Theme.accent;
            if (control.down)
                return Theme.pressed;
            if (control.highlighted)
                return Theme.accentSubtle;
            return control.hovered ? Theme.hover : Theme.transparent;
        }

        Behavior on color {
            ColorAnimation { duration: Theme.durationFast }
        }

        FocusRing {
            shown: control.visualFocus
            controlRadius: control.round ? width / 2 : Theme.radiusMd
        }
    }

    // A press puts the tooltip away until the pointer leaves: it would cover what the click opens.
    property bool tipDismissed: false

    onPressed: tipDismissed = true
    onHoveredChanged: if (!hovered)
        tipDismissed = false

    Tip {
        text: control.tip
        visible: control.tip.length > 0 && !control.tipDismissed && !control.highlighted
                 && (control.hovered || control.visualFocus)
        y: control.tipBelow ? control.height + Theme.space1 : -implicitHeight - Theme.space1
        x: (control.width - implicitWidth) / 2
    }
}
