pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// A panel above the composer's bottom bar with a search tab and a browse tab. Choosing a document
// row calls back (`chosen`) and closes it.
Popover {
    id: picker

    required property WorkspaceRoot workspace

    signal chosen(var document)

    objectName: "document-picker"
    placement: "above"
    onDismissed: shown = false
    onAboutToShow: pickerModel.reset()
    onOpened: searchField.forceActiveFocus()

    DocumentPickerModel {
        id: pickerModel

        workspace: picker.workspace
    }

    component DocumentRow: Rectangle {
        id: docRow

        required property var document
        property bool showPath: true

        objectName: "document-row"
        width: parent ? parent.width : 0
        height: Theme.controlHeightLg
        radius: Theme.radiusMd
        color: rowMouse.containsMouse ? Theme.hover : Theme.transparent
        Accessible.role: Accessible.ListItem
        Accessible.name: document.name

        Icon {
            id: docIcon

            x: Theme.space2
            anchors.verticalCenter: parent.verticalCenter
            name: "file-text"
            size: Theme.iconSm
            color: Theme.textMuted
        }
        Column {
            anchors.left: docIcon.right
            anchors.leftMargin: Theme.space2
            anchors.right: typeText.left
            anchors.rightMargin: Theme.space2
            anchors.verticalCenter: parent.verticalCenter

            Text {
                width: parent.width
                text: docRow.document.name
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontBase
                color: Theme.text
            }
            Text {
                width: parent.width
                visible: docRow.showPath && text.length > 0
                text: docRow.document.path
                elide: Text.ElideMiddle
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontXs
                color: Theme.textSubtle
            }
        }
        Text {
            id: typeText

            anchors.right: parent.right
            anchors.rightMargin: Theme.space2
            anchors.verticalCenter: parent.verticalCenter
            text: docRow.document.contentType
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontXs
            color: Theme.textSubtle
        }
        MouseArea {
            id: rowMouse

            anchors.fill: parent
            hoverEnabled: true
            onClicked: {
                picker.shown = false;
                picker.chosen(docRow.document);
            }
        }
    }

    Column {
        width: Theme.modalWidthMd
        spacing: Theme.space1_5

        Item {
            width: parent.width
            height: Theme.controlHeight

            Row {
                spacing: Theme.space1

                TextButton {
                    objectName: "document-picker-search-tab"
                    compact: true
                    tone: pickerModel.tab === DocumentPickerModel.SearchTab ? "primary" : "secondary"
                    text: qsTrId("common.search")
                    onClicked: pickerModel.tab = DocumentPickerModel.SearchTab
                }
                TextButton {
                    objectName: "document-picker-browse-tab"
                    compact: true
                    tone: pickerModel.tab === DocumentPickerModel.BrowseTab ? "primary" : "secondary"
                    text: qsTrId("common.browse")
                    onClicked: pickerModel.tab = DocumentPickerModel.BrowseTab
                }
            }
            IconButton {
                anchors.right: parent.right
                iconName: "close"
                iconSize: Theme.iconSm
                tip: qsTrId("ui.composer.close")
                onClicked: picker.shown = false
            }
        }

        Column {
            width: parent.width
            visible: pickerModel.tab === DocumentPickerModel.SearchTab
            spacing: Theme.space1

            InputField {
                id: searchField

                width: parent.width
                iconName: "search"
                placeholderText: qsTrId("common.searchDocuments")
                onTextChanged: pickerModel.query = text
                onVisibleChanged: if (visible)
                    forceActiveFocus()
            }
            Icon {
                visible: pickerModel.searching
                name: "loader"
                size: Theme.iconSm
                color: Theme.accentText
            }
            Text {
                visible: !pickerModel.searching && pickerModel.results.length === 0
                text: pickerModel.query.trim().length > 0 && pickerModel.searched ? qsTrId("common.composer.noResults")
                                                                                   : qsTrId("common.searchDocuments")
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSm
                color: Theme.textSubtle
            }
            Repeater {
                model: pickerModel.results
                delegate: DocumentRow {
                    required property var modelData
                    document: modelData
                }
            }
        }

        Column {
            width: parent.width
            visible: pickerModel.tab === DocumentPickerModel.BrowseTab
            spacing: Theme.space1

            Flow {
                width: parent.width
                spacing: Theme.space1

                TextButton {
                    compact: true
                    text: qsTrId("common.documentsRoot")
                    onClicked: pickerModel.browseTop()
                }
                Repeater {
                    model: pickerModel.breadcrumb
                    delegate: Row {
                        id: crumb

                        required property var modelData
                        required property int index

                        spacing: Theme.space1
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron-right"
                            size: Theme.iconSm
                            color: Theme.textSubtle
                        }
                        TextButton {
                            compact: true
                            tone: crumb.index === pickerModel.breadcrumb.length - 1 ? "ghost" : "secondary"
                            text: crumb.modelData.name
                            onClicked: pickerModel.browseTo(crumb.modelData.id, crumb.modelData.kind)
                        }
                    }
                }
            }
            Icon {
                visible: pickerModel.browsing
                name: "loader"
                size: Theme.iconSm
                color: Theme.accentText
            }
            Text {
                visible: !pickerModel.browsing && pickerModel.entries.length === 0 && pickerModel.files.length === 0
                text: qsTrId("common.documentsEmpty")
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSm
                color: Theme.textSubtle
            }
            Repeater {
                model: pickerModel.entries
                delegate: MenuEntry {
                    required property var modelData
                    width: parent ? parent.width : 0
                    iconName: "folder"
                    text: modelData.name
                    trailing: "›"
                    onClicked: pickerModel.browseTo(modelData.id, modelData.kind)
                }
            }
            Repeater {
                model: pickerModel.files
                delegate: DocumentRow {
                    required property var modelData
                    document: modelData
                    showPath: false
                }
            }
        }
    }
}
