pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// A message's formatted content. Most messages are one paragraph of text: that is drawn by a single
// run, as is the deleted message's text. Any other content has its parts one under the other, each
// drawn by the delegate of its kind (ContentParts), made only for such a content. Links go through
// the workspace's link rule; what it does not open itself (a channel's address) is handed on as
// linkActivated.
Item {
    id: root

    property string content
    property bool isDeleted: false
    // The colour of body text (a message list draws agents' text a shade darker than people's).
    property color textColor: Theme.text
    // "normal", or "small" for previews (the drafts page): every part follows it, headings keeping
    // their steps above the body text on Theme's type scale.
    property string size: "normal"
    readonly property bool small: size === "small"
    // The whole content as plain text, for "copy message".
    readonly property alias plainText: parts.plainText
    readonly property MessageContentModel parts: parts
    // Drawn by the single run rather than part by part.
    readonly property bool single: isDeleted || parts.soleRun.length > 0

    signal linkActivated(string link)

    function openLink(link: string) {
        const workspace = WindowShell.workspace;
        if (!workspace || !workspace.openLink(link))
            root.linkActivated(link);
    }

    objectName: "message-content"
    implicitHeight: single ? run.implicitHeight : partList.implicitHeight

    MessageContentModel {
        id: parts

        content: root.content
        deleted: root.isDeleted
    }

    ContentText {
        id: run

        // Unnamed while it waits for a paragraph: the parts are drawn by others then.
        objectName: !root.single ? "" : root.isDeleted ? "message-content-deleted" : "content-text"
        visible: root.single
        width: root.width
        markupText: root.isDeleted ? run.markupOf(qsTrId("ui.content.deleted")) : parts.soleRun
        color: root.isDeleted ? Theme.textSubtle : root.textColor
        italic: root.isDeleted
        small: root.small
        onLinkActivated: link => root.openLink(link)
    }

    Loader {
        id: partList

        width: root.width
        active: !root.single && parts.count > 0
        Component.onCompleted: setSource("ContentParts.qml", {
                                             "content": root
                                         })
    }
}
