pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Calvex

// The sign-in screen. Every rule is in SignInViewModel; this file lays it out.
Rectangle {
    id: root
    objectName: "signin-screen"
    color: Theme.window

    required property SignInViewModel viewModel

    SignInDragStrip {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: Theme.space3

        Rectangle {
            objectName: "signin-product-mark"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Theme.signInMarkSize
            Layout.preferredHeight: Theme.signInMarkSize
            radius: Theme.radius2xl
            gradient: Gradient {
                orientation: Gradient.Vertical
                GradientStop { position: 0.0; color: Theme.signInMarkFrom }
                GradientStop { position: 1.0; color: Theme.signInMarkTo }
            }
            Text {
                anchors.centerIn: parent
                text: qsTrId("ui.signin.productMark")
                color: Theme.textOnAccent
                font.family: Theme.fontFamily
                font.pixelSize: Theme.signInMarkFont
                font.bold: true
            }
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: qsTrId("nav.title")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.signInTitleFont
            font.bold: true
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: Theme.space2
            text: qsTrId("ui.signin.tagline")
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontMd
        }

        InputField {
            id: field
            objectName: "signin-url-input"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Theme.signInFieldWidth
            placeholderText: root.viewModel.placeholder
            text: root.viewModel.fieldText
            enabled: !root.viewModel.signingIn
            invalid: root.viewModel.error !== ""
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            focus: true
            onTextEdited: root.viewModel.fieldText = text
            onAccepted: root.viewModel.submit()
        }

        Flow {
            objectName: "signin-history"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: Theme.signInFieldWidth
            spacing: Theme.space1_5
            visible: root.viewModel.showChips

            Repeater {
                model: root.viewModel.chips

                delegate: Rectangle {
                    id: chip

                    required property var modelData
                    required property int index
                    readonly property bool highlighted: chip.modelData.highlighted

                    objectName: "signin-chip-" + chip.index
                    implicitWidth: chipLabel.implicitWidth + Theme.space5
                    implicitHeight: Theme.controlHeightSm
                    width: implicitWidth
                    height: implicitHeight
                    radius: height / 2
                    color: chip.highlighted ? Theme.accentSubtle : Theme.surfaceSunken
                    border.width: Theme.borderWidth
                    border.color: chip.highlighted ? Theme.accent : Theme.border

                    Text {
                        id: chipLabel
                        anchors.centerIn: parent
                        text: chip.modelData.label
                        color: chip.highlighted ? Theme.accentText : Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSm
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
            Layout.maximumWidth: Theme.signInFieldWidth
            visible: root.viewModel.error !== ""
            text: root.viewModel.error
            color: Theme.danger
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        Text {
            objectName: "signin-hint"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: Theme.signInFieldWidth
            visible: root.viewModel.signingIn
            text: qsTrId("ui.signin.hint")
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        TextButton {
            objectName: "signin-submit"
            tone: "primary"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Theme.signInFieldWidth
            visible: !root.viewModel.signingIn
            text: qsTrId("ui.signin.submit")
            onClicked: root.viewModel.submit()
        }

        TextButton {
            objectName: "signin-cancel"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Theme.signInFieldWidth
            visible: root.viewModel.signingIn
            text: qsTrId("ui.signin.cancel")
            onClicked: root.viewModel.cancel()
        }
    }
}
