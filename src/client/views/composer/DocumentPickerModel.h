#pragma once

#include "client/state/records/DocumentRef.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

namespace calvex {
class ChannelsResource;
class Clock;
class ClockTimer;
class WorkspaceRoot;
} // namespace calvex

namespace calvex::composer {

// The document picker's two tabs: a search 300 ms after the last change of a non-blank query,
// whose late answers are dropped, and a browser of the document space with its path bar.
class DocumentPickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    // Whether the last search answered for the current query (to tell "no results" from a hint).
    Q_PROPERTY(bool searched READ searched NOTIFY resultsChanged)
    Q_PROPERTY(bool browsing READ browsing NOTIFY browseChanged)
    Q_PROPERTY(QVariantList breadcrumb READ breadcrumb NOTIFY browseChanged)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY browseChanged)
    Q_PROPERTY(QVariantList files READ files NOTIFY browseChanged)

public:
    static constexpr int searchDelayMs = 300;
    enum Tab { SearchTab = 0, BrowseTab = 1 };
    Q_ENUM(Tab)

    explicit DocumentPickerModel(QObject *parent = nullptr);
    ~DocumentPickerModel() override;

    WorkspaceRoot *workspace() const;
    void setWorkspace(WorkspaceRoot *workspace);
    void setParts(ChannelsResource *api, Clock *clock);

    int tab() const { return m_tab; }
    void setTab(int tab);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool searching() const { return m_searching; }
    bool searched() const { return m_searched; }
    QVariantList results() const { return m_results; }
    bool browsing() const { return m_browsing; }
    QVariantList breadcrumb() const { return m_breadcrumb; }
    QVariantList entries() const { return m_entries; }
    QVariantList files() const { return m_files; }

    // Browse: the top of the space, or a place of the listing or the path bar ({id, kind}).
    Q_INVOKABLE void browseTop();
    Q_INVOKABLE void browseTo(const QString &id, const QString &kind);
    // Opening the picker: the search tab, empty.
    Q_INVOKABLE void reset();

    static QVariantMap documentMap(const DocumentRef &document);

Q_SIGNALS:
    void workspaceChanged();
    void tabChanged();
    void queryChanged();
    void searchingChanged();
    void resultsChanged();
    void browseChanged();

private:
    void startSearch();
    QCoro::Task<> search(quint64 generation, QString query);
    QCoro::Task<> browse(quint64 generation, BrowseLocation location);
    void setSearching(bool searching);

    QPointer<WorkspaceRoot> m_workspace;
    ChannelsResource *m_api = nullptr;
    ClockTimer *m_timer = nullptr;
    int m_tab = SearchTab;
    QString m_query;
    bool m_searching = false;
    bool m_searched = false;
    QVariantList m_results;
    quint64 m_searchGeneration = 0;
    bool m_browsing = false;
    BrowseLocation m_location;
    QVariantList m_breadcrumb;
    QVariantList m_entries;
    QVariantList m_files;
    quint64 m_browseGeneration = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace calvex::composer
