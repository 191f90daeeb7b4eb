import QtQuick

// A region of the frameless window that moves it: press and drag moves the window, a double click
// toggles maximised. Lay it behind the region's controls: presses on buttons stay theirs. The move
// starts only once the pointer really drags, so that the window system's move grab never swallows
// the second click of a double click.
Item {
    id: area

    DragHandler {
        target: null
        acceptedButtons: Qt.LeftButton
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onActiveChanged: {
            if (active && area.Window.window)
                area.Window.window.startSystemMove();
        }
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onDoubleTapped: {
            const w = area.Window.window;
            if (!w)
                return;
            if (w.visibility === Window.Maximized)
                w.showNormal();
            else
                w.showMaximized();
        }
    }
}
