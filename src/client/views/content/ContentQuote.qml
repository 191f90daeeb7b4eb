import QtQuick
import Calvex

// A block quote: its text beside a bar.
Item {
    id: quote

    property alias markupText: body.markupText
    property alias small: body.small

    signal linkActivated(string link)

    objectName: "content-quote"
    implicitHeight: body.implicitHeight

    Rectangle {
        width: Theme.quoteBarWidth
        height: parent.height
        radius: Theme.radiusSm
        color: Theme.borderStrong
    }

    ContentText {
        id: body

        objectName: "content-quote-text"
        x: Theme.quoteBarWidth + Theme.space2
        width: parent.width - x
        color: Theme.textMuted
        onLinkActivated: link => quote.linkActivated(link)
    }
}
