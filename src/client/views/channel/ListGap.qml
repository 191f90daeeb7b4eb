import QtQuick
import Calvex

// Breathing room at an end of a list, as its header or footer.
Item {
    width: ListView.view ? ListView.view.width : 0
    height: Theme.space3
}
