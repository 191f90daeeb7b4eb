import QtQuick
import Calvex

// The page under a window-wide popup, blurred: a picture of it shrunk to a fraction of its size and
// stretched back with smoothing, which blurs it at next to no cost. The page is found while
// `active` turns on (the popup about to show): the topmost visible child of the window below
// `overlay`, the popups' layer.
BlurredSnapshot {
    id: blur

    property Item overlay: null
    property bool active: false

    function findPage(): Item {
        const top = overlay ? overlay.parent : null;
        if (!top)
            return null;
        const pages = top.children;
        for (let i = pages.length - 1; i >= 0; --i) {
            if (pages[i] !== overlay && pages[i].visible)
                return pages[i];
        }
        return null;
    }

    function refresh() {
        source = active ? findPage() : null;
    }

    onActiveChanged: refresh()
    // A popup opened while its window is being made learns its overlay late.
    onOverlayChanged: refresh()
    visible: source !== null
    reduction: Theme.backdropBlur
    // The picture comes a frame after the popup's first: it fades in rather than popping up.
    opacity: ready ? 1 : 0
    Behavior on opacity {
        NumberAnimation {
            duration: Theme.durationFast
        }
    }
}
