#pragma once

#include "client/state/records/Mission.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace calvex {

// One shown mission's event stream: the events received (from the stream resource and the live
// signed stream, de-duplicated by `seq`), the latest status, the live connection's state, and the
// mission actions. It lives while its panel shows the mission.
//
// The state knows no network: the mission resources and the live stream come in as a Backend
// (see realtime/mission/MissionBackend.h for the real one).
class MissionStreamState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString missionId READ missionId WRITE setMissionId NOTIFY missionIdChanged)
    Q_PROPERTY(QString status READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString connection READ connection NOTIFY connectionChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)

public:
    struct Backend
    {
        std::function<QCoro::Task<MissionStreamReply>(const QString &missionId)> stream;
        std::function<QCoro::Task<>(const QString &missionId, const QString &interactionId,
                                    const InteractionReply &reply)>
            respondInteraction;
        std::function<QCoro::Task<>(const QString &missionId)> cancel;
        std::function<QCoro::Task<MissionWakeReply>(const QString &missionId)> wake;
        // Follows a live stream until the returned function is called: each message goes to
        // onEvent, each connection state to onState.
        std::function<std::function<void()>(const QString &url, const QString &signedStreamName,
                                            std::function<void(const QJsonObject &)> onEvent,
                                            std::function<void(const QString &)> onState)>
            openLiveStream;
    };

    explicit MissionStreamState(Backend backend, QObject *parent = nullptr);
    ~MissionStreamState() override;

    QString missionId() const { return m_missionId; }
    // Loads the stream of another mission (or, with an empty id, of none).
    void setMissionId(const QString &missionId);

    const std::vector<MissionEvent> &events() const { return m_events; }
    const std::optional<QString> &status() const { return m_status; }
    QString connection() const { return m_connection; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    // The same, empty when none, for bindings.
    QString statusText() const { return m_status.value_or(QString()); }
    QString errorText() const { return m_error.value_or(QString()); }
    int refreshCounter() const { return m_refreshCounter; }

    // The plan of the newest "todos" event that carries one.
    std::vector<PlanStep> todos() const;
    // Questions still waiting for the user: the latest version of each asked interaction, in the
    // order first asked, without the resolved ones and those no longer "pending".
    std::vector<MissionInteraction> pendingInteractions() const;

    // Takes one event, from the stream reply or the live stream.
    void takeEvent(const MissionEvent &event);

    // Actions; failures propagate to the caller (the panel decides what to show).
    QCoro::Task<> respondInteraction(const QString &interactionId, const InteractionReply &reply);
    QCoro::Task<> cancel();
    // True when the mission woke; the stream is fetched again either way.
    QCoro::Task<bool> wake();
    void refresh();

Q_SIGNALS:
    void missionIdChanged();
    void eventsReset();
    void eventAppended(int row);
    void statusChanged();
    void connectionChanged();
    void loadingChanged();
    void errorChanged();
    void refreshCounterChanged();

private:
    void bumpRefresh();
    void startLoad();
    void stopLive();
    QCoro::Task<> load(quint64 generation, QString missionId);
    bool appendIfUnseen(const MissionEvent &event);
    void setStatus(const std::optional<QString> &status);
    void setLoading(bool loading);
    void setError(const std::optional<QString> &error);
    void setConnection(const QString &connection);

    Backend m_backend;
    QString m_missionId;
    QString m_loadedMissionId;
    std::vector<MissionEvent> m_events;
    std::optional<QString> m_status;
    QString m_connection = QStringLiteral("idle");
    bool m_loading = false;
    std::optional<QString> m_error;
    QSet<QString> m_seen;
    int m_refreshCounter = 0;
    quint64 m_generation = 0;
    std::function<void()> m_stopLive;
};

} // namespace calvex
