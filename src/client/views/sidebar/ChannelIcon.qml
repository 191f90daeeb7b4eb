import QtQuick
import Calvex

// A channel's type icon in its tone: padlock, kanban folder (amber), robot (indigo) or hash.
Icon {
    property string tone: "muted"
    property bool active: false

    size: Theme.iconSm
    color: active ? Theme.textOnAccent
         : tone === "amber" ? Theme.warning
         : tone === "indigo" ? Theme.accent : Theme.textSubtle
}
