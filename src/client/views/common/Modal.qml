import QtQuick
import QtQuick.Templates as T
import Calvex

// The dialog frame every dialog shares. Shown while `isOpen`; covers the window with a dimmed,
// blurred backdrop and centres a panel at most 90 % of the window high whose content scrolls
// while the header (the title and a close button) and the footer stay put. Escape, a press on the
// backdrop and the close button ask to close (`closeRequested`); a press on the panel never does.
// While open, the page behind it gets no input (it does not scroll). `size`: "sm", "md", "lg" or
// "xl" (anything else is "md"). Items declared inside are the content; items given as `footer` sit
// in the fixed strip at the foot of the panel (the dialog's own items, so that they share its
// context: a component handed over would be made in the frame's context, which a bound dialog
// file refuses).
T.Popup {
    id: dialog

    property bool isOpen: false
    property string title
    property string size: "md"
    default property alias content: body.data
    property alias footer: footerBar.data

    signal closeRequested

    readonly property int maxWidth: size === "sm" ? Theme.modalWidthSm
                                  : size === "lg" ? Theme.modalWidthLg
                                  : size === "xl" ? Theme.modalWidthXl : Theme.modalWidthMd
    readonly property Item overlay: T.Overlay.overlay
    // Whether the backdrop blurs the page: from the moment the dialog is about to show until closed.
    property bool blurring: false

    // The popup covers the whole window: the backdrop is part of it, so that a press on it is
    // told from a press on the panel here rather than by the overlay.
    parent: overlay
    x: 0
    y: 0
    width: overlay ? overlay.width : 0
    height: overlay ? overlay.height : 0
    modal: true
    dim: false
    focus: true
    z: Theme.zModal
    padding: 0
    closePolicy: T.Popup.CloseOnEscape
    background: null

    onAboutToShow: blurring = true
    onClosed: blurring = false
    onIsOpenChanged: isOpen ? open() : close()
    Component.onCompleted: if (isOpen)
        open()
    // The popup closes itself on Escape: that is a request to its owner, which owns isOpen; an
    // owner that keeps it open gets the dialog back.
    onAboutToHide: if (isOpen) {
        closeRequested();
        reopen.start();
    }

    Timer {
        id: reopen
        interval: 0
        onTriggered: if (dialog.isOpen)
            dialog.open()
    }

    // The page blurred, then dimmed.
    BackdropBlur {
        objectName: "modal-blur"
        anchors.fill: parent
        overlay: dialog.overlay
        active: dialog.blurring
    }

    Rectangle {
        objectName: "modal-backdrop"
        anchors.fill: parent
        color: Theme.backdrop

        MouseArea {
            anchors.fill: parent
            onClicked: dialog.closeRequested()
        }
    }

    Rectangle {
        id: panel
        objectName: "modal-panel"
        anchors.centerIn: parent
        width: Math.min(dialog.maxWidth, dialog.width - 2 * Theme.space4)
        height: Math.min(header.height + body.implicitHeight + Theme.space1 + Theme.space5 + footerBar.height
                         + footerBar.anchors.bottomMargin, Math.floor(dialog.height * Theme.modalMaxHeight))
        radius: Theme.radiusXl
        color: Theme.raised
        border.width: Theme.borderWidth
        border.color: Theme.border
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title

        // Presses on the panel stay on the panel.
        MouseArea {
            anchors.fill: parent
            onWheel: wheel => wheel.accepted = true
        }

        Item {
            id: header
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: Theme.space12

            Text {
                anchors.left: parent.left
                anchors.leftMargin: Theme.space5
                anchors.right: closeButton.left
                anchors.rightMargin: Theme.space2
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.title
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontLg
                font.weight: Theme.weightSemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            IconButton {
                id: closeButton
                objectName: "modal-close"
                anchors.right: parent.right
                anchors.rightMargin: Theme.space3
                anchors.verticalCenter: parent.verticalCenter
                iconName: "close"
                tip: qsTrId("common.close")
                onClicked: dialog.closeRequested()
            }
        }

        Flickable {
            id: scroller
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: header.bottom
            anchors.bottom: footerBar.top
            anchors.topMargin: Theme.space1
            anchors.bottomMargin: Theme.space5
            contentWidth: width
            contentHeight: body.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            interactive: contentHeight > height

            T.ScrollBar.vertical: ThinScrollBar {}

            Column {
                id: body
                x: Theme.space5
                width: scroller.width - 2 * Theme.space5
                spacing: Theme.space3
            }
        }

        Item {
            id: footerBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: Theme.space5
            anchors.rightMargin: Theme.space5
            anchors.bottomMargin: children.length > 0 ? Theme.space4 : 0
            height: childrenRect.height
        }
    }
}
