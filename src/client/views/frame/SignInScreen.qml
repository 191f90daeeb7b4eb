pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvex

// The sign-in screen. Every rule is in SignInViewModel; this file lays it out.
Rectangle {
    id: root
    objectName: "signin-screen"
    color: "#ffffff"

    required property SignInViewModel viewModel

    SignInDragStrip {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 14

        Rectangle {
            objectName: "signin-product-mark"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 64
            Layout.preferredHeight: 64
            radius: 16
            gradient: Gradient {
                orientation: Gradient.Vertical
                GradientStop { position: 0.0; color: "#667eea" }
                GradientStop { position: 1.0; color: "#764ba2" }
            }
            Text {
                anchors.centerIn: parent
                text: "c"
                color: "#ffffff"
                font.pixelSize: 38
                font.bold: true
            }
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "calvex"
            color: "#111827"
            font.pixelSize: 28
            font.bold: true
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 8
            text: "Connectez-vous pour commencer"
            color: "#6b7280"
            font.pixelSize: 15
        }

        TextField {
            id: field
            objectName: "signin-url-input"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 320
            placeholderText: root.viewModel.placeholder
            text: root.viewModel.fieldText
            enabled: !root.viewModel.signingIn
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            focus: true
            onTextEdited: root.viewModel.fieldText = text
            onAccepted: root.viewModel.submit()
        }

        Flow {
            objectName: "signin-history"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 320
            spacing: 6
            visible: root.viewModel.showChips

            Repeater {
                model: root.viewModel.chips

                delegate: Rectangle {
                    id: chip

                    required property var modelData
                    required property int index
                    readonly property bool highlighted: chip.modelData.highlighted

                    objectName: "signin-chip-" + chip.index
                    implicitWidth: chipLabel.implicitWidth + 20
                    implicitHeight: 26
                    width: implicitWidth
                    height: implicitHeight
                    radius: 13
                    color: chip.highlighted ? "#eef2ff" : "#f3f4f6"
                    border.width: 1
                    border.color: chip.highlighted ? "#667eea" : "#e5e7eb"

                    Text {
                        id: chipLabel
                        anchors.centerIn: parent
                        text: chip.modelData.label
                        color: chip.highlighted ? "#4338ca" : "#374151"
                        font.pixelSize: 12
                    }

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.viewModel.chooseChip(chip.index)
                    }
                }
            }
        }

        Text {
            objectName: "signin-error"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 320
            visible: root.viewModel.error !== ""
            text: root.viewModel.error
            color: "#dc2626"
            font.pixelSize: 13
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        Text {
            objectName: "signin-hint"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 320
            visible: root.viewModel.signingIn
            text: "Autorisez l'application dans votre navigateur, puis revenez ici."
            color: "#6b7280"
            font.pixelSize: 13
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        Button {
            objectName: "signin-submit"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 320
            visible: !root.viewModel.signingIn
            text: "Se connecter"
            onClicked: root.viewModel.submit()
        }

        Button {
            objectName: "signin-cancel"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 320
            visible: root.viewModel.signingIn
            text: "Annuler"
            onClicked: root.viewModel.cancel()
        }
    }
}
