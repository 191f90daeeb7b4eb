import QtQuick
import QtQuick.Templates as T
import Calvex

// One row of the search list: an icon, a label on one line (rich when `richLabel` is given, for
// the query's words in bold) and an optional subtitle under it. `selected` is the keyboard's row.
T.ItemDelegate {
    id: row

    property string iconName
    property string label
    property string richLabel
    property string subtitle
    property bool selected: false

    signal activated

    implicitHeight: subtitle.length > 0 ? Theme.searchRowTallHeight : Theme.searchRowHeight
    leftPadding: Theme.space4
    rightPadding: Theme.space4
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.ListItem
    Accessible.name: subtitle.length > 0 ? label + ", " + subtitle : label
    onClicked: activated()

    background: Rectangle {
        x: Theme.space2
        width: row.width - 2 * Theme.space2
        height: row.height
        radius: Theme.radiusMd
        color: row.selected ? Theme.accentSubtle : row.hovered ? Theme.hover : Theme.transparent
    }

    contentItem: Row {
        spacing: Theme.space3

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: row.iconName
            size: Theme.iconSm
            color: row.selected ? Theme.accentText : Theme.textSubtle
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: row.availableWidth - Theme.iconSm - Theme.space3

            Text {
                width: parent.width
                text: row.richLabel.length > 0 ? row.richLabel : row.label
                textFormat: row.richLabel.length > 0 ? Text.StyledText : Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                color: row.selected ? Theme.accentText : Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontBase
            }

            Text {
                width: parent.width
                visible: row.subtitle.length > 0
                text: row.subtitle
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Theme.textSubtle
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSm
            }
        }
    }
}
