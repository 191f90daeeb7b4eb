import QtQuick
import Calvex

// A message's reactions as a wrapping row of round counters; the user's own are highlighted. A
// click asks the page for the toggle; what shows changes only when the server's event arrives.
//
// A message has one reaction or a few: the counters are made and kept here, updated in place
// when the reactions change, rather than by a delegate model for every message that has any.
Flow {
    id: pills

    required property MessageItem message
    readonly property var reactions: message.reactions

    function refresh() {
        const list = pills.reactions;
        const shown = pills.children;
        for (let i = shown.length - 1; i >= list.length; --i) {
            // Out of the layout at once; gone with the next turn of the event loop.
            shown[i].visible = false;
            shown[i].parent = null;
            shown[i].destroy();
        }
        for (let i = 0; i < list.length; ++i) {
            const pill = i < pills.children.length ? pills.children[i] as ReactionPill : null;
            if (pill)
                pill.reaction = list[i];
            else
                maker.createObject(pills, {
                                       "message": pills.message,
                                       "reaction": list[i]
                                   });
        }
    }

    spacing: Theme.space1
    onReactionsChanged: refresh()
    Component.onCompleted: refresh()

    Component {
        id: maker

        ReactionPill {}
    }
}
