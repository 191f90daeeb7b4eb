import QtQuick
import QtQuick.Window
import Calvex

Window {
    id: window
    width: Theme.windowWidth
    height: Theme.windowHeight
    minimumWidth: Theme.windowMinimumWidth
    minimumHeight: Theme.windowMinimumHeight
    visible: true
    title: qsTrId("nav.title")
    // Frameless: the drag strips and the header move the window and toggle maximised.
    flags: Qt.Window | Qt.FramelessWindowHint
    color: Theme.window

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
            text: qsTrId("ui.signin.loading")
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontMd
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
