import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Calvex

// One row of a menu in a Popover: an optional icon, the text, and an optional trailing text.
T.ItemDelegate {
    id: control

    property string iconName
    property color iconColor: Theme.textMuted
    property string trailing
    property bool danger: false

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Theme.controlHeight
    leftPadding: Theme.space2
    rightPadding: Theme.space2
    spacing: Theme.space2
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : Theme.opacityDisabled
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontBase

    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: RowLayout {
        spacing: control.spacing

        Icon {
            visible: control.iconName.length > 0
            name: control.iconName
            size: Theme.iconSm
            color: control.danger ? Theme.danger : control.iconColor
        }

        Text {
            Layout.fillWidth: true
            text: control.text
            font: control.font
            color: control.danger ? Theme.dangerText : Theme.text
            elide: Text.ElideRight
        }

        Text {
            visible: text.length > 0
            text: control.trailing
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
            color: Theme.textSubtle
        }
    }

    background: Rectangle {
        radius: Theme.radiusMd
        color: control.down ? Theme.pressed : control.hovered || control.highlighted ? Theme.hover : Theme.transparent

        FocusRing {
            anchors.margins: 0
            shown: control.visualFocus
            controlRadius: Theme.radiusMd
        }
    }
}
