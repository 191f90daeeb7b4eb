pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// The suggestion popup of a trigger: its rows above the trigger's line, left edge at the trigger.
// It never takes the focus: keys stay with the editor, which routes Enter, Tab, arrows and Escape
// to it while it is open; a press on a row chooses it.
Rectangle {
    id: list

    required property MentionSuggestions suggestions
    // The editor's text item, for the trigger's place on screen.
    required property TextEdit area

    // Asked again whenever the caret moves: the caret moves once the typed text is laid out, and
    // asked before that, the trigger's place is not known yet (it came out at the line's start).
    readonly property rect triggerRect: suggestions.open && suggestions.triggerPosition >= 0
                                        && area.cursorRectangle.width >= 0
                                        ? area.positionToRectangle(suggestions.triggerPosition)
                                        : Qt.rect(0, 0, 0, 0)

    objectName: "mention-list"
    visible: suggestions.open && rows.count > 0
    width: Theme.popoverWidth + Theme.space12
    height: Math.min(rows.contentHeight, Theme.attachmentMaxHeight) + 2 * Theme.space1
    x: area.mapToItem(parent, triggerRect.x, 0).x
    y: area.mapToItem(parent, 0, triggerRect.y).y - height - Theme.space2
    z: Theme.zPopover
    radius: Theme.radiusLg
    color: Theme.raised
    border.width: Theme.borderWidth
    border.color: Theme.border
    Accessible.role: Accessible.List

    ListView {
        id: rows

        anchors.fill: parent
        anchors.margins: Theme.space1
        clip: true
        model: list.suggestions
        currentIndex: list.suggestions.highlighted
        boundsBehavior: Flickable.StopAtBounds
        highlightFollowsCurrentItem: false
        onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)

        delegate: Rectangle {
            id: row

            required property int index
            required property string text
            required property string tag
            required property string icon
            required property bool heading
            required property bool highlighted

            objectName: heading ? "mention-heading" : "mention-row"
            width: ListView.view.width
            height: heading ? Theme.controlHeightSm : Theme.controlHeight
            radius: Theme.radiusMd
            color: highlighted ? Theme.accentSubtle : Theme.transparent
            Accessible.role: heading ? Accessible.Heading : Accessible.ListItem
            Accessible.name: text

            Icon {
                id: glyph

                visible: !row.heading
                x: Theme.space2
                anchors.verticalCenter: parent.verticalCenter
                name: row.icon
                size: Theme.iconSm
                color: row.highlighted ? Theme.accentText : Theme.textMuted
            }

            Text {
                anchors.left: row.heading ? parent.left : glyph.right
                anchors.leftMargin: Theme.space2
                anchors.right: tagText.left
                anchors.rightMargin: Theme.space2
                anchors.verticalCenter: parent.verticalCenter
                text: row.text
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: row.heading ? Theme.fontXs : Theme.fontBase
                font.weight: row.heading ? Theme.weightSemiBold : Theme.weightRegular
                color: row.heading ? Theme.textSubtle : Theme.text
            }

            Text {
                id: tagText

                anchors.right: parent.right
                anchors.rightMargin: Theme.space2
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, row.width / 2)
                visible: !row.heading && row.tag.length > 0
                text: row.tag
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontXs
                color: Theme.textSubtle
            }

            MouseArea {
                anchors.fill: parent
                enabled: !row.heading
                hoverEnabled: true
                onEntered: list.suggestions.setHighlighted(row.index)
                onPressed: list.suggestions.choose(row.index)
            }
        }
    }
}
