import QtQuick
import Calvex

// A small heading in capitals: "right now", an activity day.
Text {
    leftPadding: Theme.space4
    rightPadding: Theme.space4
    topPadding: Theme.space2
    bottomPadding: Theme.space1
    elide: Text.ElideRight
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontXs
    font.weight: Theme.weightSemiBold
    font.letterSpacing: Theme.sidebarHeadingLetterSpacing
    font.capitalization: Font.AllUppercase
    color: Theme.textSubtle
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
