// Settings, projects, missions and the activity feed of the Workspace.

#include "model/Workspace.h"

#include "EventHub.h"
#include "model/WireJson.h"

#include <QRegularExpression>

namespace devserver {

namespace {

// A project in one of these states no longer counts as active in activeProject, and entering one
// makes setProjectStatus stamp completedAt.
const QStringList &finishedProjectStatuses()
{
    static const QStringList list{QStringLiteral("completed"), QStringLiteral("failed"),
                                  QStringLiteral("archived"), QStringLiteral("done"),
                                  QStringLiteral("cancelled")};
    return list;
}

// cancelMission refuses these states. They aren't all final: wakeMission can put a "done" mission
// back in the queue.
const QStringList &terminalMissionStatuses()
{
    static const QStringList list{QStringLiteral("done"), QStringLiteral("failed"),
                                  QStringLiteral("cancelled")};
    return list;
}

// Both parts need two digits on a 24-hour clock: "09:05" and "23:59" match, "9:05" and "24:00"
// don't.
bool isClockTime(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    return re.match(text).hasMatch();
}

} // namespace

void Workspace::updateSettings(const QString &userId, const QJsonObject &fields)
{
    User *u = user(userId);
    if (!u)
        throw ApiFailure::notFound(QStringLiteral("Utilisateur"));
    static const QStringList booleans{QStringLiteral("emailDigestEnabled"),
                                      QStringLiteral("showMessagePreview"), QStringLiteral("dndEnabled"),
                                      QStringLiteral("mentionsBypassDnd")};
    // Changes gather in a copy that replaces the settings after the loop. If the third of three
    // keys is invalid, the throw leaves the first two unapplied as well.
    QJsonObject next = u->settings;
    if (fields.isEmpty())
        throw ApiFailure::invalid(QStringLiteral("Aucun réglage à modifier"));
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString &key = it.key();
        const QJsonValue v = it.value();
        if (booleans.contains(key)) {
            if (!v.isBool())
                throw ApiFailure::invalid(QStringLiteral("%1 doit être un booléen").arg(key));
        } else if (key == QLatin1String("emailDigestInterval")) {
            const int minutes = v.toInt(-1);
            // toInt falls back to -1 for anything that isn't a whole number, so 15.5 fails the
            // comparison and the string "30" fails isDouble.
            if (!v.isDouble() || v.toDouble() != minutes ||
                (minutes != 15 && minutes != 30 && minutes != 60 && minutes != 240))
                throw ApiFailure::invalid(QStringLiteral("email_digest_interval vaut 15, 30, 60 ou 240"));
        } else if (key == QLatin1String("dndStart") || key == QLatin1String("dndEnd")) {
            // Each time is checked alone, with no comparison of start and end, so a span over
            // midnight such as 22:00 to 07:00 is accepted.
            if (!v.isString() || !isClockTime(v.toString()))
                throw ApiFailure::invalid(QStringLiteral("%1 s'écrit HH:MM").arg(key));
        } else {
            throw ApiFailure::invalid(QStringLiteral("Réglage inconnu : %1").arg(key));
        }
        next.insert(key, v);
    }
    u->settings = next;
}

// --- projects ---

const Project *Workspace::activeProject(const QString &channelId) const
{
    const Project *found = nullptr;
    // There is no early exit, so with several unfinished projects in the channel the last one in
    // m_projects wins. A project in pending_approval counts too. The result points into
    // m_projects, or is null when nothing matches.
    for (const Project &p : m_projects)
        if (p.channelId == channelId && !finishedProjectStatuses().contains(p.status))
            found = &p;
    return found;
}

void Workspace::publishActivity(const Project &p)
{
    // Progress is taken from the wire form of the project, so the activity event carries the same
    // figure as the project's own JSON.
    const QJsonObject project = wire::project(p);
    QJsonObject activity{{QStringLiteral("projectId"), p.id},
                         {QStringLiteral("projectLabel"), p.label},
                         {QStringLiteral("projectStatus"), p.status},
                         {QStringLiteral("progress"), project.value(QStringLiteral("progress"))},
                         {QStringLiteral("tickets"), wire::tickets(p)}};
    publishChannel(p.channelId, QJsonObject{{QStringLiteral("type"), QStringLiteral("activity_update")},
                                            {QStringLiteral("channelId"), p.channelId},
                                            {QStringLiteral("activity"), activity}});
}

void Workspace::decideProject(const QString &userId, const QString &channelId, const QString &projectId,
                              const QString &decision)
{
    // The result is unused: the call stands here as the write-access check, ahead of any project
    // lookup.
    writableChannel(channelId, userId);
    Project *p = mutableProject(projectId);
    // A project of another channel gets the same answer as a missing one, so access to one channel
    // gives no say over another's projects.
    if (!p || p->channelId != channelId)
        throw ApiFailure::notFound(QStringLiteral("Projet"));
    // Approving or rejecting leaves this state, so a second decision is refused. "modify" keeps
    // the project pending, and it can be decided again later.
    if (p->status != QLatin1String("pending_approval"))
        throw ApiFailure::invalid(QStringLiteral("Ce projet n'attend pas de décision"));
    if (decision == QLatin1String("approve")) {
        p->status = QStringLiteral("active");
    } else if (decision == QLatin1String("reject")) {
        p->status = QStringLiteral("archived");
        p->completedAt = nowText();
    } else if (decision != QLatin1String("modify")) {
        // An unknown decision throws before anything has been changed or published.
        throw ApiFailure::invalid(QStringLiteral("Décision inconnue"));
    }
    // Publishing works from a snapshot, so the payload doesn't depend on the stored project
    // staying put meanwhile.
    const Project copy = *p;
    publishActivity(copy);
    // The signal comes last, so directly connected slots find the new status in place. It is sent
    // for "modify" too, although the project itself is unchanged.
    emit projectDecided(channelId, projectId, decision);
}

// The status is stored as given, with no check against a list and no user access check; both are
// left to the caller.
void Workspace::setProjectStatus(const QString &projectId, const QString &status)
{
    Project *p = mutableProject(projectId);
    if (!p)
        throw ApiFailure::notFound(QStringLiteral("Projet"));
    p->status = status;
    // The first finish time is kept: going from "completed" to "archived" doesn't move
    // completedAt.
    if (finishedProjectStatuses().contains(status) && p->completedAt.isEmpty())
        p->completedAt = nowText();
    const Project copy = *p;
    publishActivity(copy);
}

void Workspace::setTicketStatus(const QString &projectId, const QString &ticketId, const QString &status)
{
    Project *p = mutableProject(projectId);
    if (!p)
        throw ApiFailure::notFound(QStringLiteral("Projet"));
    auto it =
        std::find_if(p->tickets.begin(), p->tickets.end(), [&](const Ticket &t) { return t.id == ticketId; });
    if (it == p->tickets.end())
        throw ApiFailure::notFound(QStringLiteral("Ticket"));
    // Just the ticket changes; the project's own status isn't derived from it. The activity event
    // resends the project's tickets.
    it->status = status;
    const Project copy = *p;
    publishActivity(copy);
}

// --- missions ---

void Workspace::requireMissionAccess(const QString &userId, const Mission &m) const
{
    // A mission has no access list of its own here: whoever may read its channel may act on it.
    readableChannel(m.channelId, userId);
}

// The status goes to three places: the mission, a mirror in the channel metadata for the members,
// and the mission's event log. The log entry is written even when the channel no longer exists.
void Workspace::setMissionStatus(const QString &missionId, const QString &status)
{
    Mission *m = mission(missionId);
    if (!m)
        throw ApiFailure::notFound(QStringLiteral("Mission"));
    m->status = status;
    Channel *c = channel(m->channelId);
    if (c) {
        // QJsonObject is a value, so the nested object is taken out, edited and inserted again.
        // Its other keys survive this.
        QJsonObject info = c->metadata.value(QStringLiteral("mission")).toObject();
        info.insert(QStringLiteral("synapse_status"), status);
        // An empty URL doesn't erase a site_url already in the metadata.
        if (!m->siteUrl.isEmpty())
            info.insert(QStringLiteral("site_url"), m->siteUrl);
        c->metadata.insert(QStringLiteral("mission"), info);
        const QJsonObject event{
            {QStringLiteral("type"), QStringLiteral("channel_updated")},
            {QStringLiteral("channelId"), c->id},
            {QStringLiteral("channel"), QJsonObject{{QStringLiteral("metadata"), c->metadata}}}};
        for (const Member &member : c->members)
            publishUser(member.actorId, event);
    }
    appendMissionEvent(missionId, QJsonObject{{QStringLiteral("type"), QStringLiteral("status")},
                                              {QStringLiteral("status"), status}});
}

// Mission events go through here to get their number, and the returned copy includes the seq and
// time that were filled in.
QJsonObject Workspace::appendMissionEvent(const QString &missionId, QJsonObject event)
{
    Mission *m = mission(missionId);
    if (!m)
        throw ApiFailure::notFound(QStringLiteral("Mission"));
    // The number overrides any seq from the caller. With nextSeq at 5, this event gets 5 and the
    // next one 6.
    event.insert(QStringLiteral("seq"), m->nextSeq++);
    // A time supplied by the caller is kept.
    if (!event.contains(QStringLiteral("at")))
        event.insert(QStringLiteral("at"), nowText());
    // The event enters the log before it is streamed, so it is recorded even without a hub.
    m->events.append(event);
    if (m_hub)
        m_hub->publishToStream(m->streamName(), event);
    return event;
}

void Workspace::respondToMission(const QString &userId, const QString &missionId,
                                 const QString &interactionId, const QJsonObject &reply)
{
    Mission *m = mission(missionId);
    if (!m)
        throw ApiFailure::notFound(QStringLiteral("Mission"));
    requireMissionAccess(userId, *m);
    QJsonObject interaction;
    bool resolved = false;
    // The log is the sole record of whether a question is open: it is when an "interaction" event
    // has this id and no "interaction_resolved" event does. The whole log is scanned because the
    // two are separate entries.
    for (const QJsonValue &v : m->events) {
        const QJsonObject e = v.toObject();
        const QString type = e.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("interaction") &&
            e.value(QStringLiteral("interaction")).toObject().value(QStringLiteral("id")).toString() ==
                interactionId)
            interaction = e.value(QStringLiteral("interaction")).toObject();
        if (type == QLatin1String("interaction_resolved") &&
            e.value(QStringLiteral("id")).toString() == interactionId)
            resolved = true;
    }
    if (interaction.isEmpty())
        throw ApiFailure::notFound(QStringLiteral("Question"));
    if (resolved)
        throw ApiFailure::invalid(QStringLiteral("Cette question a déjà reçu une réponse"));
    const QJsonValue selected = reply.value(QStringLiteral("selected"));
    const QJsonValue text = reply.value(QStringLiteral("text"));
    // Leaving the key out is fine, but an explicit null is not undefined and is refused.
    if (!selected.isUndefined() && !selected.isArray())
        throw ApiFailure::invalid(QStringLiteral("selected doit être une liste"));
    if (!text.isUndefined() && !text.isString())
        throw ApiFailure::invalid(QStringLiteral("text doit être un texte"));
    const QJsonArray chosen = selected.toArray();
    // One of the two is enough; text made of blanks alone doesn't count.
    if (chosen.isEmpty() && text.toString().trimmed().isEmpty())
        throw ApiFailure::invalid(QStringLiteral("Une réponse a besoin de selected ou de text"));
    const QString kind = interaction.value(QStringLiteral("kind")).toString();
    QStringList allowed;
    if (kind == QLatin1String("confirm"))
        allowed = {QStringLiteral("yes"), QStringLiteral("no")};
    // Declared options are added to yes and no for a "confirm" question, and form the whole list
    // for other kinds.
    for (const QJsonValue &o : interaction.value(QStringLiteral("options")).toArray())
        allowed << o.toObject().value(QStringLiteral("value")).toString();
    // With no allowed values, any string is accepted as a choice.
    for (const QJsonValue &value : chosen)
        if (!value.isString() || (!allowed.isEmpty() && !allowed.contains(value.toString())))
            throw ApiFailure::invalid(QStringLiteral("Choix inconnu"));
    // A question without a "multi" flag takes one choice, since a missing value reads as false.
    if (chosen.size() > 1 && !interaction.value(QStringLiteral("multi")).toBool())
        throw ApiFailure::invalid(QStringLiteral("Un seul choix est permis"));
    // This entry is what closes the question: the scan above finds it on the next reply and
    // refuses it.
    appendMissionEvent(missionId,
                       QJsonObject{{QStringLiteral("type"), QStringLiteral("interaction_resolved")},
                                   {QStringLiteral("id"), interactionId},
                                   {QStringLiteral("reply"), reply},
                                   {QStringLiteral("by"), actorName(userId)}});
    emit missionResponded(missionId, interactionId, reply);
}

void Workspace::cancelMission(const QString &userId, const QString &missionId)
{
    Mission *m = mission(missionId);
    if (!m)
        throw ApiFailure::notFound(QStringLiteral("Mission"));
    requireMissionAccess(userId, *m);
    if (terminalMissionStatuses().contains(m->status))
        throw ApiFailure::invalid(QStringLiteral("Cette mission est déjà terminée"));
    // The status is stored and published before the signal, so a directly connected slot already
    // sees the mission as cancelled.
    setMissionStatus(missionId, QStringLiteral("cancelled"));
    emit missionCancelled(missionId);
}

// False means the mission isn't in a state that can wake; a missing mission throws instead.
bool Workspace::wakeMission(const QString &userId, const QString &missionId)
{
    Mission *m = mission(missionId);
    if (!m)
        throw ApiFailure::notFound(QStringLiteral("Mission"));
    requireMissionAccess(userId, *m);
    // Only a mission at rest wakes: a running one is already awake, a failed or cancelled one is over.
    if (m->status != QLatin1String("done") && m->status != QLatin1String("harvested"))
        return false;
    setMissionStatus(missionId, QStringLiteral("queued"));
    emit missionWoken(missionId);
    return true;
}

void Workspace::addDeliverable(const QString &missionId, const QString &documentId)
{
    Mission *m = mission(missionId);
    if (!m)
        throw ApiFailure::notFound(QStringLiteral("Mission"));
    if (!document(documentId))
        throw ApiFailure::notFound(QStringLiteral("Document"));
    // Adding the same document twice leaves one entry.
    if (!m->deliverableIds.contains(documentId))
        m->deliverableIds << documentId;
}

void Workspace::addActivity(ActivityItem item)
{
    m_activity.push_back(std::move(item));
    // The feed is capped by dropping from the front: the 2001st item pushes out the one added
    // earliest.
    if (m_activity.size() > 2000)
        m_activity.erase(m_activity.begin());
}

} // namespace devserver
