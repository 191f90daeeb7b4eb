import QtQuick
import Calvex

// The strip across the top of the frameless window outside the workspace (loading and sign-in
// screens): it moves the window and toggles maximised.
WindowDragArea {
    objectName: "window-drag-strip"
    height: Theme.dragStripHeight
}
