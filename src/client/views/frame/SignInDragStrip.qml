import QtQuick
import Calvex

// The strip across the top of the frameless window: dragging moves the window, a double
// click toggles maximised. The move starts only once the pointer really drags, so that the window
// system's move grab never swallows the second click of a double click.
Item {
    id: strip
    objectName: "window-drag-strip"
    height: Theme.dragStripHeight

    DragHandler {
        target: null
        acceptedButtons: Qt.LeftButton
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onActiveChanged: {
            if (active && strip.Window.window)
                strip.Window.window.startSystemMove();
        }
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onDoubleTapped: {
            const w = strip.Window.window;
            if (!w)
                return;
            if (w.visibility === Window.Maximized)
                w.showNormal();
            else
                w.showMaximized();
        }
    }
}
