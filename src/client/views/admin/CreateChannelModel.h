#pragma once

#include "client/realtime/workspace/WorkspaceRoot.h"
#include "common/ViewSources.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace calvex {

class Debouncer;

// The preview of a channel's address: lower case, only a-z, 0-9, white space and "-" kept, runs
// of white space as one "-", runs of "-" as one, at most 80 characters. Accented letters are
// dropped, not transliterated ("Équipe" gives "quipe").
QString channelSlug(const QString &name);

// The dialog that creates a public or private channel: name with its address preview, kind,
// description, and members picked from a people search that waits for a pause in typing.
class CreateChannelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString slug READ slug NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(QString channelType READ channelType WRITE setChannelType NOTIFY channelTypeChanged)
    Q_PROPERTY(QString memberQuery READ memberQuery WRITE setMemberQuery NOTIFY memberQueryChanged)
    Q_PROPERTY(QVariantList memberResults READ memberResults NOTIFY membersChanged)
    Q_PROPERTY(QVariantList selectedMembers READ selectedMembers NOTIFY membersChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY submittingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    static constexpr int debounceMs = 250;

    explicit CreateChannelModel(QObject *parent = nullptr);
    ~CreateChannelModel() override;

    WorkspaceRoot *workspace() const { return m_workspace; }
    void setWorkspace(WorkspaceRoot *workspace);
    void setSources(const ViewSources &sources);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString slug() const { return channelSlug(m_name); }
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    QString channelType() const { return m_channelType; }
    void setChannelType(const QString &type);
    QString memberQuery() const { return m_memberQuery; }
    void setMemberQuery(const QString &query);
    QVariantList memberResults() const;
    QVariantList selectedMembers() const;
    bool submitting() const { return m_submitting; }
    bool canSubmit() const { return !m_submitting && !m_name.trimmed().isEmpty(); }
    QString error() const { return m_error; }

    // Back to an empty dialog (a public channel, no members, no error): each opening starts so.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void addMember(const QString &id);
    Q_INVOKABLE void removeMember(const QString &id);
    Q_INVOKABLE void submit();

    struct Person
    {
        QString id;
        QString displayName;
    };

Q_SIGNALS:
    void workspaceChanged();
    void nameChanged();
    void descriptionChanged();
    void channelTypeChanged();
    void memberQueryChanged();
    void membersChanged();
    void submittingChanged();
    void errorChanged();
    // The channel exists and is in the store: the dialog closes and the frame goes there.
    void created(const QString &path);

private:
    void searchMembers();
    QCoro::Task<> runSearch(QString q, quint64 generation);
    QCoro::Task<> create();
    void setError(const QString &error);

    QPointer<WorkspaceRoot> m_workspace;
    ViewSources m_sources;
    Debouncer *m_search = nullptr;
    QString m_name;
    QString m_description;
    QString m_channelType;
    QString m_memberQuery;
    std::vector<Person> m_results;
    std::vector<Person> m_selected;
    bool m_submitting = false;
    QString m_error;
};

// The text of a failure for a dialog's red line: an error's own message, else `fallback`.
QString failureText(const std::exception_ptr &error, const QString &fallback);

} // namespace calvex
