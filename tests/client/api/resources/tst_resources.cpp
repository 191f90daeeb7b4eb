/*
 * Calls the API resource groups and a few free functions against a local HTTP server with a canned
 * answer, and checks both the request sent and what was decoded from the reply. The calls sit in
 * one table; operations runs a row, then compares method, target, token and body with what the
 * server recorded, and a short text summary with the expected one. init builds a new server and
 * client before each test row, and the server answers with whatever m_response holds when the
 * request arrives, so a test sets it before calling. failuresReachTheCaller uses the same setup
 * for an error status and for a client destroyed early.
 */
#include "support/TestHttpServer.h"

#include "client/api/ApiClient.h"
#include "client/api/ApiError.h"
#include "client/api/resources/ApiResources.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>

using namespace calvex;

namespace {

// What a call is expected to put on the wire, what the server answers, and a summary of what the
// call made of the answer.
struct Row
{
    // Becomes the Qt Test tag of the row, so it should be unique: it is what a failure prints and
    // what selects a single row on the command line.
    const char *name;
    // Makes the call and turns its result into text. It gets both the resource groups and the bare
    // client, because some operations are free functions that take the client.
    std::function<QCoro::Task<QString>(ApiResources &, ApiClient *)> run;
    QByteArray method;
    // Path and query exactly as sent, still percent-encoded, so a row also pins down the escaping
    // and the order of the parameters.
    QByteArray target;
    QByteArray body;  // exact bytes; "~x" means the body contains x
    QByteArray reply; // empty: 204 with no body
    // Empty for calls without a result, and also for rows that expect nothing usable to be decoded
    // from the reply.
    QString summary;
};

// Works for any element type with a string id. Ids are joined without blanks, so {m1, m2} gives
// "m1,m2" and a summary can use a blank between its parts. An empty list gives an empty string.
template <class T>
QString ids(const std::vector<T> &list)
{
    QStringList out;
    for (const T &item : list)
        out.append(item.id);
    return out.join(QLatin1Char(','));
}

QStringList twoIds()
{
    return {QStringLiteral("u1"), QStringLiteral("u2")};
}

QStringList oneId()
{
    return {QStringLiteral("a1")};
}

using R = ApiResources;
using C = ApiClient;

// Fits a call without a result to Row::run by adding an empty summary. The task is taken by value
// and moved, as it can't be copied; an exception from it passes through the co_await to whoever
// waits.
QCoro::Task<QString> done(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return QString();
}

// Start of the expected targets below, written out in full so that a wrong prefix from the client
// shows up as well.
const QByteArray p = "/calvex/api/v1";
// Built from p, so it has to stay below it: globals in one file are initialized in the order they
// are defined.
const QByteArray ch = p + "/channels/c1";

const std::vector<Row> &rows()
{
    // A function-local static is built on the first call, when p and ch are already initialized.
    // It then lives until the program ends, so operations can keep a reference to a row while its
    // coroutine runs.
    static const std::vector<Row> table{
        // channels: the channel itself
        {"list", [](R &r, C *) -> QCoro::Task<QString> { co_return ids(co_await r.channels.list()); }, "GET",
         p + "/channels", "", R"({"channels":[{"id":"c1","name":"a"},{"id":"c2"}]})", "c1,c2"},
        {"list, object where a list is due",
         [](R &r, C *) -> QCoro::Task<QString> { co_return ids(co_await r.channels.list()); }, "GET", p + "/channels",
         "", R"({"channels":{"id":"c1"}})", ""},
        {"list, mixed items", [](R &r, C *) -> QCoro::Task<QString> { co_return ids(co_await r.channels.list()); },
         "GET", p + "/channels", "", R"({"channels":[1,"x",{"id":"c3","membershipsCount":"many"},null]})", "c3"},
        {"show",
         [](R &r, C *) -> QCoro::Task<QString> {
             // The -1 stands for a missing eventsSeq, so it can't be mistaken for a real 0. For
             // this reply the parts are c1, then m1,m2, then 1 for hasMore and 5, giving "c1 m1,m2
             // 1 5".
             const ChannelSnapshot s = co_await r.channels.show("c1");
             co_return QStringLiteral("%1 %2 %3 %4")
                 .arg(s.channel.id, ids(s.messages))
                 .arg(s.hasMore)
                 .arg(s.eventsSeq.value_or(-1));
         },
         "GET", ch, "", R"({"channel":{"id":"c1"},"messages":[{"id":"m1"},{"id":"m2"}],"hasMore":true,"eventsSeq":5})",
         "c1 m1,m2 1 5"},
        {"show, empty reply",
         [](R &r, C *) -> QCoro::Task<QString> { co_return(co_await r.channels.show("c1")).channel.id; }, "GET", ch, "",
         "", ""},
        {"create, empty description and no members",
         [](R &r, C *) -> QCoro::Task<QString> {
             // An empty description and an empty member list must be left out, not sent as "" or
             // []. Bodies are compared byte for byte, so the expected text has its keys in
             // alphabetical order, whatever the order of the fields here.
             const NewChannel fields{"general", "", "public", {}};
             co_return(co_await r.channels.create(fields)).id;
         },
         "POST", p + "/channels", R"({"channel_type":"public","name":"general"})", R"({"id":"c9"})", "c9"},
        {"create, all fields",
         [](R &r, C *) -> QCoro::Task<QString> {
             const NewChannel fields{"n", "d", "private", twoIds()};
             co_return(co_await r.channels.create(fields)).id;
         },
         "POST", p + "/channels", R"({"channel_type":"private","description":"d","member_ids":["u1","u2"],"name":"n"})",
         R"({"id":"c9"})", "c9"},
        {"createProjectChannel",
         [](R &r, C *) -> QCoro::Task<QString> {
             // Goes to project_channels, not channels. The empty last field must leave no key in
             // the body.
             const NewProjectChannel fields{"p", "d", "a1", {}};
             co_return(co_await r.channels.createProjectChannel(fields)).id;
         },
         "POST", p + "/project_channels", R"({"agent_id":"a1","description":"d","name":"p"})", R"({"id":"c8"})", "c8"},
        {"update topic",
         [](R &r, C *) { return done(r.channels.update("c1", {std::nullopt, QStringLiteral("Roadmap"), std::nullopt})); },
         "PATCH", ch, R"({"topic":"Roadmap"})", "", ""},
        {"update clears description",
         [](R &r, C *) { return done(r.channels.update("c1", {std::nullopt, std::nullopt, QString("")})); }, "PATCH",
         ch, R"({"description":""})", "", ""},
        {"destroy", [](R &r, C *) { return done(r.channels.destroy("c1")); }, "DELETE", ch, "", "", ""},
        {"archive has no body", [](R &r, C *) { return done(r.channels.archive("c1")); }, "PATCH", ch + "/archive", "",
         "", ""},
        {"leave", [](R &r, C *) { return done(r.channels.leave("c1")); }, "DELETE", ch + "/leave", "", "", ""},
        // membership
        {"members",
         [](R &r, C *) -> QCoro::Task<QString> {
             // An empty list gives an empty summary, so a decoding error fails the comparison
             // instead of reading past the end. The final 1 in "u1:owner:1" is isAgent(), derived
             // from the type "Agents::Agent".
             const auto m = co_await r.channels.members("c1");
             co_return m.empty() ? QString() : m[0].id + u':' + m[0].role + u':' + QString::number(m[0].isAgent());
         },
         "GET", ch + "/members", "", R"({"members":[{"id":"u1","role":"owner","type":"Agents::Agent"}]})", "u1:owner:1"},
        {"members absent", [](R &r, C *) -> QCoro::Task<QString> { co_return ids(co_await r.channels.members("c1")); },
         "GET", ch + "/members", "", "{}", ""},
        {"addMember",
         [](R &r, C *) -> QCoro::Task<QString> {
             // The reply wraps the member in a "member" object, and the call must unwrap it;
             // otherwise id and name would be empty.
             const ChannelMember m = co_await r.channels.addMember("c1", "u2");
             co_return m.id + u' ' + m.name;
         },
         "POST", ch + "/add_member", R"({"member_id":"u2"})", R"({"member":{"id":"u2","name":"Bo"}})", "u2 Bo"},
        {"removeMember", [](R &r, C *) { return done(r.channels.removeMember("c1", "u2")); }, "DELETE",
         ch + "/remove_member?member_id=u2", "", "", ""},
        {"removeMember, an id cannot add query fields",
         [](R &r, C *) { return done(r.channels.removeMember("c1", "u2&role=owner")); }, "DELETE",
         ch + "/remove_member?member_id=u2%26role%3Downer", "", "", ""},
        {"channel id cannot leave its path segment",
         [](R &r, C *) { return done(r.channels.leave("../directs?x=1#")); }, "DELETE",
         p + "/channels/..%2Fdirects%3Fx%3D1%23/leave", "", "", ""},
        {"updateMembership",
         [](R &r, C *) -> QCoro::Task<QString> {
             // The request spells the key notification_preference while the reply uses
             // notificationPreference; the row fails if either side takes the other's spelling.
             const MembershipChanges changes{QStringLiteral("muted")};
             co_return(co_await r.channels.updateMembership("c1", changes)).value_or("none");
         },
         "PATCH", ch + "/membership", R"({"notification_preference":"muted"})", R"({"notificationPreference":"muted"})",
         "muted"},
        {"toggleFavorite has no body",
         [](R &r, C *) -> QCoro::Task<QString> {
             // The result is optional, so the summary has three outcomes: "1", "0", and "none"
             // when the reply gave no usable value.
             const auto f = co_await r.channels.toggleFavorite("c1");
             co_return f ? QString::number(*f) : QStringLiteral("none");
         },
         "POST", ch + "/membership/favorite", "", R"({"isFavorite":true})", "1"},
        {"toggleFavorite, wrong type",
         [](R &r, C *) -> QCoro::Task<QString> {
             // The string "yes" must not be read as true, nor quietly as false: a value of the
             // wrong type counts as absent.
             const auto f = co_await r.channels.toggleFavorite("c1");
             co_return f ? QString::number(*f) : QStringLiteral("none");
         },
         "POST", ch + "/membership/favorite", "", R"({"isFavorite":"yes"})", "none"},
        {"markRead", [](R &r, C *) { return done(r.channels.markRead("c1", "m1")); }, "POST", ch + "/mark_read",
         R"({"message_id":"m1"})", "", ""},
        // messages
        {"messages without options, no question mark",
         [](R &r, C *) -> QCoro::Task<QString> {
             // With no options the target must end at /messages, without a bare question mark.
             const MessagePage page = co_await r.channels.messages("c1");
             co_return ids(page.messages) + u' ' + QString::number(page.hasMore);
         },
         "GET", ch + "/messages", "", R"({"messages":[{"id":"m1"}],"hasMore":false})", "m1 0"},
        {"messages before and limit",
         [](R &r, C *) -> QCoro::Task<QString> {
             // The unset third field is the parent id, and no parent_id may appear in the query.
             const MessageQuery query{QStringLiteral("m5"), 50, std::nullopt};
             co_return ids((co_await r.channels.messages("c1", query)).messages);
         },
         "GET", ch + "/messages?before=m5&limit=50", "", R"({"messages":[]})", ""},
        {"messages, all three in order",
         [](R &r, C *) { return done([](R &r) -> QCoro::Task<> {
             // The inner coroutine keeps query in its own frame until the call has finished. It
             // takes r as a parameter instead of capturing it, because the lambda object is gone
             // once the outer lambda returns, while the coroutine may still be running.
             const MessageQuery query{QStringLiteral("m5"), 20, QStringLiteral("p1")};
             co_await r.channels.messages("c1", query);
         }(r)); },
         "GET", ch + "/messages?before=m5&limit=20&parent_id=p1", "", "{}", ""},
        {"messages, thread only",
         [](R &r, C *) { return done([](R &r) -> QCoro::Task<> {
             // With before and limit unset, parent_id comes first and must follow the question
             // mark directly.
             const MessageQuery query{std::nullopt, std::nullopt, QStringLiteral("p1")};
             co_await r.channels.messages("c1", query);
         }(r)); },
         "GET", ch + "/messages?parent_id=p1", "", "{}", ""},
        {"sendMessage",
         [](R &r, C *) -> QCoro::Task<QString> {
             // The fields are content, parent id, attachment ids and client id. The reply repeats
             // the client id as clientId, and the summary "m7 k1" shows that it was decoded.
             const OutgoingMessage message{"hi", QStringLiteral("p1"), oneId(), QStringLiteral("k1")};
             const Message m = co_await r.channels.sendMessage("c1", message);
             co_return m.id + u' ' + m.clientId.value_or("");
         },
         "POST", ch + "/messages", R"({"attachment_ids":["a1"],"client_id":"k1","content":"hi","parent_id":"p1"})",
         R"({"id":"m7","clientId":"k1"})", "m7 k1"},
        {"sendMessage, absent fields left out",
         [](R &r, C *) -> QCoro::Task<QString> {
             // Absent values must not go out as null or as an empty list: the body is just
             // {"content":"hi"}.
             const OutgoingMessage message{"hi", {}, {}, {}};
             co_return(co_await r.channels.sendMessage("c1", message)).id;
         },
         "POST", ch + "/messages", R"({"content":"hi"})", R"({"id":"m8"})", "m8"},
        {"updateMessage", [](R &r, C *) { return done(r.channels.updateMessage("c1", "m1", "edited")); }, "PATCH",
         ch + "/messages/m1", R"({"content":"edited"})", "", ""},
        {"deleteMessage", [](R &r, C *) { return done(r.channels.deleteMessage("c1", "m1")); }, "DELETE",
         ch + "/messages/m1", "", "", ""},
        {"addReaction", [](R &r, C *) { return done(r.channels.addReaction("c1", "m1", "👍")); }, "POST",
         ch + "/messages/m1/reactions", R"({"emoji":"👍"})", "", ""},
        {"removeReaction encodes the emoji", [](R &r, C *) { return done(r.channels.removeReaction("c1", "m1", "👍")); },
         "DELETE", ch + "/messages/m1/reactions/%F0%9F%91%8D", "", "", ""},
        {"pinMessage has no body", [](R &r, C *) { return done(r.channels.pinMessage("c1", "m1")); }, "POST",
         ch + "/messages/m1/pin", "", "", ""},
        {"unpinMessage", [](R &r, C *) { return done(r.channels.unpinMessage("c1", "m1")); }, "DELETE",
         ch + "/messages/m1/pin", "", "", ""},
        {"messageInteraction without values",
         [](R &r, C *) { return done(r.channels.messageInteraction("c1", "m1", "b1", "add")); }, "POST",
         ch + "/messages/m1/interactions", R"({"action_id":"add","block_id":"b1"})", "", ""},
        {"messageInteraction with values",
         [](R &r, C *) {
             // The values travel as a nested object under "values"; the row before shows that the
             // key is missing altogether when no values are given.
             return done(r.channels.messageInteraction("c1", "m1", "f1", "submit", QJsonObject{{"n", "v"}}));
         },
         "POST", ch + "/messages/m1/interactions", R"({"action_id":"submit","block_id":"f1","values":{"n":"v"}})", "",
         ""},
        {"pins", [](R &r, C *) -> QCoro::Task<QString> { co_return ids(co_await r.channels.pins("c1")); }, "GET",
         ch + "/pins", "", R"({"pins":[{"id":"m1"},{"id":"m2"}]})", "m1,m2"},
        {"pins absent", [](R &r, C *) -> QCoro::Task<QString> { co_return ids(co_await r.channels.pins("c1")); }, "GET",
         ch + "/pins", "", "{}", ""},
        {"attachments",
         [](R &r, C *) -> QCoro::Task<QString> {
             const auto a = co_await r.channels.attachments("c1");
             co_return a.empty() ? QString() : a[0].id + u' ' + a[0].sharedBy.value_or("");
         },
         "GET", ch + "/attachments", "", R"({"attachments":[{"id":"a1","url":"/x","sharedBy":"Ana"}]})", "a1 Ana"},
        {"events",
         [](R &r, C *) -> QCoro::Task<QString> {
             // 41 is sent as since_seq. The reply leaves hasMore out, which must read as false:
             // one event, 0, and 1 for resetRequired make "1 0 1".
             const EventPage e = co_await r.channels.events("c1", 41);
             co_return QStringLiteral("%1 %2 %3").arg(e.events.size()).arg(e.hasMore).arg(e.resetRequired);
         },
         "GET", ch + "/events?since_seq=41", "", R"({"events":[{"seq":42,"type":"x"}],"resetRequired":true})",
         "1 0 1"},
        {"unreadCounts",
         [](R &r, C *) -> QCoro::Task<QString> {
             // mentionCounts is optional and used here without a check, so the reply of this row
             // has to contain it.
             const UnreadCountsReply u = co_await r.channels.unreadCounts();
             co_return QStringLiteral("%1 %2").arg(u.unreadCounts.value("c1")).arg(u.mentionCounts->value("c1"));
         },
         "GET", p + "/unread_counts", "", R"({"unreadCounts":{"c1":2},"mentionCounts":{"c1":1}})", "2 1"},
        // search and suggestions
        {"searchActors encodes blanks and ampersands",
         [](R &r, C *) -> QCoro::Task<QString> { co_return ids(co_await r.channels.searchActors("a b&c")); }, "GET",
         p + "/actors/search?q=a%20b%26c", "", R"([{"id":"u1","displayName":"A","type":"User"}])", "u1"},
        {"searchActors, object where a list is due",
         [](R &r, C *) -> QCoro::Task<QString> { co_return ids(co_await r.channels.searchActors("a")); }, "GET",
         p + "/actors/search?q=a", "", R"({"id":"u1"})", ""},
        {"mentionableActors sends an empty q",
         [](R &r, C *) -> QCoro::Task<QString> { co_return ids(co_await r.channels.mentionableActors("c1", "")); },
         "GET", ch + "/mentionable_actors?q=", "", R"([{"id":"u1","name":"Ana","isMember":false}])", "u1"},
        {"mentionableChannels",
         [](R &r, C *) -> QCoro::Task<QString> { co_return ids(co_await r.channels.mentionableChannels("c1", "gé")); },
         "GET", ch + "/mentionable_channels?q=g%C3%A9", "", R"([{"id":"c2","name":"g","channelType":"public"}])",
         "c2"},
        {"mentionableChannels sends an empty q",
         [](R &r, C *) -> QCoro::Task<QString> { co_return ids(co_await r.channels.mentionableChannels("c1", "")); },
         "GET", ch + "/mentionable_channels?q=", "", "[]", ""},
        {"mentionableDocuments leaves an empty q out",
         [](R &r, C *) -> QCoro::Task<QString> { co_return ids(co_await r.channels.mentionableDocuments("c1", "")); },
         "GET", ch + "/mentionable_documents", "", R"([{"id":"d1","name":"Plan"}])", "d1"},
        {"mentionableDocuments with q",
         [](R &r, C *) -> QCoro::Task<QString> {
             // The blank must be sent as %20, not as a plus sign. An empty q is dropped for
             // documents, whereas the actor and channel lookups above send "q=".
             co_return ids(co_await r.channels.mentionableDocuments("c1", "road map"));
         },
         "GET", ch + "/mentionable_documents?q=road%20map", "", "[]", ""},
        {"searchDocuments",
         [](R &r, C *) -> QCoro::Task<QString> { co_return ids(co_await r.channels.searchDocuments("plan?")); }, "GET",
         p + "/documents/search?q=plan%3F", "", R"([{"id":"d1","name":"Plan","contentType":"text/plain"}])", "d1"},
        {"browseDocuments top level",
         [](R &r, C *) -> QCoro::Task<QString> {
             // The bars keep the three lists apart even when one is empty: one entry, one file and
             // no breadcrumb give "w1|d1|".
             const DocumentBrowseReply b = co_await r.channels.browseDocuments();
             co_return ids(b.entries) + u'|' + ids(b.files) + u'|' + ids(b.breadcrumb);
         },
         "GET", p + "/documents/browse", "",
         R"({"breadcrumb":[],"entries":[{"id":"w1","name":"W","kind":"workspace"}],"files":[{"id":"d1"}]})",
         "w1|d1|"},
        {"browseDocuments, folder wins",
         [](R &r, C *) { return done([](R &r) -> QCoro::Task<> {
             // Both ids are set, yet just folder_id may be sent.
             const BrowseLocation where{QStringLiteral("f1"), QStringLiteral("w1")};
             co_await r.channels.browseDocuments(where);
         }(r)); },
         "GET", p + "/documents/browse?folder_id=f1", "", "{}", ""},
        {"browseDocuments, workspace",
         [](R &r, C *) { return done([](R &r) -> QCoro::Task<> {
             // With no folder set, the workspace id goes out instead.
             const BrowseLocation where{std::nullopt, QStringLiteral("w1")};
             co_await r.channels.browseDocuments(where);
         }(r)); },
         "GET", p + "/documents/browse?workspace_id=w1", "", "{}", ""},
        {"searchMessages",
         [](R &r, C *) -> QCoro::Task<QString> {
             // The equals sign inside the search text must arrive as %3D, so it stays part of the
             // value of q.
             const auto hits = co_await r.channels.searchMessages("x=1");
             co_return hits.empty() ? QString() : hits[0].id + u' ' + hits[0].channelName.value_or("");
         },
         "GET", p + "/messages/search?q=x%3D1", "",
         R"([{"id":"m1","content":"c","senderName":"A","channelName":"gen","channelId":"c1"}])", "m1 gen"},
        {"uploadFile",
         [](R &r, C *) -> QCoro::Task<QString> {
             // A multipart body contains a boundary string, so this row uses the "~" form and
             // checks just the part header with the field name and file name.
             co_return(co_await r.channels.uploadFile(ChannelsResource::fileForm("a.txt", "hello", "text/plain"))).id;
         },
         "POST", p + "/uploads", "~name=\"file\"; filename=\"a.txt\"", R"({"id":"att1"})", "att1"},
        // projects
        {"activeProject",
         [](R &r, C *) -> QCoro::Task<QString> {
             // A null project must decode as absent, shown as "none", without losing the tickets
             // that come beside it.
             const ActiveProjectReply a = co_await r.channels.activeProject("c1");
             co_return(a.project ? a.project->id : QStringLiteral("none")) + u' ' + ids(a.tickets);
         },
         "GET", ch + "/active_project", "", R"({"project":null,"tickets":[{"id":"t1"}]})", "none t1"},
        {"projects",
         [](R &r, C *) -> QCoro::Task<QString> {
             // activeProject is used without a check, so the reply of this row must hold one.
             const ProjectsReply pr = co_await r.channels.projects("c1");
             co_return pr.activeProject->id + u' ' + ids(pr.completedProjects);
         },
         "GET", ch + "/projects", "", R"({"activeProject":{"id":"p1"},"activeTickets":[],"completedProjects":[{"id":"p0"}]})",
         "p1 p0"},
        {"approveProject", [](R &r, C *) { return done(r.channels.approveProject("c1", "p1")); }, "POST",
         ch + "/approve_project", R"({"project_id":"p1"})", "", ""},
        {"modifyProject", [](R &r, C *) { return done(r.channels.modifyProject("c1", "p1")); }, "POST",
         ch + "/modify_project", R"({"project_id":"p1"})", "", ""},
        {"rejectProject", [](R &r, C *) { return done(r.channels.rejectProject("c1", "p1")); }, "POST",
         ch + "/reject_project", R"({"project_id":"p1"})", "", ""},
        // missions
        {"stream",
         [](R &r, C *) -> QCoro::Task<QString> {
             // Keys in this reply are snake_case, as in signed_stream_name, unlike the camelCase
             // of the channel replies. The summary takes the number of events, the status and the
             // stream name: "1 running sig".
             const MissionStreamReply s = co_await r.missions.stream("x1");
             co_return QStringLiteral("%1 %2 %3").arg(s.events.size()).arg(s.status.value_or(""),
                                                                            s.signed_stream_name.value_or(""));
         },
         "GET", p + "/missions/x1/stream", "",
         R"({"events":[{"seq":1,"type":"status","status":"running"}],"status":"running","ws_url":"ws://h/cable","signed_stream_name":"sig"})",
         "1 running sig"},
        {"respondInteraction sends the reply itself",
         [](R &r, C *) { return done(r.missions.respondInteraction("x1", "i1", InteractionReply::confirm(true))); },
         "POST", p + "/missions/x1/interactions/i1/respond", R"({"selected":["yes"],"text":"oui"})", "", ""},
        {"cancel has no body", [](R &r, C *) { return done(r.missions.cancel("x1")); }, "POST",
         p + "/missions/x1/cancel", "", "", ""},
        {"wake has no body",
         [](R &r, C *) -> QCoro::Task<QString> {
             const MissionWakeReply w = co_await r.missions.wake("x1");
             co_return QString::number(w.woken) + u' ' + w.status.value_or("");
         },
         "POST", p + "/missions/x1/wake", "", R"({"woken":true,"status":"queued"})", "1 queued"},
        {"deliverables",
         [](R &r, C *) -> QCoro::Task<QString> {
             const DeliverablesReply d = co_await r.missions.deliverables("x1");
             co_return ids(d.files) + u' ' + d.site_url.value_or("") + u' ' +
                 QString::number(d.files.empty() ? -1 : d.files[0].byte_size.value_or(-1));
         },
         "GET", p + "/missions/x1/deliverables", "",
         R"({"files":[{"id":"f1","name":"r.md","content_type":"text/markdown","byte_size":10}],"site_url":"https://s"})",
         "f1 https://s 10"},
        // directs, agents, me, activity
        {"directs list", [](R &r, C *) -> QCoro::Task<QString> { co_return ids(co_await r.directs.list()); }, "GET",
         p + "/directs", "", R"({"channels":[{"id":"d1","channelType":"direct"}]})", "d1"},
        {"directs create",
         [](R &r, C *) -> QCoro::Task<QString> { co_return(co_await r.directs.create(twoIds())).id; }, "POST",
         p + "/directs", R"({"participant_ids":["u1","u2"]})", R"({"id":"d2"})", "d2"},
        {"agents list",
         [](R &r, C *) -> QCoro::Task<QString> {
             // The two empty objects under "tools" must still be counted, hence "a1 2"; -1 would
             // mean that no agent was decoded.
             const auto a = co_await r.agents.list();
             co_return ids(a) + u' ' + QString::number(a.empty() ? -1 : a[0].toolCount());
         },
         "GET", p + "/actors/agents", "", R"([{"id":"a1","displayName":"Bot","tools":[{},{}]}])", "a1 2"},
        {"profile",
         [](R &r, C *) -> QCoro::Task<QString> {
             const UserProfile u = co_await r.me.profile();
             co_return u.id + u' ' + CurrentUser::fromProfile(u).displayName;
         },
         "GET", p + "/me", "", R"({"id":"u1","email":"a@b.c"})", "u1 a@b.c"},
        {"me searchActors without agents",
         [](R &r, C *) -> QCoro::Task<QString> { const ActorSearchOptions options{false};
             co_return ids(co_await r.me.searchActors("a", options)); }, "GET",
         p + "/actors/search?q=a&include_agents=false", "", "[]", ""},
        {"me searchActors with agents",
         [](R &r, C *) -> QCoro::Task<QString> { const ActorSearchOptions options{true};
             // Including agents adds nothing to the query; just the false case in the row before
             // sends include_agents.
             co_return ids(co_await r.me.searchActors("a", options)); }, "GET",
         p + "/actors/search?q=a", "", "[]", ""},
        {"activity defaults to 30",
         [](R &r, C *) -> QCoro::Task<QString> { co_return ids(co_await r.activity.list()); }, "GET",
         p + "/activity?limit=30", "", R"({"items":[{"id":"i1","kind":"mention"}]})", "i1"},
        {"activity 50", [](R &r, C *) -> QCoro::Task<QString> { co_return ids(co_await r.activity.list(50)); }, "GET",
         p + "/activity?limit=50", "", R"({"items":[]})", ""},
        // plain client
        {"getSettings",
         [](R &, C *c) -> QCoro::Task<QString> { co_return(co_await getSettings(c)).effectiveDndStart(); }, "GET",
         p + "/settings", "", R"({"dndEnabled":true})", "22:00"},
        {"updateSettings sends only the change",
         [](R &, C *c) {
             // One field of the settings is set, and the body must hold that one alone, so an
             // update doesn't overwrite settings the caller never touched.
             UserSettings s;
             s.dndStart = QStringLiteral("23:00");
             return done(updateSettings(c, s));
         },
         "PATCH", p + "/settings", R"({"dnd_start":"23:00"})", "", ""},
        {"createSnippet leaves a blank name out",
         [](R &, C *c) -> QCoro::Task<QString> { co_return(co_await createSnippet(c, "   ", "text")).id; }, "POST",
         p + "/snippets", R"({"content":"text"})", R"({"id":"s1","contentType":"text/plain"})", "s1"},
        {"createSnippet trims the name",
         [](R &, C *c) -> QCoro::Task<QString> { co_return(co_await createSnippet(c, " notes ", "x")).id; }, "POST",
         p + "/snippets", R"({"content":"x","name":"notes"})", R"({"id":"s2"})", "s2"},
        {"searchPeople",
         [](R &, C *c) -> QCoro::Task<QString> { co_return ids(co_await searchPeople(c, "bo")); }, "GET",
         p + "/actors/search?q=bo&include_agents=false", "", R"([{"id":"u3","type":"User"}])", "u3"},
    };
    return table;
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void operations_data();
    void operations();
    void failuresReachTheCaller();

private:
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<ApiClient> m_client;
    // The answer to the next request. init doesn't reset it, so a test that makes a request has to
    // assign it first.
    HttpResponse m_response;
};

// Runs before each data row, so the server's request list starts empty and operations can demand
// exactly one request.
void TestResources::init()
{
    // The handler reads m_response when a request arrives, not now, which lets the test choose the
    // answer after this function has run.
    m_server = std::make_unique<TestHttpServer>([this](const HttpRequest &) { return m_response; });
    ApiClientOptions options;
    options.baseUrl = m_server->baseUrl();
    // The client gets its token from this coroutine; "tok" is what operations expects after
    // "Bearer".
    options.getToken = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("tok"); };
    m_client = std::make_unique<ApiClient>(options);
}

// Runs after each row, even a failed one. The client goes before the server it talks to; resetting
// it again after failuresReachTheCaller has already done so does nothing.
void TestResources::cleanup()
{
    m_client.reset();
    m_server.reset();
}

void TestResources::operations_data()
{
    // The column holds an index, not the Row itself, because a custom type would have to be
    // registered with Qt's meta-type system first.
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < rows().size(); ++i)
        QTest::newRow(rows()[i].name) << int(i);
}

void TestResources::operations()
{
    QFETCH(int, row);
    const Row &r = rows()[size_t(row)];
    // An empty reply becomes a 204 without a body. "show, empty reply" uses this to check that a
    // call which expects data then returns an empty channel instead of failing.
    m_response = r.reply.isEmpty() ? HttpResponse{204, {}, {}, {}} : HttpResponse::json(r.reply);
    ApiResources resources(m_client.get());

    // Runs an event loop until the coroutine has finished, so the request is complete before the
    // checks begin, and resources outlives the call that uses it.
    const QString summary = QCoro::waitFor(r.run(resources, m_client.get()));

    // A retry or a second call would fail here. QCOMPARE leaves the function on failure, so
    // first() below is never called on an empty list.
    QCOMPARE(m_server->requests().size(), 1);
    const HttpRequest &req = m_server->requests().first();
    QCOMPARE(req.method, r.method);
    QCOMPARE(req.target, r.target);
    QCOMPARE(req.header("authorization"), QByteArray("Bearer tok"));
    // For the upload row, mid(1) drops the "~" and the rest is searched for in the body. In the
    // other rows the whole body must match, and an empty expectation means that none may be sent.
    if (r.body.startsWith('~'))
        QVERIFY2(req.body.contains(r.body.mid(1)), req.body.constData());
    else
        QCOMPARE(req.body, r.body);
    QCOMPARE(summary, r.summary);
}

namespace {

// The text of what a call threw ("ApiError 500: body", "TransportError"), or "ok".
template <class T>
QCoro::Task<QString> outcome(QCoro::Task<T> task)
{
    // Turns the exception into text so that one QCOMPARE can check both its type and its content.
    // Exceptions of other types aren't caught here and go on to the caller.
    try {
        co_await std::move(task);
        co_return QStringLiteral("ok");
    } catch (const ApiError &e) {
        co_return QStringLiteral("ApiError %1: %2").arg(e.status()).arg(e.body());
    } catch (const TransportError &) {
        co_return QStringLiteral("TransportError");
    }
}

} // namespace

void TestResources::failuresReachTheCaller()
{
    // The body is HTML on purpose: the error has to carry it unchanged instead of failing while
    // trying to read it as JSON.
    m_response = HttpResponse{500, "<h1>down</h1>", "text/html", {}};
    // Created while the client still exists, and used again below after it is gone.
    ApiResources resources(m_client.get());
    const OutgoingMessage message{"hi", {}, {}, {}};
    QCOMPARE(QCoro::waitFor(outcome(resources.channels.sendMessage("c1", message))),
             QStringLiteral("ApiError 500: <h1>down</h1>"));

    // A group whose client has gone fails the call instead of touching freed memory.
    m_client.reset();
    // The server is still up and would answer 500, so an ApiError here would mean that a request
    // had gone out after all.
    QCOMPARE(QCoro::waitFor(outcome(resources.channels.list())), QStringLiteral("TransportError"));
}

// Provides a QCoreApplication without a GUI, which is enough for the event loop that the server,
// the client and waitFor need.
QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
