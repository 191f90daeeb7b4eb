#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

namespace calvex {
class ApiClient;
class WorkspaceRoot;
} // namespace calvex

namespace calvex::composer {

// The snippet dialog's fields and its creation: a blank name is left out, the content goes as
// typed, and a failure shows its message while the dialog stays open.
class SnippetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY nameChanged)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY creatingChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY canCreateChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit SnippetModel(QObject *parent = nullptr);
    ~SnippetModel() override;

    WorkspaceRoot *workspace() const;
    void setWorkspace(WorkspaceRoot *workspace);
    void setClient(ApiClient *client) { m_client = client; }

    QString content() const { return m_content; }
    void setContent(const QString &content);
    bool creating() const { return m_creating; }
    bool canCreate() const { return !m_creating && !m_content.trimmed().isEmpty(); }
    QString error() const { return m_error; }

    Q_INVOKABLE void create();
    // Closing the dialog: fields and error emptied.
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void workspaceChanged();
    void nameChanged();
    void contentChanged();
    void creatingChanged();
    void canCreateChanged();
    void errorChanged();
    // The created document: `id`, `name`, `size` (absent when null), `contentType`.
    void created(const QVariantMap &document);

private:
    QCoro::Task<> run(QString name, QString content);
    void setCreating(bool creating);
    void setError(const QString &error);

    QPointer<WorkspaceRoot> m_workspace;
    ApiClient *m_client = nullptr;
    QString m_name;
    QString m_content;
    bool m_creating = false;
    QString m_error;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace calvex::composer
