/*
 * Reads and writes a two-part status, leaving empty parts out.
 */
#include "client/state/records/CustomStatus.h"

#include "client/state/records/RecordCodec.h"

namespace calvex {

using namespace records;

CustomStatus CustomStatus::fromJson(const QJsonObject &json)
{
    // Fills the members in declaration order; both are QString, so reordering them in the struct
    // would swap the values silently.
    return {readValue<QString>(json, QLatin1String("emoji")),
            readValue<QString>(json, QLatin1String("text"))};
}

QJsonObject CustomStatus::toJson() const
{
    QJsonObject o;
    if (!emoji.isEmpty())
        o.insert(QLatin1String("emoji"), emoji);
    if (!text.isEmpty())
        o.insert(QLatin1String("text"), text);
    return o;
}

} // namespace calvex
