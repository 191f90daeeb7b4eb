import QtQuick
import Calvex

// "Échec de l'envoi", then retry and discard.
Row {
    id: failure

    signal retry
    signal discard

    spacing: Theme.space1

    Icon {
        anchors.verticalCenter: parent.verticalCenter
        name: "error"
        size: Theme.iconXs
        color: Theme.danger
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: qsTrId("common.sendFailed")
        color: Theme.dangerText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSm
    }
    LinkButton {
        objectName: "retry-send"
        anchors.verticalCenter: parent.verticalCenter
        text: qsTrId("common.retrySend")
        onClicked: failure.retry()
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "·"
        color: Theme.textSubtle
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSm
    }
    LinkButton {
        objectName: "discard-send"
        anchors.verticalCenter: parent.verticalCenter
        text: qsTrId("common.discardSend")
        onClicked: failure.discard()
    }
}
