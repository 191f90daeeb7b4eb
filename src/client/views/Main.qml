import QtQuick
import QtQuick.Window
import Calvex

Window {
    id: window
    width: Theme.windowWidth
    height: Theme.windowHeight
    minimumWidth: Theme.windowMinimumWidth
    minimumHeight: Theme.windowMinimumHeight
    // Shown by the program once it has put the window where it was left (WindowGeometry).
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
        active: !WindowShell.loading && WindowShell.authenticated && !WindowShell.workspace
        Component.onCompleted: setSource("frame/SignedInScreen.qml", {
            "viewModel": WindowShell.signedIn
        })
    }

    // The workspace frame while a signed-in period lasts; it names the window after the channel.
    // While a stored session is being restored behind the loading screen (the vault's key is
    // derived on a worker thread, the main thread waits for it), the frame is built already,
    // hidden and without a workspace; the workspace, once there, is given to it and shows it. A
    // restore that fails lets it go.
    readonly property var chat: workspaceLoader.item
    Loader {
        id: workspaceLoader
        objectName: "workspace-loader"
        anchors.fill: parent
        active: WindowShell.workspace !== null || WindowShell.restoring
        visible: WindowShell.workspace !== null
        onActiveChanged: if (active)
            setSource("frame/ChatLayout.qml", {
                "workspace": WindowShell.workspace
            })
        Component.onCompleted: if (active)
            setSource("frame/ChatLayout.qml", {
                "workspace": WindowShell.workspace
            })
    }

    Binding {
        target: workspaceLoader.item
        property: "workspace"
        value: WindowShell.workspace
        when: workspaceLoader.item !== null && WindowShell.workspace !== null
    }

    Binding {
        target: window
        property: "title"
        value: window.chat ? window.chat.windowTitle : ""
        when: window.chat !== null && WindowShell.workspace !== null
    }
}
