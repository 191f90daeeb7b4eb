#pragma once

// Records of a mission: its stream events, the questions it asks, its plan and deliverables, and
// the replies of the mission resources. Mission payloads arrive with the server's own keys (mostly
// snake_case), and events are a variant, so an event keeps its object verbatim behind typed readers.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <vector>

#include <optional>

namespace calvex {

// One step of a mission's plan.
struct PlanStep
{
    QString content;
    QString activeForm;
    QString status; // "completed", "in_progress", anything else pending
    QJsonObject extra;

    static PlanStep fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool isCompleted() const;
    bool isInProgress() const;
};

struct InteractionOption
{
    QString value;
    QString label;
    std::optional<QString> description;
    QJsonObject extra;

    static InteractionOption fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

// A question a mission asks its user.
struct MissionInteraction
{
    QString id;
    QString kind; // "confirm", "choice", "question", "link"
    QString prompt;
    std::vector<InteractionOption> options;
    bool multi = false;
    std::optional<QString> status; // absent means "pending"
    QJsonObject extra;

    static MissionInteraction fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString effectiveStatus() const;
    bool isPending() const;
};

// The answer to an interaction; sent as the request body itself.
struct InteractionReply
{
    std::optional<QStringList> selected;
    std::optional<QString> text;

    // The confirm kind: ["yes"] with "oui", or ["no"] with "non".
    static InteractionReply confirm(bool yes);
    QJsonObject toJson() const;
};

// One event of a mission stream.
struct MissionEvent
{
    // The event as received.
    QJsonObject json;

    static MissionEvent fromJson(const QJsonObject &json);
    QJsonObject toJson() const { return json; }

    QString type() const;
    // Sequence number, a number or a text; undefined when absent (never de-duplicated).
    QJsonValue seq() const;
    bool hasSeq() const;
    // A key that identifies the sequence across its two forms (7 and "7" are the same event).
    QString seqKey() const;
    std::optional<QString> status() const;
    // `message`, else `text`.
    std::optional<QString> text() const;
    std::optional<QString> summary() const;
    // `title`, else `name`, else "Outil".
    QString toolLabel() const;
    std::optional<QString> input() const;
    bool isError() const;
    std::optional<QString> subagentType() const;
    std::optional<QString> description() const;
    std::optional<QString> prompt() const;
    // Written by a person: `role` "user" (or `by` "user").
    bool isFromUser() const;
    std::optional<MissionInteraction> interaction() const;
    // "interaction_resolved": the id of the resolved interaction.
    std::optional<QString> id() const;
    // "todos": the whole current plan; nothing when the event carries no list.
    std::optional<std::vector<PlanStep>> todos() const;
};

// A file produced by a mission (snake_case keys on the wire).
struct Deliverable
{
    QString id;
    QString name;
    std::optional<QString> path;
    QString content_type;
    std::optional<qint64> byte_size;
    QJsonObject extra;

    static Deliverable fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString documentUrl(const QString &serverUrl) const;
};

// Reply of the mission stream resource.
struct MissionStreamReply
{
    std::vector<MissionEvent> events;
    std::optional<QString> status;
    std::optional<QString> ws_url;
    std::optional<QString> signed_stream_name;
    QJsonObject extra;

    static MissionStreamReply fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

// Reply of the mission wake resource.
struct MissionWakeReply
{
    bool woken = false;
    std::optional<QString> status;
    QJsonObject extra;

    static MissionWakeReply fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

// Reply of the mission deliverables resource.
struct DeliverablesReply
{
    std::vector<Deliverable> files;
    std::optional<QString> site_url;
    QJsonObject extra;

    static DeliverablesReply fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

} // namespace calvex
