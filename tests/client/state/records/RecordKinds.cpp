/*
 * Turns record types into entries that can be called by name with plain JSON. Each entry wraps a
 * type's static fromJson and its toJson in a lambda from QJsonObject to QJsonObject, and gets a
 * second lambda when the type also has merge. The list is built once, on first use, and recordKind
 * searches it in order for an exact, case-sensitive name.
 */
#include "RecordKinds.h"

#include "client/state/records/Records.h"

#include <stdexcept>

using namespace calvex;

namespace {

template <class R>
RecordKind kind(const char *name)
{
    RecordKind k{QString::fromLatin1(name), [](const QJsonObject &o) { return R::fromJson(o).toJson(); }, {}};
    // Decided at compile time for each R: if r.merge(p) would not compile, the branch is dropped
    // and mergeThenWrite stays an empty std::function. Calling that throws std::bad_function_call,
    // so test it first or pick a kind that has merge.
    if constexpr (requires(R r, QJsonObject p) { r.merge(p); }) {
        k.mergeThenWrite = [](const QJsonObject &o, const QJsonObject &patch) {
            R r = R::fromJson(o);
            r.merge(patch);
            return r.toJson();
        };
    }
    return k;
}

} // namespace

const std::vector<RecordKind> &recordKinds()
{
    // The vector is not changed once built, so references into it, including those recordKind
    // returns, stay valid for later calls.
    static const std::vector<RecordKind> kinds{
        kind<Channel>("Channel"),
        kind<MissionInfo>("MissionInfo"),
        kind<ChannelRef>("ChannelRef"),
        kind<Message>("Message"),
        kind<MessageSearchHit>("MessageSearchHit"),
        kind<MessageBlock>("MessageBlock"),
        kind<Reaction>("Reaction"),
        kind<Attachment>("Attachment"),
        kind<ChannelMember>("ChannelMember"),
        kind<Actor>("Actor"),
        kind<AgentProfile>("AgentProfile"),
        kind<UserProfile>("UserProfile"),
        kind<CustomStatus>("CustomStatus"),
        kind<MissionEvent>("MissionEvent"),
        kind<MissionInteraction>("MissionInteraction"),
        kind<InteractionOption>("InteractionOption"),
        kind<PlanStep>("PlanStep"),
        kind<Deliverable>("Deliverable"),
        kind<MissionStreamReply>("MissionStreamReply"),
        kind<MissionWakeReply>("MissionWakeReply"),
        kind<DeliverablesReply>("DeliverablesReply"),
        kind<Project>("Project"),
        kind<ProjectProgress>("ProjectProgress"),
        kind<Ticket>("Ticket"),
        kind<Subtask>("Subtask"),
        kind<ActiveProjectReply>("ActiveProjectReply"),
        kind<ProjectsReply>("ProjectsReply"),
        kind<ActivityItem>("ActivityItem"),
        kind<DocumentRef>("DocumentRef"),
        kind<BrowseEntry>("BrowseEntry"),
        kind<DocumentBrowseReply>("DocumentBrowseReply"),
        kind<ChannelSnapshot>("ChannelSnapshot"),
        kind<MessagePage>("MessagePage"),
        kind<EventPage>("EventPage"),
        kind<UnreadCountsReply>("UnreadCountsReply"),
        kind<UserSettings>("UserSettings"),
        kind<Snippet>("Snippet"),
        kind<InstanceConfig>("InstanceConfig"),
        kind<UploadReply>("UploadReply"),
    };
    return kinds;
}

const RecordKind &recordKind(const QString &name)
{
    for (const RecordKind &k : recordKinds()) {
        if (k.name == name)
            return k;
    }
    // A misspelt kind in a test table ends here instead of silently testing another record.
    throw std::invalid_argument(name.toStdString());
}
