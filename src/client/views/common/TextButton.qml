import QtQuick
import QtQuick.Templates as T
import Calvex

// A push button with a text and an optional leading icon. `tone`: "primary" (indigo), "danger"
// (red), "secondary" (bordered, the default), "ghost" (no frame until hovered) or "onDark" (light
// text, no frame, over a dark veil).
T.Button {
    id: control

    property string tone: "secondary"
    property string iconName
    property bool compact: false

    readonly property color fillColor: {
        if (tone === "onDark")
            return control.down || control.hovered ? Theme.backdrop : Theme.transparent;
        if (tone === "primary")
            return control.down ? Theme.accentPressed : control.hovered ? Theme.accentHover : Theme.accent;
        if (tone === "danger")
            return control.down || control.hovered ? Theme.dangerHover : Theme.danger;
        if (control.down)
            return Theme.pressed;
        if (control.hovered)
            return Theme.hover;
        return tone === "ghost" ? Theme.transparent : Theme.surface;
    }
    readonly property color labelColor: tone === "primary" || tone === "danger" || tone === "onDark"
                                        ? Theme.textOnAccent : Theme.text

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: compact ? Theme.controlHeightSm : Theme.controlHeight
    leftPadding: compact ? Theme.space2 : Theme.space3
    rightPadding: compact ? Theme.space2 : Theme.space3
    spacing: Theme.space1_5
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : Theme.opacityDisabled
    font.family: Theme.fontFamily
    font.pixelSize: compact ? Theme.fontSm : Theme.fontBase
    font.weight: Theme.weightMedium

    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: Row {
        spacing: control.spacing

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.iconName.length > 0
            name: control.iconName
            size: control.compact ? Theme.iconXs : Theme.iconSm
            color: control.labelColor
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.labelColor
            elide: Text.ElideRight
        }
    }

    background: Rectangle {
        radius: Theme.radiusMd
        color: control.fillColor
        border.width: control.tone === "secondary" ? Theme.borderWidth : 0
        border.color: Theme.borderStrong

        Behavior on color {
            ColorAnimation { duration: Theme.durationFast }
        }

        FocusRing {
            shown: control.visualFocus
            controlRadius: Theme.radiusMd
        }
    }
}
