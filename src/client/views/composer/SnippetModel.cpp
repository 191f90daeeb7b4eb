/*
 * Creates a snippet from a typed name and content and reports the outcome by signals. create()
 * raises the creating flag and starts run(), which awaits createSnippet, lowers the flag, and then
 * either sets the error or emits created with the document's fields. canCreate is computed from
 * the content and the flag, so both setters compare it before and after a change.
 */
#include "SnippetModel.h"

#include "client/api/ApiError.h"
#include "client/api/resources/ApiResources.h"
#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/util/Async.h"

namespace calvex::composer {

SnippetModel::SnippetModel(QObject *parent) : QObject(parent) {}

SnippetModel::~SnippetModel()
{
    *m_alive = false;
}

WorkspaceRoot *SnippetModel::workspace() const
{
    return m_workspace;
}

void SnippetModel::setWorkspace(WorkspaceRoot *workspace)
{
    if (workspace == m_workspace)
        return;
    m_workspace = workspace;
    // Without a workspace the client is null, and create() does nothing.
    m_client = workspace ? &workspace->client() : nullptr;
    Q_EMIT workspaceChanged();
}

void SnippetModel::setContent(const QString &content)
{
    if (content == m_content)
        return;
    const bool could = canCreate();
    m_content = content;
    Q_EMIT contentChanged();
    if (could != canCreate())
        Q_EMIT canCreateChanged();
}

void SnippetModel::setCreating(bool creating)
{
    const bool could = canCreate();
    m_creating = creating;
    Q_EMIT creatingChanged();
    if (could != canCreate())
        Q_EMIT canCreateChanged();
}

void SnippetModel::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void SnippetModel::create()
{
    if (!canCreate() || !m_client)
        return;
    setCreating(true);
    setError(QString());
    // Name and content are copied into the coroutine, so edits during the request do not affect
    // it.
    spawn(run(m_name, m_content), "[composer]");
}

QCoro::Task<> SnippetModel::run(QString name, QString content)
{
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<Snippet> snippet;
    QString error;
    try {
        snippet = co_await createSnippet(m_client, name, content);
    } catch (const ApiError &e) {
        // Tried before std::exception so that message() is used for an api error.
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = qtTrId("ui.composer.snippetError");
    }
    if (!*alive)
        co_return;
    // Lowered before either outcome is signalled, so handlers no longer see a creation in
    // progress.
    setCreating(false);
    if (!snippet) {
        setError(error.isEmpty() ? qtTrId("ui.composer.snippetError") : error);
        co_return;
    }
    QVariantMap document{{QStringLiteral("id"), snippet->id},
                         {QStringLiteral("name"), snippet->name.value_or(name.trimmed())},
                         {QStringLiteral("contentType"), snippet->contentType.value_or(QString())}};
    if (snippet->size)
        document.insert(QStringLiteral("size"), *snippet->size);
    Q_EMIT created(document);
}

void SnippetModel::clear()
{
    m_name.clear();
    // The name is a MEMBER property without a setter here, so its signal is sent by hand.
    Q_EMIT nameChanged();
    setContent(QString());
    setError(QString());
}

} // namespace calvex::composer
