import QtQuick
import Calvex

// One icon by our name (see IconCatalogue), drawn from the Material Icons font in the given size
// and colour. Decorative: the control around it carries the accessible name.
Text {
    id: icon

    property string name
    property int size: Theme.iconMd

    width: size
    height: size
    text: Icons.glyph(name)
    color: Theme.text
    font.family: Theme.iconFamily
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
