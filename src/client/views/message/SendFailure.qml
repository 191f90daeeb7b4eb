import QtQuick
import Calvex

// Under a message that failed to send: "Échec de l'envoi", then retry and discard.
Row {
    id: failure

    required property MessageItem message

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
        onClicked: failure.message.page.retrySend(failure.message.messageId)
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
        onClicked: failure.message.page.discardSend(failure.message.messageId)
    }
}
