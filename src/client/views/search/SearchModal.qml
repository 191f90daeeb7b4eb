pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Calvex

// The workspace-wide search (Control+K): a panel near the top of the window over a lightly dimmed
// backdrop, the field, then channels, people, messages and documents in one list the arrows walk.
// Shown while `isOpen`; asks to close with `closeRequested` and to go somewhere with `navigate`.
T.Popup {
    id: modal

    required property WorkspaceRoot workspace
    property bool isOpen: false
    // The frame's recently visited pages, newest first.
    property RecentPagesModel recentPages: null

    signal closeRequested
    signal navigate(string path)

    objectName: "search-modal"
    modal: true
    dim: true
    focus: true
    z: Theme.zModal
    padding: 0
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    parent: T.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: Theme.searchPanelTop
    width: parent ? Math.min(Theme.searchPanelWidth, parent.width - 2 * Theme.space4) : Theme.searchPanelWidth
    implicitHeight: content.implicitHeight

    onIsOpenChanged: isOpen ? open() : close()
    onOpened: {
        search.reset();
        field.text = "";
        focusTimer.restart();
    }
    onClosed: if (isOpen)
        closeRequested()

    SearchModel {
        id: search
        workspace: modal.workspace
        recentPages: modal.recentPages
        onCloseRequested: modal.closeRequested()
        onNavigateRequested: path => modal.navigate(path)
        onLinkRequested: address => modal.workspace.openLink(address)
    }

    Timer {
        id: focusTimer
        interval: search.focusDelay
        onTriggered: field.forceActiveFocus()
    }

    T.Overlay.modal: Rectangle {
        color: Theme.searchBackdrop
    }

    background: Rectangle {
        radius: Theme.radiusXl
        color: Theme.raised
        border.width: Theme.borderWidth
        border.color: Theme.border
    }

    Column {
        id: content
        width: parent.width
        spacing: 0
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTrId("common.searchFullPlaceholder")

        Item {
            width: parent.width
            height: Theme.searchFieldHeight

            Icon {
                id: magnifier
                x: Theme.space4
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: Theme.iconMd
                color: Theme.textSubtle
            }

            T.TextField {
                id: field
                objectName: "search-modal-input"
                anchors.left: magnifier.right
                anchors.leftMargin: Theme.space3
                anchors.right: closeButton.left
                anchors.rightMargin: Theme.space2
                height: parent.height
                verticalAlignment: TextInput.AlignVCenter
                color: Theme.text
                selectionColor: Theme.accent
                selectedTextColor: Theme.textOnAccent
                placeholderText: qsTrId("common.searchFullPlaceholder")
                placeholderTextColor: Theme.placeholder
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontLg
                selectByMouse: true
                Accessible.role: Accessible.EditableText
                Accessible.name: placeholderText
                onTextEdited: search.query = text
                Keys.onPressed: event => {
                    if (search.handleKey(event.key))
                        event.accepted = true;
                }

                Text {
                    anchors.fill: parent
                    verticalAlignment: Text.AlignVCenter
                    text: field.placeholderText
                    color: field.placeholderTextColor
                    font: field.font
                    elide: Text.ElideRight
                    visible: !field.length && !field.preeditText
                }
            }

            IconButton {
                id: closeButton
                objectName: "search-modal-close"
                anchors.right: parent.right
                anchors.rightMargin: Theme.space3
                anchors.verticalCenter: parent.verticalCenter
                iconName: "close"
                tip: qsTrId("common.close")
                onClicked: modal.closeRequested()
            }
        }

        Separator {
            width: parent.width
        }

        // Nothing typed: the recent searches.
        Column {
            objectName: "search-modal-recent"
            width: parent.width
            visible: search.showRecentSearches
            topPadding: Theme.space2
            bottomPadding: Theme.space2

            Item {
                width: parent.width
                height: Theme.controlHeight

                Text {
                    x: Theme.space4
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTrId("common.recentSearches").toUpperCase()
                    color: Theme.textSubtle
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontXs
                    font.weight: Theme.weightSemiBold
                    font.letterSpacing: Theme.searchHeadingLetterSpacing
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                TextButton {
                    objectName: "search-modal-clear-recent"
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.space3
                    anchors.verticalCenter: parent.verticalCenter
                    tone: "ghost"
                    compact: true
                    text: qsTrId("common.clearRecent")
                    onClicked: search.clearRecentSearches()
                }
            }

            Repeater {
                model: search.recentSearches

                delegate: SearchRow {
                    required property string modelData
                    width: parent.width
                    iconName: "clock"
                    label: modelData
                    onActivated: {
                        field.text = modelData;
                        search.useRecentSearch(modelData);
                    }
                }
            }
        }

        Text {
            width: parent.width
            visible: search.showNoResults
            topPadding: Theme.space6
            bottomPadding: Theme.space6
            horizontalAlignment: Text.AlignHCenter
            text: qsTrId("common.noResults")
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontBase
        }

        ListView {
            id: results
            width: parent.width
            height: Math.min(contentHeight, Theme.searchResultsMaxHeight)
            visible: search.count > 0
            clip: true
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            model: search
            currentIndex: search.selectedIndex
            highlightFollowsCurrentItem: false
            onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)
            topMargin: Theme.space1
            bottomMargin: Theme.space1

            delegate: Column {
                id: entry

                required property int index
                required property string resultId
                required property string label
                required property string highlighted
                required property string subtitle
                required property string icon
                required property string groupKey
                required property bool selected

                width: ListView.view.width

                Text {
                    visible: entry.groupKey.length > 0
                    leftPadding: Theme.space4
                    topPadding: Theme.space2
                    bottomPadding: Theme.space1
                    text: entry.groupKey.length > 0 ? qsTrId(entry.groupKey).toUpperCase() : ""
                    color: Theme.textSubtle
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontXs
                    font.weight: Theme.weightSemiBold
                    font.letterSpacing: Theme.searchHeadingLetterSpacing
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                SearchRow {
                    objectName: "search-result-" + entry.resultId
                    width: parent.width
                    iconName: entry.icon
                    label: entry.label
                    richLabel: entry.highlighted
                    subtitle: entry.subtitle
                    selected: entry.selected
                    onActivated: search.activate(entry.index)
                }
            }
        }

        Separator {
            width: parent.width
            visible: search.count > 0
        }

        // Key hints.
        Row {
            visible: search.count > 0
            leftPadding: Theme.space4
            topPadding: Theme.space2
            bottomPadding: Theme.space2
            spacing: Theme.space4

            KeyHint {
                keys: qsTrId("ui.search.keysUpDown")
                hint: qsTrId("common.keyboardSelect")
            }
            KeyHint {
                keys: qsTrId("ui.search.keyEnter")
                hint: qsTrId("ui.search.open")
            }
            KeyHint {
                keys: qsTrId("ui.search.keyEscape")
                hint: qsTrId("ui.search.close")
            }
        }
    }
}
