import QtQuick
import Calvex

// A small pill with a short text (a count, a status). `tone`: "accent" (indigo, the default),
// "danger" (red), "warning" (amber), "success" (green) or "neutral" (grey); `subtle` draws a pale
// pill with coloured text instead of a filled one. `label` is what a screen reader says.
Rectangle {
    id: badge

    property string text
    property string tone: "accent"
    property bool subtle: false
    property string label: text

    readonly property color toneColor: tone === "danger" ? Theme.danger
                                     : tone === "warning" ? Theme.warning
                                     : tone === "success" ? Theme.success
                                     : tone === "neutral" ? Theme.textSubtle : Theme.accent
    readonly property color subtleColor: tone === "danger" ? Theme.dangerSubtle
                                       : tone === "warning" ? Theme.warningSubtle
                                       : tone === "success" ? Theme.successSubtle
                                       : tone === "neutral" ? Theme.surfaceSunken : Theme.accentSubtle
    readonly property color subtleText: tone === "danger" ? Theme.dangerText
                                      : tone === "warning" ? Theme.warningText
                                      : tone === "success" ? Theme.successText
                                      : tone === "neutral" ? Theme.textMuted : Theme.accentText

    implicitHeight: Theme.badgeHeight
    implicitWidth: Math.max(implicitHeight, caption.implicitWidth + 2 * Theme.space1_5)
    radius: height / 2
    color: subtle ? subtleColor : toneColor

    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Text {
        id: caption
        anchors.centerIn: parent
        text: badge.text
        color: badge.subtle ? badge.subtleText : Theme.textOnAccent
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontXs
        font.weight: Theme.weightBold
    }
}
