#pragma once

#include "SimClock.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <vector>

namespace devserver {

class Workspace;

// Runs missions on a script, through the workspace's mission operations (which number the events,
// keep the stream and tell the mission's signed stream). A run walks the active statuses, thinks,
// calls tools, starts a sub-agent, keeps a to-do plan, asks one question of each interaction kind
// and waits for its answer (the respond resource resumes it), writes messages, a result and a
// deliverable, then falls dormant. Cancel stops a run; waking a dormant mission starts a new one.
// What a person writes in the mission's channel joins the stream, and a running agent acknowledges it.
class MissionSimulator : public QObject
{
    Q_OBJECT

public:
    // Script time between two steps of a run, in milliseconds.
    static constexpr int kStepMs = 1500;
    // The script's first step after the opening statuses (claimed, provisioned, running).
    static constexpr int kFirstWorkStep = 3;

    MissionSimulator(Workspace *workspace, SimClock clock, QObject *parent = nullptr);

    // Starts runs for the missions that are active at start-up.
    void startActiveMissions();
    // Starts a run now (a test or the control endpoint may ask).
    void start(const QString &missionId);
    bool isRunning(const QString &missionId) const { return m_runs.contains(missionId); }
    // The interaction a run waits for, or empty.
    QString waitingFor(const QString &missionId) const;

private:
    struct Run
    {
        quint64 generation = 0;
        int step = 0;
        QString waitingFor;
        QStringList answers; // what the person answered, for the final report
    };
    using Step = std::function<bool(Run &run, const QString &missionId)>; // false: the run waits

    void advance(const QString &missionId, quint64 generation);
    void schedule(const QString &missionId, quint64 generation, int delayMs);
    void onResponded(const QString &missionId, const QString &interactionId, const QJsonObject &reply);
    void onMessagePosted(const QString &channelId, const QString &messageId);
    void stop(const QString &missionId);
    bool ask(Run &run, const QString &missionId, QJsonObject interaction);
    void buildScript();

    Workspace *m_workspace;
    SimClock m_clock;
    std::vector<Step> m_script;
    QHash<QString, Run> m_runs;
    quint64 m_nextGeneration = 1;
};

} // namespace devserver
