/*
 * Converts tickets and their subtasks to and from JSON through one field table per record, shared
 * by both directions, so a member missing from its table is neither read nor written under its own
 * key.
 */
#include "client/state/records/Ticket.h"

#include "client/state/records/RecordCodec.h"

namespace calvex {

using namespace records;

namespace {

const auto &subtaskSpecs()
{
    // Built on the first call and returned by reference, so later conversions reuse the same
    // array.
    static const std::array specs{
        field<&Subtask::id>("id"),
        field<&Subtask::title>("title"),
        field<&Subtask::status, Intern>("status"),
    };
    return specs;
}

const auto &ticketSpecs()
{
    static const std::array specs{
        field<&Ticket::id>("id"),
        field<&Ticket::title>("title"),
        field<&Ticket::status, Intern>("status"),
        field<&Ticket::assigneeType, Intern>("assigneeType"),
        field<&Ticket::subtasks>("subtasks"),
    };
    return specs;
}

} // namespace

Subtask Subtask::fromJson(const QJsonObject &json)
{
    return parseRecord(json, subtaskSpecs());
}

QJsonObject Subtask::toJson() const
{
    return writeRecord(*this, subtaskSpecs(), extra);
}

Ticket Ticket::fromJson(const QJsonObject &json)
{
    return parseRecord(json, ticketSpecs());
}

QJsonObject Ticket::toJson() const
{
    return writeRecord(*this, ticketSpecs(), extra);
}

} // namespace calvex
