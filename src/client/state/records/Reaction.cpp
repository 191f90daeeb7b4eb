/*
 * Reads a reaction from a JSON object or straight from text, and writes it back, all through one
 * key table.
 */
#include "client/state/records/Reaction.h"

#include "client/state/records/RecordCodec.h"

namespace calvex {

using namespace records;

namespace {

const auto &specs()
{
    // Each id in actorIds is interned on its own, so reactions with the same actors can share the
    // texts.
    static const std::array specs{
        field<&Reaction::emoji, Intern>("emoji"),
        field<&Reaction::count>("count"),
        field<&Reaction::actorIds, Intern>("actorIds"),
    };
    return specs;
}

} // namespace

Reaction Reaction::fromJson(const QJsonObject &json)
{
    return parseRecord(json, specs());
}

bool Reaction::readJsonText(Reaction &into, JsonTextReader &reader)
{
    return readRecordText(into, reader, specs(), into.extra);
}

QJsonObject Reaction::toJson() const
{
    return writeRecord(*this, specs(), extra);
}

} // namespace calvex
