import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvex

// Shown while signed in, until the workspace takes this place: who is signed in, and sign-out.
Rectangle {
    id: root
    objectName: "signed-in-screen"
    color: "#ffffff"

    required property SignedInViewModel viewModel

    SignInDragStrip {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12

        Text {
            objectName: "signed-in-name"
            Layout.alignment: Qt.AlignHCenter
            text: root.viewModel.displayName
            color: "#111827"
            font.pixelSize: 24
            font.bold: true
        }

        Text {
            objectName: "signed-in-server"
            Layout.alignment: Qt.AlignHCenter
            text: root.viewModel.instanceUrl
            color: "#6b7280"
            font.pixelSize: 13
        }

        Button {
            objectName: "signout-button"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            text: "Se déconnecter"
            onClicked: root.viewModel.signOut()
        }
    }
}
