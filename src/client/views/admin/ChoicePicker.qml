pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Calvex

// A drop-down: the current choice with a chevron; a press opens the list of `choices` (objects
// with a `label`) under it, and picking one hands its index on with `chosen`. The owner sets
// `currentIndex`.
T.Button {
    id: picker

    property var choices: []
    property int currentIndex: -1
    property string accessibleName
    property bool listOpen: false

    signal chosen(int index)

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Theme.controlHeightSm
    leftPadding: Theme.space2
    rightPadding: Theme.space1_5
    focusPolicy: Qt.StrongFocus
    text: currentIndex >= 0 && currentIndex < choices.length ? choices[currentIndex].label : ""

    Accessible.role: Accessible.ComboBox
    Accessible.name: accessibleName
    Accessible.description: text
    Keys.onReturnPressed: picker.clicked()
    Keys.onEnterPressed: picker.clicked()
    Keys.onSpacePressed: picker.clicked()
    onClicked: listOpen = !listOpen

    contentItem: Row {
        spacing: Theme.space1

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: picker.text
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
            font.weight: Theme.weightMedium
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: picker.listOpen ? "chevron-up" : "chevron-down"
            size: Theme.iconSm
            color: Theme.textMuted
        }
    }

    background: Rectangle {
        radius: Theme.radiusMd
        color: picker.down ? Theme.pressed : picker.hovered ? Theme.hover : Theme.surface
        border.width: Theme.borderWidth
        border.color: Theme.borderStrong

        FocusRing {
            shown: picker.visualFocus
            controlRadius: Theme.radiusMd
        }
    }

    Popover {
        objectName: picker.objectName + "-list"
        opener: picker
        placement: "below-end"
        shown: picker.listOpen
        accessibleName: picker.accessibleName
        onDismissed: picker.listOpen = false

        Column {
            Repeater {
                model: picker.choices
                delegate: MenuEntry {
                    required property var modelData
                    required property int index
                    objectName: picker.objectName + "-choice-" + index
                    width: Theme.choiceListWidth
                    text: modelData.label
                    highlighted: index === picker.currentIndex
                    onClicked: {
                        picker.listOpen = false;
                        picker.chosen(index);
                    }
                }
            }
        }
    }
}
