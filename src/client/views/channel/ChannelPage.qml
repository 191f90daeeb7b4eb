pragma ComponentBehavior: Bound
import QtQuick
import Calvex

// The view of "/channels/:channelId": the channel's view model over the workspace, shown by
// ChannelView. All its rules are ChannelViewModel's.
Item {
    id: page

    required property WorkspaceRoot workspace
    property string channelId
    readonly property ChannelViewModel viewModel: model

    // The view asks the frame to go elsewhere ("/" after leaving the channel).
    signal navigateRequested(string route)

    objectName: "channel-view"

    ChannelViewModel {
        id: model
        workspace: page.workspace
        channelId: page.channelId
        onNavigateRequested: route => page.navigateRequested(route)
    }

    ChannelView {
        anchors.fill: parent
        page: model
    }
}
