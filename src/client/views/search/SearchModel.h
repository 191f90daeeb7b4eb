#pragma once

#include "ChannelMatcher.h"
#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/state/RecentPage.h"
#include "client/state/records/Actor.h"
#include "client/state/records/DocumentRef.h"
#include "client/state/records/Message.h"
#include "common/ViewSources.h"
#include "frame/RecentPagesModel.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace calvex {

class Debouncer;

// The workspace-wide search behind Control+K: channels from the local list at once, people,
// messages and documents from the server after a pause in typing, in one list the keyboard walks.
//
// The model is the combined result list (channels, people, messages, documents); each row knows
// its group's heading when it is the first of its group. With an empty query it lists the channels
// visited last, so that Control+K, a few letters and Enter switch channels without the mouse.
class SearchModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(calvex::RecentPagesModel *recentPages READ recentPages WRITE setRecentPagesModel NOTIFY
                   recentPagesChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(QStringList recentSearches READ recentSearches NOTIFY recentSearchesChanged)
    Q_PROPERTY(bool showRecentSearches READ showRecentSearches NOTIFY stateChanged)
    Q_PROPERTY(bool showNoResults READ showNoResults NOTIFY stateChanged)
    Q_PROPERTY(int focusDelay READ focusDelay CONSTANT)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        ResultIdRole,
        LabelRole,
        SubtitleRole,
        ChannelTypeRole,
        IconRole,
        GroupKeyRole,
        SelectedRole,
        HighlightedRole,
    };
    Q_ENUM(Role)

    static constexpr int maxChannels = 8;
    static constexpr int maxPeople = 5;
    static constexpr int maxMessages = 6;
    static constexpr int maxDocuments = 5;
    static constexpr int maxRecentSearches = 5;
    static constexpr int debounceMs = 250;
    static constexpr int minServerQuery = 2;
    static constexpr int focusDelayMs = 50;

    explicit SearchModel(QObject *parent = nullptr);
    ~SearchModel() override;

    WorkspaceRoot *workspace() const { return m_workspace; }
    void setWorkspace(WorkspaceRoot *workspace);
    // For tests and for owners that hold the parts themselves.
    void setSources(const ViewSources &sources);

    // The frame's recently visited pages, newest first: the empty query lists their channels.
    // Read when the search opens (reset()).
    RecentPagesModel *recentPages() const { return m_recentPagesModel; }
    void setRecentPagesModel(RecentPagesModel *model);
    void setRecentPages(const std::vector<RecentPage> &pages);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    QStringList recentSearches() const { return m_recent; }
    bool showRecentSearches() const;
    bool showNoResults() const;
    int focusDelay() const { return focusDelayMs; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Clears the query, the selection and the results and reads the recent searches again; the
    // view moves the focus to the field `focusDelayMs` later.
    Q_INVOKABLE void reset();
    // Down, Up, Enter and Escape in the field; true when the key was one of them.
    Q_INVOKABLE bool handleKey(int key);
    Q_INVOKABLE void activate(int row);
    Q_INVOKABLE void clearRecentSearches();
    // A click on a recent search: it becomes the query.
    Q_INVOKABLE void useRecentSearch(const QString &text) { setQuery(text); }

    struct Row
    {
        QString kind; // "channel", "person", "message", "document"
        QString id;
        QString label;
        QString subtitle;
        QString channelType;
        QString channelId;
    };
    const std::vector<Row> &rows() const { return m_rows; }

Q_SIGNALS:
    void workspaceChanged();
    void recentPagesChanged();
    void queryChanged();
    void selectedIndexChanged();
    void countChanged();
    void recentSearchesChanged();
    void stateChanged();
    // What opening a result asks of the frame.
    void closeRequested();
    void navigateRequested(const QString &path);
    void linkRequested(const QString &address);

private:
    void connectStore();
    void refreshChannels();
    void rebuild();
    void startPeopleSearch();
    void startContentSearch();
    // Awaits one server search and, unless a newer query made it stale, keeps its first `limit`
    // answers in `into` (none on failure).
    template <class Record>
    QCoro::Task<> fetch(QCoro::Task<std::vector<Record>> request, std::vector<Record> SearchModel::*into,
                        int limit, Debouncer *debouncer, quint64 generation);
    QCoro::Task<> openPerson(QString personId);
    void recordRecentSearch(const QString &q);
    void loadRecentSearches();
    QString trimmedQuery() const { return m_query.trimmed(); }

    QPointer<WorkspaceRoot> m_workspace;
    ViewSources m_sources;
    ChannelMatcher m_matcher;
    QPointer<RecentPagesModel> m_recentPagesModel;
    std::vector<RecentPage> m_recentPages;
    QString m_query;
    int m_selected = 0;
    QStringList m_recent;
    std::vector<Row> m_channelRows;
    std::vector<Actor> m_people;
    std::vector<MessageSearchHit> m_messages;
    std::vector<DocumentRef> m_documents;
    std::vector<Row> m_rows;
    // Each server search carries its debouncer's generation; an answer from an older one is
    // dropped.
    Debouncer *m_peopleSearch = nullptr;
    Debouncer *m_contentSearch = nullptr;
    QList<QMetaObject::Connection> m_storeConnections;
};

} // namespace calvex
