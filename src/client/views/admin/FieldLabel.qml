import QtQuick
import Calvex

// The label over a dialog field, with an optional "(optionnel)" after it.
Text {
    property bool optional: false
    property string label

    text: optional ? label + " (" + qsTrId("common.optional") + ")" : label
    color: Theme.text
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSm
    font.weight: Theme.weightMedium
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
