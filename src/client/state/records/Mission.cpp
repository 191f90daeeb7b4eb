/*
 * Maps mission payloads to records in two ways. Fixed shapes such as steps, interactions,
 * deliverables and replies have one table of keys each, used for both parsing and writing, with
 * unmodelled keys carried in extra so that they survive a round trip. Events keep their JSON
 * whole, and their readers look a key up on each call. The two ways meet where an event holds an
 * interaction or a plan, which its reader parses into records, and where a stream reply holds a
 * list of events.
 */
#include "client/state/records/Mission.h"

#include "client/state/records/Attachment.h"
#include "client/state/records/RecordCodec.h"

#include <QJsonArray>

namespace calvex {

using namespace records;

namespace {

QLatin1String k(const char *key)
{
    return QLatin1String(key);
}

// The table must be static, because the codec sorts pointers to its entries once and keeps them
// for later calls. That sorted copy is picked by record type and table size, so a record should
// have just one table. The order of the entries is free, as JSON objects sort their keys.
const auto &stepSpecs()
{
    static const std::array specs{
        field<&PlanStep::content>("content"),
        field<&PlanStep::activeForm>("activeForm"),
        field<&PlanStep::status, Intern>("status"),
    };
    return specs;
}

const auto &optionSpecs()
{
    static const std::array specs{
        field<&InteractionOption::value>("value"),
        field<&InteractionOption::label>("label"),
        field<&InteractionOption::description>("description"),
    };
    return specs;
}

const auto &interactionSpecs()
{
    static const std::array specs{
        field<&MissionInteraction::id>("id"),         field<&MissionInteraction::kind, Intern>("kind"),
        field<&MissionInteraction::prompt>("prompt"), field<&MissionInteraction::options>("options"),
        field<&MissionInteraction::multi>("multi"),   field<&MissionInteraction::status, Intern>("status"),
    };
    return specs;
}

// path and byte_size are optional: when absent they stay unset and are not written back, while the
// other keys are written even when empty. A missing size thus stays distinct from 0.
const auto &deliverableSpecs()
{
    static const std::array specs{
        field<&Deliverable::id>("id"),
        field<&Deliverable::name>("name"),
        field<&Deliverable::path>("path"),
        field<&Deliverable::content_type, Intern>("content_type"),
        field<&Deliverable::byte_size>("byte_size"),
    };
    return specs;
}

const auto &streamSpecs()
{
    static const std::array specs{
        field<&MissionStreamReply::events>("events"),
        field<&MissionStreamReply::status>("status"),
        field<&MissionStreamReply::ws_url>("ws_url"),
        field<&MissionStreamReply::signed_stream_name>("signed_stream_name"),
    };
    return specs;
}

const auto &wakeSpecs()
{
    static const std::array specs{
        field<&MissionWakeReply::woken>("woken"),
        field<&MissionWakeReply::status>("status"),
    };
    return specs;
}

const auto &deliverablesSpecs()
{
    static const std::array specs{
        field<&DeliverablesReply::files>("files"),
        field<&DeliverablesReply::site_url>("site_url"),
    };
    return specs;
}

} // namespace

PlanStep PlanStep::fromJson(const QJsonObject &json)
{
    return parseRecord(json, stepSpecs());
}

QJsonObject PlanStep::toJson() const
{
    return writeRecord(*this, stepSpecs(), extra);
}

bool PlanStep::isCompleted() const
{
    return status == QLatin1String("completed");
}

bool PlanStep::isInProgress() const
{
    return status == QLatin1String("in_progress");
}

InteractionOption InteractionOption::fromJson(const QJsonObject &json)
{
    return parseRecord(json, optionSpecs());
}

QJsonObject InteractionOption::toJson() const
{
    return writeRecord(*this, optionSpecs(), extra);
}

MissionInteraction MissionInteraction::fromJson(const QJsonObject &json)
{
    return parseRecord(json, interactionSpecs());
}

QJsonObject MissionInteraction::toJson() const
{
    return writeRecord(*this, interactionSpecs(), extra);
}

// A missing, null, mistyped or empty status counts as pending. The stored status is left as it
// was, so toJson() does not gain a key that was not received.
QString MissionInteraction::effectiveStatus() const
{
    return status && !status->isEmpty() ? *status : QStringLiteral("pending");
}

bool MissionInteraction::isPending() const
{
    return effectiveStatus() == QLatin1String("pending");
}

InteractionReply InteractionReply::confirm(bool yes)
{
    InteractionReply r;
    r.selected = QStringList{yes ? QStringLiteral("yes") : QStringLiteral("no")};
    r.text = yes ? QStringLiteral("oui") : QStringLiteral("non");
    return r;
}

QJsonObject InteractionReply::toJson() const
{
    QJsonObject o;
    // An unset member leaves its key out, while a list that is set but empty is written as [].
    if (selected)
        o.insert(k("selected"), QJsonArray::fromStringList(*selected));
    if (text)
        o.insert(k("text"), *text);
    return o;
}

MissionEvent MissionEvent::fromJson(const QJsonObject &json)
{
    return {json};
}

QString MissionEvent::type() const
{
    return readValue<QString>(json, k("type"));
}

// Any other type, null included, is turned into Undefined. hasSeq() tests for just that; a default
// QJsonValue would be Null and pass as a sequence.
QJsonValue MissionEvent::seq() const
{
    const QJsonValue v = json.value(k("seq"));
    return v.isDouble() || v.isString() ? v : QJsonValue(QJsonValue::Undefined);
}

bool MissionEvent::hasSeq() const
{
    return !seq().isUndefined();
}

// Seventeen significant digits keep different doubles apart. The number 7 and the texts "7" and
// "7.0" give the key "7", while "a7" is no number and stays as it is. Without a seq the key is
// empty, so ask hasSeq() first, or unnumbered events would look alike.
QString MissionEvent::seqKey() const
{
    const QJsonValue v = seq();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isString()) {
        // "7" and 7 name the same event.
        bool ok = false;
        const double d = v.toString().toDouble(&ok);
        return ok ? QString::number(d, 'g', 17) : v.toString();
    }
    return {};
}

std::optional<QString> MissionEvent::status() const
{
    return readOptional<QString>(json, k("status"));
}

std::optional<QString> MissionEvent::text() const
{
    // An empty message still wins over text; only a missing, null or mistyped one gives way.
    return readEither<QString>(json, k("message"), k("text"));
}

std::optional<QString> MissionEvent::summary() const
{
    return readOptional<QString>(json, k("summary"));
}

QString MissionEvent::toolLabel() const
{
    for (const char *key : {"title", "name"}) {
        // Unlike in text(), an empty value is passed over: {"title": "", "name": "grep"} gives
        // grep.
        if (auto v = readOptional<QString>(json, k(key)); v && !v->isEmpty())
            return *v;
    }
    return QStringLiteral("Outil");
}

std::optional<QString> MissionEvent::input() const
{
    return readOptional<QString>(json, k("input"));
}

bool MissionEvent::isError() const
{
    return readValue<bool>(json, k("is_error"));
}

std::optional<QString> MissionEvent::subagentType() const
{
    return readOptional<QString>(json, k("subagent_type"));
}

std::optional<QString> MissionEvent::description() const
{
    return readOptional<QString>(json, k("description"));
}

std::optional<QString> MissionEvent::prompt() const
{
    return readOptional<QString>(json, k("prompt"));
}

bool MissionEvent::isFromUser() const
{
    return readValue<QString>(json, k("role")) == QLatin1String("user") ||
           readValue<QString>(json, k("by")) == QLatin1String("user");
}

std::optional<MissionInteraction> MissionEvent::interaction() const
{
    return readOptional<MissionInteraction>(json, k("interaction"));
}

std::optional<QString> MissionEvent::id() const
{
    return readOptional<QString>(json, k("id"));
}

std::optional<std::vector<PlanStep>> MissionEvent::todos() const
{
    return readOptional<std::vector<PlanStep>>(json, k("todos"));
}

Deliverable Deliverable::fromJson(const QJsonObject &json)
{
    return parseRecord(json, deliverableSpecs());
}

QJsonObject Deliverable::toJson() const
{
    return writeRecord(*this, deliverableSpecs(), extra);
}

// Of the record, only the id goes into the address; name and path play no part.
QString Deliverable::documentUrl(const QString &serverUrl) const
{
    return documentFileUrl(serverUrl, id);
}

MissionStreamReply MissionStreamReply::fromJson(const QJsonObject &json)
{
    return parseRecord(json, streamSpecs());
}

QJsonObject MissionStreamReply::toJson() const
{
    return writeRecord(*this, streamSpecs(), extra);
}

MissionWakeReply MissionWakeReply::fromJson(const QJsonObject &json)
{
    return parseRecord(json, wakeSpecs());
}

QJsonObject MissionWakeReply::toJson() const
{
    return writeRecord(*this, wakeSpecs(), extra);
}

DeliverablesReply DeliverablesReply::fromJson(const QJsonObject &json)
{
    return parseRecord(json, deliverablesSpecs());
}

QJsonObject DeliverablesReply::toJson() const
{
    return writeRecord(*this, deliverablesSpecs(), extra);
}

} // namespace calvex
