import QtQuick
import QtQuick.Layouts
import Calvex

// Shown while signed in, until the workspace takes this place: who is signed in, and sign-out.
Rectangle {
    id: root
    objectName: "signed-in-screen"
    color: Theme.window

    required property SignedInViewModel viewModel

    SignInDragStrip {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: Theme.space3

        Text {
            objectName: "signed-in-name"
            Layout.alignment: Qt.AlignHCenter
            text: root.viewModel.displayName
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.font3xl
            font.bold: true
        }

        Text {
            objectName: "signed-in-server"
            Layout.alignment: Qt.AlignHCenter
            text: root.viewModel.instanceUrl
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
        }

        TextButton {
            objectName: "signout-button"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Theme.space2
            text: qsTrId("ui.signin.signOut")
            onClicked: root.viewModel.signOut()
        }
    }
}
