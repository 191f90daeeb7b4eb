import QtQuick
import QtQuick.Templates as T
import Calvex

// One section button of the navigation rail: an icon above a small label, which is also its
// tooltip and accessible name; drawn selected while `highlighted`.
T.Button {
    id: control

    property string iconName

    implicitWidth: Theme.navButtonSize
    implicitHeight: Math.max(Theme.navButtonSize + Theme.space1, implicitContentHeight + Theme.space1_5)
    padding: 0
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: Column {
        spacing: Theme.spaceHalf
        topPadding: Theme.space1_5

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Theme.controlHeightLg
            height: Theme.controlHeight
            radius: Theme.radiusLg
            color: control.highlighted ? Theme.accentSubtle : control.hovered ? Theme.hover : Theme.transparent

            Behavior on color {
                ColorAnimation { duration: Theme.durationFast }
            }

            Icon {
                anchors.centerIn: parent
                name: control.iconName
                size: Theme.iconMd
                color: control.highlighted ? Theme.accentText : control.hovered ? Theme.text : Theme.textMuted
            }
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: control.width
            horizontalAlignment: Text.AlignHCenter
            text: control.text
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            lineHeight: 0.9
            color: control.highlighted ? Theme.accentText : Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontXs
            font.weight: control.highlighted ? Theme.weightSemiBold : Theme.weightMedium
        }
    }

    background: Item {
        FocusRing {
            anchors.margins: 0
            shown: control.visualFocus
            controlRadius: Theme.radiusLg
        }
    }

    Tip {
        text: control.text
        visible: control.hovered || control.visualFocus
        x: control.width + Theme.space1
        y: (control.height - implicitHeight) / 2
    }
}
