import QtQuick
import QtQuick.Window

Window {
    width: 1200
    height: 800
    minimumWidth: 800
    minimumHeight: 600
    visible: true
    title: "calvex"

    Text {
        anchors.centerIn: parent
        text: "Chargement..."
    }
}
