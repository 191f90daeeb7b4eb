import QtQuick

// The 32-pixel strip across the top of the frameless window: press and drag moves the window, a
// double click toggles maximised.
Item {
    id: strip
    objectName: "window-drag-strip"
    height: 32

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: {
            if (strip.Window.window)
                strip.Window.window.startSystemMove();
        }
        onDoubleClicked: {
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
