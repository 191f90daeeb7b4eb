/*
 * Plays a fixed mission script against the workspace, one timed step after another. start()
 * creates a Run for a mission, schedule() and advance() carry it from step to step, and ask()
 * parks it until onResponded() brings the matching reply. The runs in m_runs are the shared state;
 * each carries a generation number, so a timer set for an earlier run can be told apart and
 * ignored. A step that throws ends its run, and people's messages in a mission channel are copied
 * into the mission's event stream alongside the script.
 */
#include "MissionSimulator.h"

#include "model/Workspace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QUuid>

Q_LOGGING_CATEGORY(lcMissions, "devserver.sim.missions")

namespace devserver {

namespace {

// Statuses for which startActiveMissions() creates a run. "done", which the last step sets, is not
// among them, so finished missions stay at rest.
const QStringList kActive{"queued", "claimed", "provisioned", "running", "needs_input", "harvested"};

QJsonObject todo(const QString &content, const QString &activeForm, const QString &status)
{
    return {{"content", content}, {"activeForm", activeForm}, {"status", status}};
}

// The plan with the first `done` steps completed and the next one under way.
QJsonArray plan(int done)
{
    static const QList<QPair<QString, QString>> steps{
        {"Rassembler les sources", "Rassemble les sources"},
        {"Valider le cadrage avec vous", "Valide le cadrage avec vous"},
        {"Rédiger le livrable", "Rédige le livrable"},
        {"Relire et publier", "Relit et publie"},
    };
    QJsonArray out;
    for (int i = 0; i < steps.size(); ++i) {
        // plan(1) gives one completed step, one in progress and two pending; plan(4) completes all
        // four and leaves none in progress.
        const QString status = i < done ? "completed" : i == done ? "in_progress" : "pending";
        out.append(todo(steps[i].first, steps[i].second, status));
    }
    return out;
}

// The description key is left out when empty rather than sent as an empty string.
QJsonObject option(const QString &value, const QString &label, const QString &description = {})
{
    QJsonObject o{{"value", value}, {"label", label}};
    if (!description.isEmpty())
        o.insert("description", description);
    return o;
}

// Puts the selected values first and the trimmed free text last: "pdf" selected with the text "
// court " gives "pdf, court". A reply with neither gives an empty string.
QString answerText(const QJsonObject &reply)
{
    QStringList parts;
    for (const QJsonValue &v : reply.value("selected").toArray())
        parts << v.toString();
    const QString text = reply.value("text").toString().trimmed();
    if (!text.isEmpty())
        parts << text;
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Waking a mission goes to start(), so it plays the script again from the first step; cancelling
// goes to stop(), which drops the run.
MissionSimulator::MissionSimulator(Workspace *workspace, SimClock clock, QObject *parent)
    : QObject(parent), m_workspace(workspace), m_clock(clock)
{
    buildScript();
    connect(workspace, &Workspace::missionResponded, this, &MissionSimulator::onResponded);
    connect(workspace, &Workspace::missionCancelled, this, &MissionSimulator::stop);
    connect(workspace, &Workspace::missionWoken, this, &MissionSimulator::start);
    connect(workspace, &Workspace::messagePosted, this, &MissionSimulator::onMessagePosted);
}

// Adds a person's message to the mission's events and, if the mission is running, acknowledges it
// half a step later. Agent, system and deleted messages are left out, and so are those visible to
// one person only, which must not show up in the shared stream.
void MissionSimulator::onMessagePosted(const QString &channelId, const QString &messageId)
{
    if (!m_clock.enabled())
        return;
    const Mission *mission = m_workspace->missionForChannel(channelId);
    const Message *message = m_workspace->message(channelId, messageId);
    if (!mission || !message || m_workspace->isAgent(message->senderId) || !message->deletedAt.isEmpty() ||
        message->messageType == QLatin1String("system") || !message->visibleTo().isEmpty())
        return;
    // Copied because the delayed acknowledgement runs after this call has returned and needs the
    // id by value.
    const QString missionId = mission->id;
    try {
        m_workspace->appendMissionEvent(missionId, {{"type", "message"},
                                                    {"role", "user"},
                                                    {"by", m_workspace->actorName(message->senderId)},
                                                    {"message", message->content}});
    } catch (const std::exception &e) {
        qCInfo(lcMissions) << "message not added to the mission stream:" << e.what();
        return;
    }
    if (!isRunning(missionId))
        return;
    m_clock.after(kStepMs / 2, this, [this, missionId] {
        // Asked again at firing time, since the run may have paused or ended during the delay.
        if (!isRunning(missionId))
            return;
        try {
            m_workspace->appendMissionEvent(
                missionId, {{"type", "message"},
                            {"role", "assistant"},
                            {"message", "Bien noté, j'en tiens compte pour la suite de la mission."}});
        } catch (const std::exception &e) {
            qCInfo(lcMissions) << "acknowledgement dropped:" << e.what();
        }
    });
}

// value() yields a default Run for an unknown mission, so the answer is then empty and no entry is
// created.
QString MissionSimulator::waitingFor(const QString &missionId) const
{
    return m_runs.value(missionId).waitingFor;
}

void MissionSimulator::startActiveMissions()
{
    if (!m_clock.enabled())
        return;
    for (const auto &[id, channel] : m_workspace->channels()) {
        const Mission *mission = m_workspace->missionForChannel(id);
        if (!mission || !kActive.contains(mission->status))
            continue;
        // A seeded mission already waiting on a question keeps waiting for that answer.
        QString pending;
        // Replays the events to find the question still open: a newer interaction replaces the
        // pending one, and a resolution clears it only when the ids match. Asked a, resolved a,
        // asked b leaves b pending.
        for (const QJsonValue &v : mission->events) {
            const QJsonObject e = v.toObject();
            if (e.value("type") == "interaction")
                pending = e.value("interaction").toObject().value("id").toString();
            else if (e.value("type") == "interaction_resolved" && e.value("id").toString() == pending)
                pending.clear();
        }
        start(mission->id);
        if (!pending.isEmpty()) {
            // Puts the run in the state ask() would have left it in, so the person's reply resumes
            // it through onResponded().
            Run &run = m_runs[mission->id];
            run.waitingFor = pending;
            run.step = kFirstWorkStep; // already past its opening statuses
            ++run.generation;          // the first step scheduled by start() must not fire
        }
    }
}

// Replaces any run the mission already has, with no answers and at the first step. The generation
// lets advance() tell this run's steps from those scheduled for the one replaced.
void MissionSimulator::start(const QString &missionId)
{
    if (!m_clock.enabled() || !m_workspace->mission(missionId))
        return;
    Run run;
    run.generation = m_nextGeneration++;
    m_runs.insert(missionId, run);
    schedule(missionId, run.generation, kStepMs / 2);
}

// Timers already set are not cancelled; they fire, find no run in advance() and do nothing.
void MissionSimulator::stop(const QString &missionId)
{
    m_runs.remove(missionId);
}

void MissionSimulator::schedule(const QString &missionId, quint64 generation, int delayMs)
{
    m_clock.after(delayMs, this, [this, missionId, generation] { advance(missionId, generation); });
}

// Runs one step and decides what follows: true schedules the next after kStepMs, false leaves the
// run parked or ends it. Past the last step the run is removed.
void MissionSimulator::advance(const QString &missionId, quint64 generation)
{
    auto it = m_runs.find(missionId);
    // A cancelled, restarted or waiting run ignores the steps it had scheduled.
    if (it == m_runs.end() || it->generation != generation || !it->waitingFor.isEmpty())
        return;
    if (it->step >= int(m_script.size())) {
        m_runs.erase(it);
        return;
    }
    bool goOn = false;
    try {
        // The step counter moves on before the step runs, so a run parked by ask() resumes at the
        // following step instead of asking again.
        goOn = m_script[size_t(it->step++)](*it, missionId);
    } catch (const std::exception &e) {
        qCInfo(lcMissions) << "mission step failed, run stopped:" << e.what();
        m_runs.remove(missionId);
        return;
    }
    if (goOn) {
        schedule(missionId, generation, kStepMs);
        return;
    }
    // Stopped by its step: either waiting for an answer, or at rest for good.
    const auto after = m_runs.constFind(missionId);
    // A parked run must stay in m_runs, or the reply would find nothing to resume. The generation
    // test spares a run started during the step.
    if (after != m_runs.constEnd() && after->generation == generation && after->waitingFor.isEmpty())
        m_runs.remove(missionId);
}

// Gives the question a short id such as "int-" plus eight hex digits, publishes it and parks the
// run under that id. Returns false so that a step can return the call directly and advance()
// schedules nothing.
bool MissionSimulator::ask(Run &run, const QString &missionId, QJsonObject interaction)
{
    const QString id = QStringLiteral("int-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    interaction.insert("id", id);
    interaction.insert("status", "pending");
    m_workspace->setMissionStatus(missionId, QStringLiteral("needs_input"));
    m_workspace->appendMissionEvent(missionId, {{"type", "interaction"}, {"interaction", interaction}});
    // Set last: if a workspace call above throws, the run is not marked as waiting and advance()
    // removes it.
    run.waitingFor = id;
    return false;
}

// Only the reply to the question being waited for moves the run on; an unknown mission or another
// interaction id is ignored. The answer is kept for the closing steps.
void MissionSimulator::onResponded(const QString &missionId, const QString &interactionId,
                                   const QJsonObject &reply)
{
    auto it = m_runs.find(missionId);
    if (it == m_runs.end() || it->waitingFor != interactionId)
        return;
    // Must be emptied before the next step is due, because advance() refuses a run that is still
    // waiting.
    it->waitingFor.clear();
    it->answers << answerText(reply);
    const quint64 generation = it->generation;
    try {
        // Takes back the "needs_input" status that ask() had set.
        m_workspace->setMissionStatus(missionId, QStringLiteral("running"));
    } catch (const std::exception &e) {
        qCInfo(lcMissions) << "mission gone while resuming:" << e.what();
        m_runs.erase(it);
        return;
    }
    schedule(missionId, generation, kStepMs / 2);
}

// The order of this list is the order of the mission. A step returns true to go on, or false to
// pause or finish. kFirstWorkStep is a position in this list, so check it when adding or moving
// steps near the start.
void MissionSimulator::buildScript()
{
    // A local copy of the pointer, so that [=] lambdas can use the workspace without capturing
    // this; only the steps that call ask() need this as well.
    Workspace *ws = m_workspace;
    // Returns true, as the status helper does, so that a step can publish and continue in a single
    // return statement.
    const auto event = [ws](const QString &missionId, const QJsonObject &e) {
        ws->appendMissionEvent(missionId, e);
        return true;
    };
    const auto status = [ws](const QString &missionId, const QString &s) {
        ws->setMissionStatus(missionId, s);
        return true;
    };
    m_script = {
        [=](Run &, const QString &m) { return status(m, "claimed"); },
        [=](Run &, const QString &m) { return status(m, "provisioned"); },
        [=](Run &, const QString &m) { return status(m, "running"); },
        [=](Run &, const QString &m) {
            return event(
                m, {{"type", "thinking"},
                    {"message", "Je relis la demande et je repère les sources utiles avant de commencer."}});
        },
        [=](Run &, const QString &m) {
            return event(m, {{"type", "todos"}, {"todos", plan(0)}});
        },
        [=](Run &, const QString &m) {
            // The tool input travels as a string, so the object is serialised to compact JSON
            // first; a later step sends plain text in the same field.
            const QJsonObject input{{"query", "bail commercial clause de révision"}, {"limit", 5}};
            return event(m,
                         {{"type", "tool"},
                          {"title", "Recherche documentaire"},
                          {"name", "search_documents"},
                          {"input", QString::fromUtf8(QJsonDocument(input).toJson(QJsonDocument::Compact))}});
        },
        [=](Run &, const QString &m) {
            return event(
                m, {{"type", "tool_result"}, {"summary", "5 documents trouvés dans l'espace Juridique."}});
        },
        [=](Run &, const QString &m) {
            return event(m,
                         {{"type", "subagent"},
                          {"subagent_type", "analyste"},
                          {"description", "Analyse des clauses"},
                          {"prompt", "Compare les clauses de révision des cinq baux et relève les écarts."}});
        },
        [=](Run &, const QString &m) {
            return event(m,
                         {{"type", "message"},
                          {"role", "assistant"},
                          {"message", "J'ai rassemblé **cinq sources**. Avant d'aller plus loin, je voudrais "
                                      "valider le cadrage avec vous."}});
        },
        [=, this](Run &run, const QString &m) {
            // The run parks here; the steps after it are played only once the person has replied.
            return ask(run, m,
                       {{"kind", "confirm"}, {"prompt", "Puis-je m'appuyer sur ces cinq documents ?"}});
        },
        [=](Run &, const QString &m) {
            return event(m, {{"type", "todos"}, {"todos", plan(1)}});
        },
        [=, this](Run &run, const QString &m) {
            return ask(
                run, m,
                {{"kind", "choice"},
                 {"prompt", "Quel format souhaitez-vous pour le livrable ?"},
                 {"multi", false},
                 {"options",
                  QJsonArray{option("markdown", "Markdown", "Texte structuré, facile à relire"),
                             option("pdf", "PDF", "Prêt à imprimer"), option("slides", "Diaporama")}}});
        },
        [=, this](Run &run, const QString &m) {
            // Unlike the format question, this one allows several choices, which answerText()
            // joins into one answer, as in "synthese, risques".
            return ask(
                run, m,
                {{"kind", "choice"},
                 {"prompt", "Quelles sections faut-il inclure ?"},
                 {"multi", true},
                 {"options", QJsonArray{option("synthese", "Synthèse"), option("risques", "Risques"),
                                        option("calendrier", "Calendrier"), option("annexes", "Annexes")}}});
        },
        [=, this](Run &run, const QString &m) {
            return ask(run, m,
                       {{"kind", "question"}, {"prompt", "Quel ton dois-je adopter pour la synthèse ?"}});
        },
        [=, this](Run &run, const QString &m) {
            return ask(run, m, {{"kind", "link"}, {"prompt", "Avez-vous un lien vers un modèle à suivre ?"}});
        },
        [=](Run &, const QString &m) {
            return event(m, {{"type", "todos"}, {"todos", plan(2)}});
        },
        [=](Run &, const QString &m) {
            // Not JSON on purpose: some tools take plain text.
            return event(m, {{"type", "tool"}, {"title", "Rédaction du livrable"}, {"input", "synthese.md"}});
        },
        [=](Run &, const QString &m) {
            // A scripted failure: the next step shows the retry, and the one after it writes the
            // document.
            return event(
                m, {{"type", "tool_result"}, {"is_error", true}, {"summary", "Quota d'écriture dépassé."}});
        },
        [=](Run &, const QString &m) {
            return event(m, {{"type", "tool"},
                             {"title", "Rédaction du livrable"},
                             {"input", "{\"file\":\"synthese.md\",\"retry\":true}"}});
        },
        [=](Run &run, const QString &m) {
            const Mission *mission = ws->mission(m);
            // Lists the answers in the order they were given, so "oui" then "pdf" reads "oui ;
            // pdf".
            const QString body = QStringLiteral("# Synthèse de la mission\n\nRéponses reçues : %1.\n")
                                     .arg(run.answers.join(QStringLiteral(" ; ")));
            // The snippet must exist before addDeliverable(), which takes its id. If the mission
            // can no longer be found, the author id passed is empty.
            const Document &doc = ws->createSnippet(mission ? mission->agentId : QString(),
                                                    QStringLiteral("synthese.md"), body);
            ws->addDeliverable(m, doc.id);
            // The size reported is that of the UTF-8 text, where an accented letter takes two
            // bytes.
            return event(m, {{"type", "tool_result"},
                             {"summary",
                              "synthese.md écrit (" + QString::number(body.toUtf8().size()) + " octets)."}});
        },
        [=](Run &, const QString &m) {
            // Goes from 2 straight to 4, so the last two plan steps turn completed together.
            return event(m, {{"type", "todos"}, {"todos", plan(4)}});
        },
        [=](Run &run, const QString &m) {
            return event(
                m, {{"type", "result"},
                    {"message", QStringLiteral("## Mission terminée\n\n- sources : **5**\n- vos choix : %1\n"
                                               "\nLe livrable *synthese.md* est disponible.")
                                    .arg(run.answers.join(QStringLiteral(" ; ")))}});
        },
        [=](Run &, const QString &m) { return status(m, "harvested"); },
        [=](Run &, const QString &m) {
            // The helper's true is dropped on purpose: returning false with no question pending
            // makes advance() remove the run.
            status(m, "done");
            return false; // dormant until woken
        },
    };
}

} // namespace devserver
