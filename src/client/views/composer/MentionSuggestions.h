#pragma once

#include "ContentFormat.h"
#include "client/state/records/Actor.h"
#include "client/state/records/Channel.h"
#include "client/state/records/DocumentRef.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QQmlEngine>

#include <functional>
#include <vector>

namespace calvex {
class ChannelsResource;
}

namespace calvex::composer {

// One row of the suggestion popup: a choosable item, or the "Not in channel" heading.
struct SuggestionItem
{
    Chip chip;
    QString text; // main text of the row
    QString tag;
    QString icon; // "robot", "person", "lock", "hash", "file", "code"
    bool heading = false;
};

// Items for a trigger and its query; a failure is an empty list.
using SuggestionFetch = std::function<QCoro::Task<std::vector<SuggestionItem>>(QChar trigger, QString query)>;

// The rows of a suggestion reply as the popup shows them (Part of the mention rules): actors
// get their member tags and the heading before the first non-member.
std::vector<SuggestionItem> actorRows(const std::vector<Actor> &actors);
std::vector<SuggestionItem> channelRows(const std::vector<ChannelRef> &channels);
std::vector<SuggestionItem> documentRows(const std::vector<DocumentRef> &documents);
// The rows for a mention trigger ("@", "#" or "+") of a channel, from the server.
QCoro::Task<std::vector<SuggestionItem>> fetchMentionRows(ChannelsResource *api, QString channelId,
                                                          QChar trigger, QString query);
// The built-in commands whose label or description holds the query (lower case).
std::vector<SuggestionItem> commandRows(const QString &query);

// The suggestion popup's model (MentionList): the rows of the open trigger, the highlighted one,
// and the fetch of each query. A reply for an older query than the latest is dropped.
class MentionSuggestions : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the composer's editor")
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(int highlighted READ highlighted NOTIFY highlightedChanged)
    Q_PROPERTY(int triggerPosition READ triggerPosition NOTIFY openChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)

public:
    enum Role { TextRole = Qt::UserRole + 1, TagRole, IconRole, HeadingRole, HighlightedRole };

    explicit MentionSuggestions(QObject *parent = nullptr);
    ~MentionSuggestions() override;

    void setFetch(SuggestionFetch fetch) { m_fetch = std::move(fetch); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isOpen() const { return m_open; }
    int highlighted() const { return m_highlighted; }
    int triggerPosition() const { return m_triggerPosition; }
    bool isLoading() const { return m_loading; }
    QChar trigger() const { return m_trigger; }
    const std::vector<SuggestionItem> &rows() const { return m_rows; }

    // A match at `position` (of its trigger in the document) with this query: opens the popup or
    // asks again for the new query.
    void update(QChar trigger, int position, const QString &query);
    void close();

    Q_INVOKABLE void moveUp();
    Q_INVOKABLE void moveDown();
    Q_INVOKABLE void setHighlighted(int row);
    // The highlighted row, when there is one to choose.
    std::optional<SuggestionItem> highlightedItem() const;
    // From the popup: the row under the pointer was pressed.
    Q_INVOKABLE void choose(int row);

Q_SIGNALS:
    void openChanged();
    void highlightedChanged();
    void loadingChanged();
    void chosen(int row);

private:
    QCoro::Task<> fetch(quint64 generation, QChar trigger, QString query);
    void setRows(std::vector<SuggestionItem> rows);
    bool selectable(int row) const;
    int step(int from, int direction) const;

    SuggestionFetch m_fetch;
    std::vector<SuggestionItem> m_rows;
    bool m_open = false;
    bool m_loading = false;
    int m_highlighted = -1;
    int m_triggerPosition = -1;
    QChar m_trigger;
    QString m_query;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace calvex::composer
