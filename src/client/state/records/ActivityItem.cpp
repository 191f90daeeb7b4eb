/*
 * Converts activity entries to and from JSON and supplies fallback text for display. One table of
 * member and key pairs serves both parseRecord and writeRecord, so reading and writing use the
 * same keys.
 */
#include "client/state/records/ActivityItem.h"

#include "client/state/records/RecordCodec.h"

namespace calvex {

using namespace records;

namespace {

const auto &activityItemSpecs()
{
    // Built once, on first use, and shared by later calls; a new member needs its own row here to
    // take part in both directions.
    static const std::array specs{
        field<&ActivityItem::id>("id"),
        field<&ActivityItem::kind, Intern>("kind"),
        field<&ActivityItem::actorName, Intern>("actorName"),
        field<&ActivityItem::channelId, Intern>("channelId"),
        field<&ActivityItem::channelName, Intern>("channelName"),
        field<&ActivityItem::preview>("preview"),
        field<&ActivityItem::emoji, Intern>("emoji"),
        field<&ActivityItem::createdAt>("createdAt"),
    };
    return specs;
}

} // namespace

ActivityItem ActivityItem::fromJson(const QJsonObject &json)
{
    return parseRecord(json, activityItemSpecs());
}

QJsonObject ActivityItem::toJson() const
{
    return writeRecord(*this, activityItemSpecs(), extra);
}

bool ActivityItem::isMention() const
{
    return kind == QLatin1String("mention");
}

QString ActivityItem::displayActorName() const
{
    // An absent name and an empty one are treated alike.
    return actorName && !actorName->isEmpty() ? *actorName : QStringLiteral("?");
}

QString ActivityItem::displayEmoji() const
{
    return emoji && !emoji->isEmpty() ? *emoji : QStringLiteral("👍");
}

} // namespace calvex
