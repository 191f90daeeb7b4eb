pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Calvex

// The channel's messages, newest at the bottom. The list is laid out from the bottom up (row 0,
// the newest message, sits at the bottom), so older pages grow at the far end and what is on
// screen never moves when they arrive. Every rule (grouping, headings, divider, following, the
// unseen count, paging) is the timeline model's; this file places and scrolls.
//
// Qt 6.4's ListView cannot make a header or footer from a bound component (they come out null), so
// both come from their own files and the paging row is wired once it exists.
FocusScope {
    id: list

    required property ChannelViewModel page
    readonly property TimelineModel timeline: page.timeline
    // The file shown over the window, made while one is shown.
    property AttachmentPreview preview: null
    // After Home, the start of the content is held in view until the next frame is out (see
    // scrollToStart).
    property bool holdingStart: false
    // Older messages are going in at the far end.
    property bool olderArriving: false
    // What the list keeps in place while the rows and the list itself take their sizes (fonts,
    // avatars, pictures, text wrapping again, the composer made under the list once the channel
    // has loaded): "end" keeps the newest message whole at the bottom, from the first placement
    // and whenever the list stands at its very end (a row that grows there is followed);
    // "divider" keeps the new-messages divider where the first placement put it. The user's own
    // scrolling decides it again; "" keeps nothing.
    property string holding: ""
    // The list is being put where it is held (its moves are not the user's).
    property bool placing: false
    // The list's height as last seen: when it changes, the list moves its content by the
    // difference before telling, and that move is not the user's either.
    property real placedHeight: 0
    // Where the list stood when it was last placed or its move was last looked at.
    property real placedY: 0

    function showPreview(attachment) {
        if (list.preview)
            list.preview.attachment = attachment;
        else
            list.preview = previewMaker.createObject(list, {"attachment": attachment}) as AttachmentPreview;
    }

    // Scrolls to the newest message, smoothly unless the desktop asks for less motion.
    function scrollToEnd(smooth) {
        list.holdingStart = false;
        if (!smooth || Motion.reduced) {
            follow.stop();
            list.holding = "end";
            list.place(true);
            return;
        }
        follow.from = view.contentY;
        follow.to = view.originY + view.contentHeight - view.height;
        follow.restart();
    }

    function scrollBy(delta) {
        list.holdingStart = false;
        const top = view.originY;
        const bottom = view.originY + view.contentHeight - view.height;
        view.contentY = Math.max(top, Math.min(bottom, view.contentY + delta));
    }

    function report() {
        if (!list.timeline || !list.timeline.positioned)
            return;
        list.timeline.reportScroll(list.page.isAtEndOf(view.contentHeight, view.contentY - view.originY, view.height));
        const footer = view.footerItem;
        if (footer && view.count > 0) {
            const top = Math.max(footer.y, view.contentY);
            const bottom = Math.min(footer.y + footer.height, view.contentY + view.height);
            list.timeline.reportPagingRowVisible(footer.height > 0 ? Math.max(0, bottom - top) / footer.height : 0);
        }
    }

    // The start of what is loaded, the paging row wholly in view. The list places its far end
    // from estimated heights: positionViewAtEnd alone stopped 20 to 110 pixels short of it, and
    // an older page put in front of a far end placed that way moved what was on screen. The
    // place is only known once the items there are laid out with their own heights, so it is
    // held until the next frame is out.
    function scrollToStart() {
        follow.stop();
        view.positionViewAtEnd();
        list.holdingStart = true;
        view.forceLayout();
        list.keepStart();
    }

    // Called whenever the layout may have moved the start while it is held.
    function keepStart() {
        if (!list.holdingStart)
            return;
        // A list shorter than its viewport stays down at the bottom.
        const top = Math.min(view.originY, view.originY + view.contentHeight - view.height);
        if (view.contentY !== top)
            view.contentY = top;
    }

    function placeInitially() {
        if (!list.timeline || list.timeline.positioned || view.count === 0)
            return;
        list.holding = list.timeline.dividerRow >= 0 ? "divider" : "end";
        list.place(true);
        reportPlace.restart();
    }

    // Puts the list where it is held, unless the user or the follow animation is moving it. A
    // list that has moved since it was last placed (a scroll the list tells of only after laying
    // out what it brought into view) is left to moved(), unless `force`.
    function place(force) {
        if (!list.timeline || list.holding === "" || follow.running || view.moving || scrollBar.pressed)
            return;
        if (!force && view.contentY !== list.placedY)
            return;
        list.placing = true;
        // The end is where the gap under the newest message is drawn; placing from there moves
        // nothing else, where positionViewAtBeginning would lay the list out again.
        const gap = view.headerItem;
        if (list.holding === "end" && gap && view.count > 0) {
            const end = gap.y + gap.height - view.height;
            if (view.contentY !== end)
                view.contentY = end;
        } else if (list.holding === "end")
            view.positionViewAtBeginning();
        else if (list.timeline.dividerRow >= 0)
            view.positionViewAtIndex(list.timeline.dividerRow, ListView.Center);
        list.placing = false;
        list.placedY = view.contentY;
    }

    // A move of the list that is not its own placing (the user's scrolling, the scroll bar, the
    // keys): the end is held again only when the list stands at it.
    function moved() {
        if (!list.timeline || list.placing || follow.running || view.height !== list.placedHeight ||
                list.holding === "" && !list.timeline.positioned)
            return;
        const end = view.originY + view.contentHeight - view.height;
        list.holding = Math.abs(view.contentY - end) < 1 ? "end" : "";
        list.placedY = view.contentY;
    }

    objectName: "message-list"
    Accessible.role: Accessible.List
    Accessible.name: qsTrId("common.messages")

    Text {
        objectName: "message-list-empty"
        anchors.centerIn: parent
        visible: view.count === 0 && !list.page.loading
        text: qsTrId("common.noMessages")
        color: Theme.textSubtle
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontBase
    }

    ListView {
        id: view
        objectName: "message-list-view"
        anchors.fill: parent
        visible: count > 0
        focus: true
        model: list.page.rows
        verticalLayoutDirection: ListView.BottomToTop
        clip: true
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: true
        currentIndex: -1
        activeFocusOnTab: true

        delegate: MessageItem {
            width: ListView.view.width
            page: list.page
            current: ListView.isCurrentItem && view.activeFocus
            onPreviewRequested: attachment => list.showPreview(attachment)
        }

        // At the bottom of a bottom-up list: breathing room under the newest message.
        header: Qt.createComponent("ListGap.qml")
        // At the top: the paging row.
        footer: Qt.createComponent("PagingRow.qml")
        onFooterItemChanged: {
            const row = view.footerItem as PagingRow;
            if (!row)
                return;
            row.width = Qt.binding(() => view.width);
            row.hasMore = Qt.binding(() => list.page.hasMore);
            row.loading = Qt.binding(() => list.page.isLoadingMore);
            row.loadMore.connect(() => list.page.loadOlder());
        }

        onContentYChanged: {
            list.moved();
            list.report();
        }
        onContentHeightChanged: {
            list.keepStart();
            list.place();
            list.report();
        }
        onOriginYChanged: {
            list.keepStart();
            list.place();
        }
        onMovementStarted: {
            list.holdingStart = false;
            list.holding = "";
            follow.stop();
        }
        onHeightChanged: {
            list.placedHeight = height;
            // The list's own move on a change of its height is never the user's.
            list.place(true);
            list.report();
        }
        onCountChanged: list.placeInitially()
        Component.onCompleted: {
            list.placedHeight = height;
            list.placeInitially();
        }

        Keys.onPressed: event => {
            if (event.key === Qt.Key_PageUp)
                list.scrollBy(-view.height * 0.9);
            else if (event.key === Qt.Key_PageDown)
                list.scrollBy(view.height * 0.9);
            else if (event.key === Qt.Key_Home)
                list.scrollToStart();
            else if (event.key === Qt.Key_End || event.key === Qt.Key_Escape)
                list.scrollToEnd(false);
            else
                return;
            event.accepted = true;
        }

        T.ScrollBar.vertical: T.ScrollBar {
            id: scrollBar
            implicitWidth: Theme.space2
            padding: Theme.spaceHalf
            policy: T.ScrollBar.AsNeeded
            contentItem: Rectangle {
                implicitWidth: Theme.space1
                radius: width / 2
                color: Theme.borderStrong
                opacity: scrollBar.active ? 1 : 0
                Behavior on opacity {
                    NumberAnimation { duration: Theme.durationNormal }
                }
            }
        }
    }

    NumberAnimation {
        id: follow
        target: view
        property: "contentY"
        duration: Theme.durationSlow
        easing.type: Easing.OutCubic
        onFinished: {
            list.holding = "end";
            list.place(true);
        }
    }

    // The first placement is told on the frame after it, once the items have their heights.
    Timer {
        id: reportPlace
        interval: 0
        onTriggered: {
            if (!list.timeline)
                return;
            list.place(true);
            list.timeline.reportInitialPosition(list.page.isAtEndOf(view.contentHeight, view.contentY - view.originY,
                                                                    view.height));
            list.report();
        }
    }

    Connections {
        target: list.page
        function onFollowRequested() {
            list.scrollToEnd(true);
        }
    }

    Connections {
        target: list.timeline
        function onRowsAboutToBeInserted(parent, first, last) {
            list.olderArriving = first >= view.count && view.count > 0;
            // The messages in view stay where they are; the content grows above them.
            if (list.olderArriving)
                list.holdingStart = false;
        }
        // Comes once the rows and the layout roles they change are announced, before the page
        // tells that it is done loading and the paging row is tested again: the row is measured
        // where the older messages put it, not where it stood before them (which asked for
        // another page the user had not scrolled to).
        function onCountChanged() {
            if (!list.olderArriving)
                return;
            list.olderArriving = false;
            view.forceLayout();
            list.report();
        }
    }

    // The rows of the channel left go back for reuse before the next channel's come in.
    Connections {
        target: list.page.rows
        function onAllRemoved() {
            view.forceLayout();
        }
    }

    Connections {
        target: list.holdingStart ? list.Window.window : null
        function onFrameSwapped() {
            list.holdingStart = false;
        }
    }

    Component {
        id: previewMaker

        AttachmentPreview {
            onCloseRequested: {
                attachment = null;
                list.preview = null;
                destroy();
            }
        }
    }

    UnseenButton {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.space4
        visible: list.timeline !== null && list.timeline.unseenCount > 0 && !list.timeline.atBottom
        text: list.timeline ? list.timeline.unseenText : ""
        onClicked: list.scrollToEnd(true)
    }
}
