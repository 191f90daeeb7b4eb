import QtQuick
import QtQuick.Window
import Calvex

Window {
    id: window
    width: 1200
    height: 800
    minimumWidth: 800
    minimumHeight: 600
    visible: true
    title: "calvex"
    // Frameless: the drag strips and the header move the window and toggle maximised.
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "#ffffff"

    Item {
        objectName: "loading-screen"
        anchors.fill: parent
        visible: SignInShell.loading

        SignInDragStrip {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
        }

        Text {
            anchors.centerIn: parent
            text: "Chargement..."
            color: "#6b7280"
            font.pixelSize: 15
        }
    }

    SignInScreen {
        anchors.fill: parent
        visible: !SignInShell.loading && !SignInShell.authenticated
        viewModel: SignInShell.signIn
    }

    SignedInScreen {
        anchors.fill: parent
        visible: !SignInShell.loading && SignInShell.authenticated
        viewModel: SignInShell.signedIn
    }
}
