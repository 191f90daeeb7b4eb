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
        visible: WindowShell.loading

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

    // The screens are loaded from their files when first shown: the loading frame then needs no
    // more than QtQuick, and the controls and their style load behind it.
    Loader {
        objectName: "sign-in-loader"
        anchors.fill: parent
        active: !WindowShell.loading && !WindowShell.authenticated
        Component.onCompleted: setSource("frame/SignInScreen.qml", {
            "viewModel": WindowShell.signIn
        })
    }

    Loader {
        objectName: "signed-in-loader"
        anchors.fill: parent
        active: !WindowShell.loading && WindowShell.authenticated
        Component.onCompleted: setSource("frame/SignedInScreen.qml", {
            "viewModel": WindowShell.signedIn
        })
    }
}
