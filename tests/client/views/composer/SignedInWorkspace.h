#pragma once

// A workspace signed in to the devserver as one of its seeded people, built as the app builds it
// (process parts over a fake host, one WorkspaceRoot started and loaded), with its data directory
// of its own: the views that take a `workspace` are loaded over it.

#include "client/api/resources/ApiResources.h"
#include "client/realtime/loading/InitialLoader.h"
#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/session/AuthStore.h"
#include "client/state/ChannelStore.h"
#include "client/storage/LocalStorage.h"
#include "composition/ProcessParts.h"
#include "support/DevServer.h"
#include "support/FakeHost.h"
#include "support/RunTask.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace calvex::test {

class SignedInWorkspace
{
public:
    explicit SignedInWorkspace(DevServer &server, const QString &email = {})
    {
        m_host.appDataDir = m_dir.path();
        m_process = std::make_unique<ProcessParts>(
            ProcessPartsOptions{.host = &m_host, .localDataDir = m_dir.path()});
        const QString access = server.accessTokenFor(email);
        AuthStore &auth = m_process->auth();
        auth.setInstanceUrl(server.baseUrl().toString());
        auth.setTokens(access, server.lastTokenReply().value(QStringLiteral("refresh_token")).toString());
        m_root = std::make_unique<WorkspaceRoot>(m_process->workspaceParts(), server.baseUrl().toString());
        auth.setUser(runTask(m_root->api().me.profile()));
        QSignalSpy loaded(m_root->initialLoader(), &InitialLoader::loaded);
        m_root->start();
        m_root->setWindowVisible(true);
        m_root->setWindowFocused(true);
        m_ready = loaded.wait(20000) && !m_root->currentUserId().isEmpty();
    }
    ~SignedInWorkspace()
    {
        m_root.reset();
        m_process.reset();
    }
    SignedInWorkspace(const SignedInWorkspace &) = delete;
    SignedInWorkspace &operator=(const SignedInWorkspace &) = delete;

    bool ready() const { return m_ready; }
    WorkspaceRoot *root() const { return m_root.get(); }
    LocalStorage &storage() const { return m_process->localStorage(); }
    QString dataDir() const { return m_dir.path(); }

    // The id of the channel of that name in the loaded list, or an empty text.
    QString channelNamed(const QString &name) const
    {
        for (const Channel &c : m_root->channelStore()->channels())
            if (c.name == name)
                return c.id;
        return {};
    }

private:
    QTemporaryDir m_dir;
    FakeHost m_host;
    std::unique_ptr<ProcessParts> m_process;
    std::unique_ptr<WorkspaceRoot> m_root;
    bool m_ready = false;
};

} // namespace calvex::test
