import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Calvex

// A person's card beside their avatar: initial, name with presence, custom status and presence
// word. It closes on Escape and on a press outside it, and is made for one opening: closed, it
// goes.
T.Popup {
    id: card

    property ChannelViewModel page
    property string userId
    property string userName
    property string initial
    property var profile: ({})

    // Beside the avatar drawn at `area` of `avatar`.
    function openAt(avatar: Item, area: rect) {
        const origin = avatar.mapToItem(null, area.x, area.y);
        x = 0;
        y = 0;
        const here = card.parent.mapToItem(null, 0, 0);
        x = origin.x + area.width + Theme.space3 - here.x;
        y = Math.max(Theme.space2, origin.y - Theme.space10) - here.y;
        profile = page ? page.profileOf(userId) : ({});
        open();
    }

    objectName: "profile-card"
    width: Theme.profileCardWidth
    // A template popup has no size of its own: without this the card was 0 high, its texts
    // standing over the messages with no card behind them.
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: Theme.space4
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    onClosed: card.destroy()
    // Escape reaches a popup only while it has the focus.
    focus: true
    z: Theme.zPopover

    background: Rectangle {
        radius: Theme.radiusXl
        color: Theme.raised
        border.width: Theme.borderWidth
        border.color: Theme.border
    }

    contentItem: ColumnLayout {
        spacing: Theme.space3

        Avatar {
            size: Theme.profileCardAvatarSize
            round: false
            initials: card.initial
            fill: Theme.messageAvatarGround
            name: card.userName
        }
        RowLayout {
            spacing: Theme.space2
            Text {
                Layout.fillWidth: true
                text: card.userName
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontLg
                font.weight: Theme.weightBold
            }
            PresenceMark {
                status: card.profile.presence || "offline"
            }
        }
        Text {
            Layout.fillWidth: true
            visible: text.length > 0
            text: ((card.profile.statusEmoji || "") + " " + (card.profile.statusText || "")).trim()
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
        }
        Text {
            text: card.profile.presence === "online" ? qsTrId("ui.message.presenceOnline")
                : card.profile.presence === "away" ? qsTrId("ui.message.presenceAway")
                : qsTrId("ui.message.presenceOffline")
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSm
        }
    }
}
