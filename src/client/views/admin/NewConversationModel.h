#pragma once

#include "CreateChannelModel.h"
#include "client/state/records/Actor.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace calvex {

// The dialog that starts a direct conversation with one or more people or agents: a token field
// whose chips are the picks, a search that waits for a pause in typing, and "Démarrer", which
// opens the conversation the server answers (a new one, or the one that already exists).
class NewConversationModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY resultsChanged)
    Q_PROPERTY(bool showNoResults READ showNoResults NOTIFY resultsChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY creatingChanged)
    Q_PROPERTY(bool canStart READ canStart NOTIFY creatingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    static constexpr int debounceMs = 300;

    explicit NewConversationModel(QObject *parent = nullptr);
    ~NewConversationModel() override;

    WorkspaceRoot *workspace() const { return m_workspace; }
    void setWorkspace(WorkspaceRoot *workspace);
    void setSources(const ViewSources &sources);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QVariantList results() const;
    QVariantList selected() const;
    bool searching() const { return m_searching; }
    bool showNoResults() const { return m_query.size() >= 2 && !m_searching && m_results.empty(); }
    bool creating() const { return m_creating; }
    bool canStart() const { return !m_creating && !m_selection.empty(); }
    QString error() const { return m_error; }

    // Back to an empty dialog: each opening starts so.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void add(int resultIndex);
    Q_INVOKABLE void remove(int selectedIndex);
    // Backspace in an empty input removes the last pick; Enter with results adds the first one.
    // True when the key was taken.
    Q_INVOKABLE bool handleKey(int key);
    Q_INVOKABLE void start();

    const std::vector<Actor> &resultActors() const { return m_results; }
    const std::vector<Actor> &selection() const { return m_selection; }

Q_SIGNALS:
    void workspaceChanged();
    void queryChanged();
    void resultsChanged();
    void selectedChanged();
    void creatingChanged();
    void errorChanged();
    // The input should have the focus again (after a pick).
    void focusInputRequested();
    void started(const QString &path);

private:
    void refreshSearch();
    void runSearch();
    QCoro::Task<> search(QString q, quint64 generation);
    QCoro::Task<> create();
    static QVariantMap actorEntry(const Actor &actor);

    QPointer<WorkspaceRoot> m_workspace;
    ViewSources m_sources;
    Debouncer *m_debounce = nullptr;
    QString m_query;
    std::vector<Actor> m_results;
    std::vector<Actor> m_selection;
    bool m_searching = false;
    bool m_creating = false;
    QString m_error;
};

} // namespace calvex
