#pragma once

#include "RowDiff.h"

#include <QAbstractListModel>

#include "client/state/records/ActivityItem.h"

#include "client/realtime/workspace/WorkspaceRoot.h"

#include <QCoroTask>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace calvex {

class ActivityResource;
class Clock;

// The user's activity feed as shown in the sidebar's "activity" section: the latest 50 mentions
// and reactions, loaded each time the section is shown and again whenever the window gains focus,
// with display-ready rows (icon, first line, preview, time, and the day heading before the first
// item of each day). Items are kept only while the section is shown.
class ActivityFeedModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    // Set while the "activity" section is on screen.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    // Until the first answer: the view shows its waiting mark.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)

public:
    static constexpr int itemLimit = 50;

    enum Role {
        ItemIdRole = Qt::UserRole + 1,
        ChannelIdRole,
        IsMentionRole,
        EmojiRole, // the reaction's emoji ("👍" when it names none); empty for a mention
        ActorNameRole,
        ActionTextRole, // "mentioned you" or "reacted to your message"
        ChannelNameRole,
        PreviewRole,
        TimeRole,
        DayHeadingRole, // empty unless the item starts a new day
        HeadlineRole,   // styled text: the actor in bold, the action, " · ", the channel
        SpokenRole,     // the same as plain text, for screen readers
    };
    Q_ENUM(Role)

    explicit ActivityFeedModel(QObject *parent = nullptr);
    ~ActivityFeedModel() override;

    // The plain way in: the feed's resource and the clock that says what "today" is.
    void setParts(ActivityResource *resource, Clock *clock);

    WorkspaceRoot *workspace() const { return m_workspace; }
    void setWorkspace(WorkspaceRoot *workspace);
    bool active() const { return m_active; }
    void setActive(bool active);
    bool loading() const { return !m_answered; }
    bool empty() const { return m_answered && m_items.empty(); }

    // The window gained focus: load again while shown.
    void windowFocusGained();
    // Loads the feed now; finished when the answer has been applied (or dropped as stale).
    QCoro::Task<> reload();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void activate(int row);
    Q_INVOKABLE void retranslate();

private:
    friend struct RowDiff;

Q_SIGNALS:
    void workspaceChanged();
    void activeChanged();
    void loadingChanged();
    void emptyChanged();
    void navigateRequested(const QString &path);

private:
    struct Row
    {
        ActivityItem item;
        QString dayHeading;
        bool operator==(const Row &other) const
        {
            return item.id == other.item.id && item.createdAt == other.item.createdAt &&
                   dayHeading == other.dayHeading && item.preview == other.item.preview;
        }
    };

    void setAnswered(bool answered);
    std::vector<Row> rowsFor(const std::vector<ActivityItem> &items) const;

    QPointer<WorkspaceRoot> m_workspace;
    QMetaObject::Connection m_focusConnection;
    ActivityResource *m_resource = nullptr;
    Clock *m_clock = nullptr;
    bool m_active = false;
    bool m_answered = false;
    quint64 m_generation = 0;
    std::vector<Row> m_items;
};

} // namespace calvex
