/*
 * Connects an editor's suggestion popup to fetchMentionRows for one channel, through a callback
 * installed by setEditor.
 */
#include "InlineSuggestions.h"

#include "client/api/resources/ApiResources.h"
#include "client/realtime/workspace/WorkspaceRoot.h"

namespace calvex::composer {

InlineSuggestions::~InlineSuggestions() = default;

WorkspaceRoot *InlineSuggestions::workspace() const
{
    return m_workspace;
}

void InlineSuggestions::setWorkspace(WorkspaceRoot *workspace)
{
    m_workspace = workspace;
    Q_EMIT changed();
}

void InlineSuggestions::setEditor(ComposerEditor *editor)
{
    m_editor = editor;
    if (editor) {
        // Workspace and channel are read when a fetch runs, not when the callback is installed, so
        // later changes of either apply without setting the editor again.
        editor->suggestions()->setFetch([this](QChar trigger, QString query) {
            ChannelsResource *api = m_workspace ? &m_workspace->api().channels : nullptr;
            return fetchMentionRows(api, m_channelId, trigger, std::move(query));
        });
    }
    Q_EMIT changed();
}

} // namespace calvex::composer
