import QtQuick
import Calvex

// Holds a route's place until its view is plugged into the frame.
Rectangle {
    property string channelId

    color: Theme.surface
}
