import QtQuick
import Calvex

// A code block: small light monospace text on a dark rounded background, never coloured, with a
// button that copies the code.
Rectangle {
    id: block

    property string code
    property bool small: false

    objectName: "content-code"
    implicitHeight: codeText.implicitHeight + 2 * Theme.space2
    radius: Theme.radiusLg
    color: Theme.codeBlockBackground

    Text {
        id: codeText

        x: Theme.space3
        y: Theme.space2
        width: parent.width - 2 * Theme.space3 - copyButton.width
        text: block.code
        textFormat: Text.PlainText
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        color: Theme.codeBlockText
        font.family: Theme.monoFamily
        font.pixelSize: block.small ? Theme.fontXs : Theme.fontSm
    }

    IconButton {
        id: copyButton

        objectName: "content-code-copy"
        anchors.right: parent.right
        anchors.top: parent.top
        size: Theme.controlHeightSm
        iconSize: Theme.iconSm
        iconName: "copy"
        iconColor: Theme.codeBlockText
        tip: qsTrId("ui.content.copyCode")
        onClicked: MessageClipboard.copy(block.code)
    }
}
