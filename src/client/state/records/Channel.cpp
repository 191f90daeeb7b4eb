/*
 * Maps channels, mission details and short channel references between JSON and their structs, and
 * answers questions about a channel's kind, role and notification setting. Parsing, writing and,
 * for channels and missions, patching share one key table per type, with extra passed along for
 * keys outside it. The query methods compute their answers from the current members on every call,
 * so they follow a merge at once.
 */
#include "client/state/records/Channel.h"

#include "client/state/records/RecordCodec.h"
#include "client/state/records/RecordEnums.h"

namespace calvex {

using namespace records;

namespace {

// The array's length is deduced from its rows, and so is the return type; the function must
// therefore stay defined above its callers.
const auto &missionSpecs()
{
    static const std::array specs{
        field<&MissionInfo::mission_id>("mission_id"),
        field<&MissionInfo::agent_name, Intern>("agent_name"),
        field<&MissionInfo::site_url>("site_url"),
        field<&MissionInfo::synapse_status, Intern>("synapse_status"),
    };
    return specs;
}

// The mission has no row of its own: it travels inside metadata, so a patch that carries metadata
// replaces the mission with it.
const auto &channelSpecs()
{
    static const std::array specs{
        field<&Channel::id>("id"),
        field<&Channel::name>("name"),
        field<&Channel::channelType, Intern>("channelType"),
        field<&Channel::description>("description"),
        field<&Channel::topic>("topic"),
        field<&Channel::createdAt>("createdAt"),
        field<&Channel::creatorName, Intern>("creatorName"),
        field<&Channel::membershipsCount>("membershipsCount"),
        field<&Channel::memberRole, Intern>("memberRole"),
        field<&Channel::isFavorite>("isFavorite"),
        field<&Channel::notificationPreference, Intern>("notificationPreference"),
        field<&Channel::otherMemberId, Intern>("otherMemberId"),
        field<&Channel::otherMemberType, Intern>("otherMemberType"),
        field<&Channel::lastMessageAt>("lastMessageAt"),
        field<&Channel::lastMessagePreview>("lastMessagePreview"),
        field<&Channel::lastMessageSenderName, Intern>("lastMessageSenderName"),
        field<&Channel::metadata>("metadata"),
    };
    return specs;
}

const auto &refSpecs()
{
    static const std::array specs{
        field<&ChannelRef::id>("id"),
        field<&ChannelRef::name>("name"),
        field<&ChannelRef::channelType, Intern>("channelType"),
    };
    return specs;
}

} // namespace

MissionInfo MissionInfo::fromJson(const QJsonObject &json)
{
    return parseRecord(json, missionSpecs());
}

QJsonObject MissionInfo::toJson() const
{
    return writeRecord(*this, missionSpecs(), extra);
}

void MissionInfo::merge(const QJsonObject &patch)
{
    mergeRecord(*this, patch, missionSpecs(), extra);
}

Channel Channel::fromJson(const QJsonObject &json)
{
    return parseRecord(json, channelSpecs());
}

QJsonObject Channel::toJson() const
{
    return writeRecord(*this, channelSpecs(), extra);
}

void Channel::merge(const QJsonObject &patch)
{
    mergeRecord(*this, patch, channelSpecs(), extra);
}

// An empty setting counts as unset and gives the default; any other text is returned as it stands,
// even one this client does not know.
QString Channel::effectiveNotificationPreference() const
{
    if (notificationPreference && !notificationPreference->isEmpty())
        return *notificationPreference;
    return NotificationPreference::AllMessages;
}

bool Channel::isMuted() const
{
    // An absent preference compares unequal to the constant, so an unset channel is not muted.
    return notificationPreference == NotificationPreference::Muted;
}

bool Channel::isDirect() const
{
    return channelType == ChannelType::Direct;
}

bool Channel::isAgentConversation() const
{
    // A direct channel without otherMemberType gives false; the test for a value must come before
    // the dereference.
    return isDirect() && otherMemberType && isAgentType(*otherMemberType);
}

bool Channel::canEdit() const
{
    // An unknown role denies editing: without memberRole the answer is false.
    return memberRole && isPrivilegedRole(*memberRole);
}

std::optional<MissionInfo> Channel::mission() const
{
    if (!metadata)
        return std::nullopt;
    const QJsonValue m = metadata->value(QLatin1String("mission"));
    // A missing key yields an undefined value, which fails this test just as null, text or an
    // array does.
    if (!m.isObject())
        return std::nullopt;
    // The caller gets a separate copy. Calling merge on it leaves this channel's metadata as it
    // was.
    return MissionInfo::fromJson(m.toObject());
}

ChannelRef ChannelRef::fromJson(const QJsonObject &json)
{
    return parseRecord(json, refSpecs());
}

QJsonObject ChannelRef::toJson() const
{
    return writeRecord(*this, refSpecs(), extra);
}

} // namespace calvex
