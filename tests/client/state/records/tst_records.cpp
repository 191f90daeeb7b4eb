/*
 * Checks how the records read, write and merge JSON, and the rules they derive from it. In the
 * table-driven tests a _data slot fills rows with inputs and expected values, and Qt Test runs the
 * slot of the same name once per row. JSON fixtures are parsed by obj, passed through a record,
 * and compared as the compact string made by text. The round trip and merge tables reach their
 * record by name through recordKind, while the other tests call the types directly. The last test
 * hands over to the seeded fuzzer.
 */
#include "RecordFuzz.h"
#include "RecordKinds.h"

#include "client/state/records/Records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace calvex;

namespace {

// Parses a fixture and aborts the whole run through qFatal if it is malformed or its top level is
// not an object. Without that stop a typo would give an empty object, and a test comparing two
// such objects would pass for the wrong reason.
QJsonObject obj(const char *json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qFatal("bad fixture: %s", json);
    return doc.object();
}

// QJsonObject keeps its keys sorted, so two objects with the same content give the same bytes
// whatever order the fixtures list their keys in. The order of array elements still counts.
// Comparing text also makes a failed QCOMPARE show the JSON itself.
QByteArray text(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The reference that merge() is measured against. Each patch value replaces the base value whole,
// so {"a":{"x":1}} patched with {"a":{"y":2}} gives {"a":{"y":2}}. A null in the patch is stored
// as null, not removed; dropping it is left to the record's own round trip. The base is taken by
// value, so the caller's object stays as it was.
QJsonObject shallowMerge(QJsonObject base, const QJsonObject &patch)
{
    for (auto it = patch.begin(); it != patch.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// The J delimiter is needed because the content holds (u2) followed by a quote, which would end a
// plain raw string. The round trip expects this document back unchanged, so a key added here has
// to be one the record writes out again with the same value. It also serves as the merge base,
// where parentId, pinned and metadata give the null patch something to clear.
const char *fullMessage =
    R"J({"id":"m1","channelId":"c1","senderId":"u1","senderName":"Ana","senderType":"User",
    "content":"hi @[Bo](u2)","messageType":"text","parentId":"p1","threadRepliesCount":2,
    "createdAt":"2026-01-02T03:04:05.678Z","editedAt":"2026-01-02T03:05:00.000Z","pinned":true,
    "reactions":[{"emoji":"👍","count":1,"actorIds":["u2"]}],
    "attachments":[{"id":"a1","name":"f.png","url":"/f.png","contentType":"image/png","size":12,"attachableId":"d1"}],
    "mentionedActorIds":["u2"],"mentionedDocumentIds":[],"blocks":[{"type":"divider"}],
    "metadata":{"visible_to":"u1"},"clientId":"k1"})J";

} // namespace

// Qt Test finds the tests through the private slots and links a table to its test by name alone:
// times_data feeds times. Renaming only one of a pair leaves the test without its rows, and its
// QFETCH calls then fail.
class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void mergeIsShallow_data();
    void mergeIsShallow();
    void mergeKeepsUnknownKeys();
    void channelRules_data();
    void channelRules();
    void messageRules_data();
    void messageRules();
    void blocks();
    void attachmentAddresses_data();
    void attachmentAddresses();
    void currentUser_data();
    void currentUser();
    void missionRecords();
    void statusSets();
    void settingsKeys_data();
    void settingsKeys();
    void times_data();
    void times();
    void fuzz();
};

void TestRecords::roundTrip_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("complete message is kept exactly")
        << "Message" << QByteArray(fullMessage) << QByteArray(fullMessage);
    // Here "nothing" is null and still comes back, because the record does not model that key. A
    // null under a modelled optional key is dropped, as the row on null optional fields shows.
    QTest::newRow("unknown keys are kept")
        << "Message"
        << QByteArray(R"({"id":"m","channelId":"c","senderId":"s","content":"x","messageType":"system",
                "threadRepliesCount":0,"createdAt":"t","reactions":[],"attachments":[],"mentionedActorIds":[],
                "mentionedDocumentIds":[],"senderAvatarUrl":"/a.png","future":{"deep":[1,null]},"nothing":null})")
        << QByteArray(R"({"id":"m","channelId":"c","senderId":"s","content":"x","messageType":"system",
                "threadRepliesCount":0,"createdAt":"t","reactions":[],"attachments":[],"mentionedActorIds":[],
                "mentionedDocumentIds":[],"senderAvatarUrl":"/a.png","future":{"deep":[1,null]},"nothing":null})");
    // Shows which keys are written even when the input lacks them: the plain strings, the reply
    // count and the four lists. Optional keys such as editedAt or pinned stay out until they have
    // a value.
    QTest::newRow("empty message takes the defaults")
        << "Message" << QByteArray("{}")
        << QByteArray(R"({"id":"","channelId":"","senderId":"","content":"","messageType":"text",
                "threadRepliesCount":0,"createdAt":"","reactions":[],"attachments":[],"mentionedActorIds":[],
                "mentionedDocumentIds":[]})");
    // Null has two outcomes: an optional field such as editedAt disappears from the output, while
    // a list such as reactions is written as an empty array.
    QTest::newRow("null optional fields are absent")
        << "Message"
        << QByteArray(
               R"({"id":"m","editedAt":null,"deletedAt":null,"parentId":null,"blocks":null,"pinned":null,
                "senderName":null,"metadata":null,"reactions":null})")
        << QByteArray(R"({"id":"m","channelId":"","senderId":"","content":"","messageType":"text",
                "threadRepliesCount":0,"createdAt":"","reactions":[],"attachments":[],"mentionedActorIds":[],
                "mentionedDocumentIds":[]})");
    // Nothing is converted between types: the string "5" does not become 5, and the count falls
    // back to 0. Lists are filtered element by element, so 1 and "a" leave the attachments but the
    // object stays, without its unusable size. In the same way, ["u1",2,null,"u2"] is read as
    // ["u1","u2"].
    QTest::newRow("wrong types take the defaults")
        << "Message"
        << QByteArray(
               R"({"id":7,"content":{"a":1},"threadRepliesCount":"5","pinned":"yes","reactions":{"x":1},
                "attachments":[1,"a",{"id":"a1","size":"big"}],"mentionedActorIds":["u1",2,null,"u2"],
                "editedAt":12,"blocks":"none","metadata":[1]})")
        << QByteArray(R"({"id":"","channelId":"","senderId":"","content":"","messageType":"text",
                "threadRepliesCount":0,"createdAt":"","reactions":[],
                "attachments":[{"id":"a1","url":"","attachableId":""}],"mentionedActorIds":["u1","u2"],
                "mentionedDocumentIds":[]})");
    // The fraction is cut off, not rounded: 2.9 becomes 2.
    QTest::newRow("fractional and huge counts are clamped integers")
        << "Reaction" << QByteArray(R"({"emoji":"🎉","count":2.9,"actorIds":[]})")
        << QByteArray(R"({"emoji":"🎉","count":2,"actorIds":[]})");
    // 1e300 does not fit an int, so it is held at the largest 32-bit value, 2147483647, instead of
    // wrapping or falling back to 0.
    QTest::newRow("huge count") << "Reaction" << QByteArray(R"({"emoji":"x","count":1e300})")
                                << QByteArray(R"({"emoji":"x","count":2147483647,"actorIds":[]})");
    QTest::newRow("channel with mission metadata")
        << "Channel"
        << QByteArray(R"({"id":"c","name":"n","channelType":"mission","createdAt":"t","membershipsCount":3,
                "metadata":{"mission":{"mission_id":"x","synapse_status":"running"},"other":1},"isFavorite":null})")
        << QByteArray(R"({"id":"c","name":"n","channelType":"mission","createdAt":"t","membershipsCount":3,
                "metadata":{"mission":{"mission_id":"x","synapse_status":"running"},"other":1}})");
    QTest::newRow("deliverable keeps its snake_case keys")
        << "Deliverable"
        << QByteArray(R"({"id":"d","name":"r.pdf","content_type":"application/pdf","byte_size":5})")
        << QByteArray(R"({"id":"d","name":"r.pdf","content_type":"application/pdf","byte_size":5})");
    // A bad entry is left out, not counted as 0: "b" is a string and "c" is null, so neither key
    // is in the result. 1.0 is a number like any other and is written as 1.
    QTest::newRow("unread counts skip entries of another type")
        << "UnreadCountsReply" << QByteArray(R"({"unreadCounts":{"a":2,"b":"3","c":null,"d":1.0}})")
        << QByteArray(R"({"unreadCounts":{"a":2,"d":1}})");
    // Nested records follow the same rules as top-level ones: the channel and the message are
    // filled up with their defaults, and the string "junk" is dropped from the list.
    QTest::newRow("snapshot parses its nested records")
        << "ChannelSnapshot"
        << QByteArray(
               R"({"channel":{"id":"c"},"messages":[{"id":"m"},"junk"],"hasMore":true,"eventsSeq":41})")
        << QByteArray(R"({"channel":{"id":"c","name":"","channelType":"","createdAt":"","membershipsCount":0},
                "messages":[{"id":"m","channelId":"","senderId":"","content":"","messageType":"text",
                "threadRepliesCount":0,"createdAt":"","reactions":[],"attachments":[],"mentionedActorIds":[],
                "mentionedDocumentIds":[]}],"hasMore":true,"eventsSeq":41})");
    // Events are not filled up with defaults, unlike the messages in a snapshot, and only the
    // non-object 4 is removed. The number 1 does not count as true, so hasMore is written as
    // false.
    QTest::newRow("event page keeps events verbatim")
        << "EventPage" << QByteArray(R"({"events":[{"type":"x","seq":3,"any":[1]},4],"hasMore":1})")
        << QByteArray(R"({"events":[{"type":"x","seq":3,"any":[1]}],"hasMore":false,"resetRequired":false})");
    // A progress of the wrong type becomes a zeroed object, not a missing key, so both projects
    // carry done and total.
    QTest::newRow("projects reply") << "ProjectsReply"
                                    << QByteArray(
                                           R"({"activeProject":{"id":"p","progress":{"done":1,"total":4}},
                "completedProjects":[{"id":"q","label":"L","status":"completed","progress":"x"}]})")
                                    << QByteArray(R"({"activeProject":{"id":"p","label":"","status":"",
                "progress":{"done":1,"total":4}},"completedProjects":[{"id":"q","label":"L","status":"completed",
                "progress":{"done":0,"total":0}}]})");
    QTest::newRow("custom status drops empty parts")
        << "CustomStatus" << QByteArray(R"({"emoji":"","text":"x"})") << QByteArray(R"({"text":"x"})");
}

// The expected text also goes through obj, which removes the line breaks and indentation of the
// literals before the comparison. A kind that is not in the list makes recordKind throw.
void TestRecords::roundTrip()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const QJsonObject out = recordKind(kind).roundTrip(obj(input.constData()));
    QCOMPARE(text(out), text(obj(expected.constData())));
}

// Rows hold only a base and a patch, since the expected result is computed by the test. The kind
// has to be one with merge(), or calling its empty mergeThenWrite throws.
void TestRecords::mergeIsShallow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QByteArray>("patch");

    QTest::newRow("edit") << "Message" << QByteArray(fullMessage)
                          << QByteArray(R"({"content":"new","editedAt":"2026-01-03T00:00:00Z"})");
    // The reference keeps the three keys as null and the round trip then drops them, so merge()
    // has to clear the fields, not skip the nulls.
    QTest::newRow("null clears") << "Message" << QByteArray(fullMessage)
                                 << QByteArray(R"({"parentId":null,"pinned":null,"metadata":null})");
    QTest::newRow("lists are replaced, not merged")
        << "Message" << QByteArray(fullMessage)
        << QByteArray(R"({"reactions":[],"attachments":[{"id":"z"}]})");
    // A wrong type in a patch is not ignored: threadRepliesCount goes from 2 to the default 0,
    // just as it would if the merged document were read from scratch.
    QTest::newRow("wrong type in patch")
        << "Message" << QByteArray(fullMessage) << QByteArray(R"({"threadRepliesCount":"9","pinned":1})");
    QTest::newRow("channel preview") << "Channel" << QByteArray(R"({"id":"c","name":"a","keep":true})")
                                     << QByteArray(R"({"lastMessagePreview":"p","name":"b","more":[]})");
    QTest::newRow("channel metadata replaced whole")
        << "Channel" << QByteArray(R"({"id":"c","metadata":{"mission":{"mission_id":"m"}}})")
        << QByteArray(R"({"metadata":{"x":1}})");
    QTest::newRow("settings") << "UserSettings" << QByteArray(R"({"dndEnabled":true,"dndStart":"21:00"})")
                              << QByteArray(R"({"dndStart":null,"emailDigestInterval":60})");
}

// Merging into a live record has to give the same JSON as merging the raw documents first and
// parsing the result. Both sides end in toJson, so defaults, dropped nulls and wrong types are
// treated alike and only a real difference in merge() shows.
void TestRecords::mergeIsShallow()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, patch);
    const RecordKind &k = recordKind(kind);
    const QJsonObject b = obj(base.constData());
    const QJsonObject p = obj(patch.constData());
    QCOMPARE(text(k.mergeThenWrite(b, p)), text(k.roundTrip(shallowMerge(b, p))));
}

// Covers the three cases for keys the record does not model: senderAvatarUrl is not in the patch
// and survives, rank is overwritten from 3 to 4, and newKey is added. The modelled content has to
// change in its own field and stay out of extra, or one key would have two sources when written.
void TestRecords::mergeKeepsUnknownKeys()
{
    Message m = Message::fromJson(obj(R"({"id":"m","content":"a","senderAvatarUrl":"/x.png","rank":3})"));
    m.merge(obj(R"({"content":"b","rank":4,"newKey":"n"})"));
    QCOMPARE(m.content, QStringLiteral("b"));
    const QJsonObject out = m.toJson();
    QCOMPARE(out.value("senderAvatarUrl").toString(), QStringLiteral("/x.png"));
    QCOMPARE(out.value("rank").toInt(), 4);
    QCOMPARE(out.value("newKey").toString(), QStringLiteral("n"));
    // Unknown keys never shadow modelled ones.
    QVERIFY(!m.extra.contains("content"));
}

// An empty missionId column means that mission() is expected to hold no value.
void TestRecords::channelRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("preference");
    QTest::addColumn<bool>("favorite");
    QTest::addColumn<bool>("agentConversation");
    QTest::addColumn<bool>("canEdit");
    QTest::addColumn<QString>("missionId");

    QTest::newRow("bare") << QByteArray(R"({"id":"c"})") << "all_messages" << false << false << false << "";
    QTest::newRow("nulls") << QByteArray(R"({"notificationPreference":null,"isFavorite":null})")
                           << "all_messages" << false << false << false << "";
    QTest::newRow("muted favourite admin")
        << QByteArray(R"({"notificationPreference":"muted","isFavorite":true,"memberRole":"admin"})")
        << "muted" << true << false << true << "";
    QTest::newRow("owner") << QByteArray(R"({"memberRole":"owner"})") << "all_messages" << false << false
                           << true << "";
    QTest::newRow("member role") << QByteArray(R"({"memberRole":"member"})") << "all_messages" << false
                                 << false << false << "";
    QTest::newRow("direct with agent")
        << QByteArray(R"({"channelType":"direct","otherMemberId":"a","otherMemberType":"Agents::Agent"})")
        << "all_messages" << false << true << false << "";
    // A direct channel counts as an agent conversation for "Bot" as well as for "Agents::Agent";
    // the row with "User" shows the type that does not.
    QTest::newRow("direct with other agent type")
        << QByteArray(R"({"channelType":"direct","otherMemberId":"a","otherMemberType":"Bot"})")
        << "all_messages" << false << true << false << "";
    QTest::newRow("direct with person")
        << QByteArray(R"({"channelType":"direct","otherMemberId":"a","otherMemberType":"User"})")
        << "all_messages" << false << false << false << "";
    QTest::newRow("mission")
        << QByteArray(
               R"({"channelType":"mission","metadata":{"mission":{"mission_id":"x1","agent_name":"Z"}}})")
        << "all_messages" << false << false << false << "x1";
    // A mission given as a string is treated as no mission, even though the key is there.
    QTest::newRow("mission not an object")
        << QByteArray(R"({"metadata":{"mission":"x1"}})") << "all_messages" << false << false << false << "";
}

// The muted state has no column of its own: it is expected to be true exactly when the effective
// preference is "muted", so the two accessors cannot drift apart unnoticed.
void TestRecords::channelRules()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, preference);
    QFETCH(bool, favorite);
    QFETCH(bool, agentConversation);
    QFETCH(bool, canEdit);
    QFETCH(QString, missionId);
    const Channel c = Channel::fromJson(obj(json.constData()));
    QCOMPARE(c.effectiveNotificationPreference(), preference);
    QCOMPARE(c.isMuted(), preference == QLatin1String("muted"));
    QCOMPARE(c.favorite(), favorite);
    QCOMPARE(c.isAgentConversation(), agentConversation);
    QCOMPARE(c.canEdit(), canEdit);
    QCOMPARE(c.mission().has_value(), !missionId.isEmpty());
    // Rows without a mission have nothing to dereference. The comparison before this already ends
    // the test if a mission is present when none was expected, or the reverse.
    if (c.mission())
        QCOMPARE(c.mission()->mission_id, missionId);
}

// isAgentMessage and senderIsAgent have separate columns because they can disagree in both
// directions: an agent_response from a "User" is an agent message without an agent sender, and a
// text from a "Bot" is the opposite.
void TestRecords::messageRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("agentMessage");
    QTest::addColumn<bool>("senderIsAgent");
    QTest::addColumn<QString>("visibleTo");

    QTest::newRow("person") << QByteArray(R"({"senderType":"User","messageType":"text"})") << false << false
                            << "";
    QTest::newRow("agent sender") << QByteArray(R"({"senderType":"Agents::Agent"})") << true << true << "";
    QTest::newRow("agent response") << QByteArray(R"({"senderType":"User","messageType":"agent_response"})")
                                    << true << false << "";
    QTest::newRow("other agent type shows as ordinary")
        << QByteArray(R"({"senderType":"Bot"})") << false << true << "";
    QTest::newRow("no sender type") << QByteArray(R"({})") << false << false << "";
    QTest::newRow("visibleTo first") << QByteArray(R"({"metadata":{"visibleTo":"a","visible_to":"b"}})")
                                     << false << false << "a";
    QTest::newRow("visible_to") << QByteArray(R"({"metadata":{"visible_to":"b"}})") << false << false << "b";
    // The first spelling wins only if it holds a usable value; a null there does not hide
    // visible_to.
    QTest::newRow("visibleTo null falls back")
        << QByteArray(R"({"metadata":{"visibleTo":null,"visible_to":"b"}})") << false << false << "b";
}

void TestRecords::messageRules()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, agentMessage);
    QFETCH(bool, senderIsAgent);
    QFETCH(QString, visibleTo);
    const Message m = Message::fromJson(obj(json.constData()));
    QCOMPARE(m.isAgentMessage(), agentMessage);
    QCOMPARE(m.senderIsAgent(), senderIsAgent);
    // An absent value and an empty string look the same after value_or, so this table does not
    // tell them apart.
    QCOMPARE(m.visibleTo().value_or(QString()), visibleTo);
}

// One message carries every block case, and the assertions address them by position, so a block
// inserted in the middle shifts the indexes below. The bare number 5 at the end is dropped, which
// leaves seven of the eight entries.
void TestRecords::blocks()
{
    const Message m = Message::fromJson(obj(R"({"blocks":[
        {"type":"section","text":"**b**","icon":"loader","fields":[{"text":"t"},{"label":"l"}]},
        {"type":"hologram","x":1},
        {"type":"actions","block_id":"b1","elements":[{"type":"button","label":"Go","action_id":"go","style":"primary"}]},
        {"type":"form","blockId":"f1","block_id":"ignored","submit_label":"Send",
         "fields":[{"name":"n","label":"N","type":"select","required":true,"options":[{"value":"v","label":"V"}]}]},
        {"type":"progress"},
        {"type":"mention_invite","actor_name":"Zed"},
        {"type":"mention_invite"}, 5]})"));
    // Ends the test before the optional is dereferenced; the size check after it does the same for
    // the indexes up to 6.
    QVERIFY(m.blocks);
    const auto &b = *m.blocks;
    QCOMPARE(b.size(), size_t(7));
    // The first field has only text and the second only a label, and either one supplies the
    // string.
    QCOMPARE(b[0].sectionFields(), QStringList({"t", "l"}));
    QVERIFY(b[0].isKnownType());
    // An unrecognised type is kept with its data, not discarded, so writing it out again still
    // gives x.
    QVERIFY(!b[1].isKnownType());
    QCOMPARE(b[1].toJson().value("x").toInt(), 1);
    // The id is found under block_id here. The form block below has both spellings, and there
    // blockId wins over "ignored".
    QCOMPARE(b[2].blockId(), QStringLiteral("b1"));
    QCOMPARE(b[2].elements().at(0).text, QStringLiteral("Go"));
    QCOMPARE(b[2].elements().at(0).actionId, QStringLiteral("go"));
    QCOMPARE(b[3].blockId(), QStringLiteral("f1"));
    QCOMPARE(b[3].submitLabel(), QStringLiteral("Send"));
    const FormField f = b[3].formFields().at(0);
    QCOMPARE(f.key, QStringLiteral("n"));
    QVERIFY(f.required);
    QCOMPARE(f.options.at(0).label, QStringLiteral("V"));
    // A progress block without numbers reads as 0 of 1, so the default total can be used as a
    // divisor.
    QCOMPARE(b[4].done(), 0.0);
    QCOMPARE(b[4].total(), 1.0);
    QCOMPARE(b[5].actorName(), QStringLiteral("Zed"));
    QCOMPARE(b[6].actorName(), QStringLiteral("Unknown"));
}

void TestRecords::attachmentAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("resolved");

    QTest::newRow("path") << "/uploads/a.png"
                          << "https://srv.test/uploads/a.png";
    QTest::newRow("https") << "https://cdn.test/a"
                           << "https://cdn.test/a";
    QTest::newRow("http") << "http://cdn.test/a"
                          << "http://cdn.test/a";
    QTest::newRow("data") << "data:image/png;base64,AA=="
                          << "data:image/png;base64,AA==";
    QTest::newRow("blob") << "blob:xyz"
                          << "blob:xyz";
    QTest::newRow("empty") << ""
                           << "";
}

// The base is put only in front of a path; addresses with a scheme come back unchanged, and an
// empty one stays empty instead of turning into the bare server address. documentUrl is built from
// attachableId and does not depend on url, so its result is the same in each row.
void TestRecords::attachmentAddresses()
{
    QFETCH(QString, url);
    QFETCH(QString, resolved);
    Attachment a;
    a.url = url;
    a.attachableId = QStringLiteral("d9");
    QCOMPARE(a.resolvedUrl(QStringLiteral("https://srv.test")), resolved);
    QCOMPARE(a.documentUrl(QStringLiteral("https://srv.test")),
             QStringLiteral("https://srv.test/documents/files/d9"));
}

// Display name and initials have separate fallbacks. The name goes from displayName to email to
// "Utilisateur", while the initials prefer first and last name and turn to the display name only
// when those are blank. That is why "zoe" shown as "Bob" gives Z, not B.
void TestRecords::currentUser_data()
{
    QTest::addColumn<QByteArray>("profile"); // empty: no user
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("initials");

    QTest::newRow("no user") << QByteArray() << "Utilisateur"
                             << "U";
    QTest::newRow("names") << QByteArray(R"({"id":"u","email":"a@b.c","firstName":"ana","lastName":"bo",
        "displayName":"Ana B"})")
                           << "Ana B"
                           << "AB";
    QTest::newRow("email fallback") << QByteArray(R"({"id":"u","email":"zoe@b.c","firstName":"Zoe"})")
                                    << "zoe@b.c"
                                    << "Z";
    QTest::newRow("first name alone, not the display name")
        << QByteArray(R"({"id":"u","firstName":"zoe","displayName":"Bob"})") << "Bob"
        << "Z";
    QTest::newRow("last name alone") << QByteArray(R"({"id":"u","lastName":"martin","displayName":"Claire"})")
                                     << "Claire"
                                     << "M";
    QTest::newRow("blank names: display name")
        << QByteArray(R"({"id":"u","firstName":" ","displayName":"claire"})") << "claire"
        << "C";
    QTest::newRow("nothing") << QByteArray(R"({"id":"u"})") << "Utilisateur"
                             << "U";
    // This emoji takes two UTF-16 units, so taking the first QChar would cut it in half. The whole
    // character has to come back.
    QTest::newRow("emoji name") << QByteArray(R"({"id":"u","displayName":"😀 smile"})") << "😀 smile"
                                << "😀";
}

void TestRecords::currentUser()
{
    QFETCH(QByteArray, profile);
    QFETCH(QString, displayName);
    QFETCH(QString, initials);
    // The empty case is handled before obj is called, since obj would abort on empty text.
    const std::optional<UserProfile> p =
        profile.isEmpty() ? std::nullopt : std::optional(UserProfile::fromJson(obj(profile.constData())));
    const CurrentUser u = CurrentUser::fromProfile(p);
    QCOMPARE(u.displayName, displayName);
    QCOMPARE(u.initials(), initials);
    QCOMPARE(u.id.isEmpty(), !p.has_value());
    // A default-constructed user differs from one built from an absent profile: the first gives
    // "?", the second "U" from "Utilisateur".
    CurrentUser none;
    QCOMPARE(none.initials(), QStringLiteral("?"));
}

void TestRecords::missionRecords()
{
    // An interaction without a status counts as pending; "answered" ends that.
    const MissionInteraction pending = MissionInteraction::fromJson(obj(R"({"id":"i","kind":"confirm"})"));
    QVERIFY(pending.isPending());
    QVERIFY(!MissionInteraction::fromJson(obj(R"({"id":"i","status":"answered"})")).isPending());
    // The expected bytes are not passed through obj here, so they have to be written compactly and
    // with sorted keys, as text produces them.
    QCOMPARE(text(InteractionReply::confirm(true).toJson()),
             QByteArray(R"({"selected":["yes"],"text":"oui"})"));
    QCOMPARE(text(InteractionReply::confirm(false).toJson()),
             QByteArray(R"({"selected":["no"],"text":"non"})"));

    const MissionEvent tool =
        MissionEvent::fromJson(obj(R"({"type":"tool","seq":7,"name":"grep","input":"{}"})"));
    QCOMPARE(tool.toolLabel(), QStringLiteral("grep"));
    // The number 7 and the string "7" have to give the same key, so an event is recognised
    // whichever form its seq arrives in.
    QCOMPARE(tool.seqKey(), MissionEvent::fromJson(obj(R"({"seq":"7"})")).seqKey());
    QCOMPARE(MissionEvent::fromJson(obj(R"({"type":"tool"})")).toolLabel(), QStringLiteral("Outil"));
    QVERIFY(!MissionEvent::fromJson(obj(R"({"seq":null})")).hasSeq());
    // When both are present, message takes precedence over text; text alone is used as the
    // fallback.
    QCOMPARE(MissionEvent::fromJson(obj(R"({"message":"m","text":"t"})")).text(),
             std::optional(QString("m")));
    QCOMPARE(MissionEvent::fromJson(obj(R"({"text":"t"})")).text(), std::optional(QString("t")));
    QVERIFY(MissionEvent::fromJson(obj(R"({"by":"user"})")).isFromUser());
    const auto todos =
        MissionEvent::fromJson(obj(R"({"type":"todos","todos":[{"content":"a","status":"completed"},
        {"content":"b","activeForm":"doing b","status":"in_progress"},{"content":"c","status":"later"}]})"))
            .todos();
    QVERIFY(todos);
    QCOMPARE(todos->size(), size_t(3));
    QVERIFY((*todos)[0].isCompleted());
    QVERIFY((*todos)[1].isInProgress());
    // An unknown status such as "later" keeps the entry in the list but puts it in neither state.
    QVERIFY(!(*todos)[2].isCompleted() && !(*todos)[2].isInProgress());
    QVERIFY(!MissionEvent::fromJson(obj(R"({"type":"todos","todos":{}})")).todos());

    const ActivityItem item = ActivityItem::fromJson(obj(R"({"id":"a","kind":"reaction"})"));
    QCOMPARE(item.displayActorName(), QStringLiteral("?"));
    QCOMPARE(item.displayEmoji(), QStringLiteral("👍"));
    QVERIFY(!item.isMention());

    // Percentages are rounded to the nearest whole number: 1 of 3 is 33.3 and gives 33, 2 of 3 is
    // 66.7 and gives 67. A total of 0 gives 0 instead of dividing by zero.
    QCOMPARE(Project::fromJson(obj(R"({"progress":{"done":1,"total":3}})")).progress.percent(), 33);
    QCOMPARE(Project::fromJson(obj(R"({"progress":{"done":2,"total":3}})")).progress.percent(), 67);
    QCOMPARE(Project::fromJson(obj(R"({"progress":{"done":0,"total":0}})")).progress.percent(), 0);
}

// The active and terminal sets must not overlap, so each status is checked against both, and
// QVERIFY2 names the one that failed. They are not complements either: "asleep" is in neither, so
// "not active" cannot be read as "finished".
void TestRecords::statusSets()
{
    for (const char *s : {"queued", "claimed", "provisioned", "running", "needs_input", "harvested"}) {
        QVERIFY2(isActiveMissionStatus(QString::fromLatin1(s)), s);
        QVERIFY2(!isTerminalMissionStatus(QString::fromLatin1(s)), s);
    }
    for (const char *s : {"done", "failed", "cancelled"}) {
        QVERIFY2(isTerminalMissionStatus(QString::fromLatin1(s)), s);
        QVERIFY2(!isActiveMissionStatus(QString::fromLatin1(s)), s);
    }
    QVERIFY(!isActiveMissionStatus(u"asleep") && !isTerminalMissionStatus(u"asleep"));
    QVERIFY(!isAgentType(u"User") && isAgentType(u"Agents::Agent") && !isAgentType(u""));
}

// Only the settings that were set may appear in the body, so a change to one does not overwrite
// the others with defaults. The row with an empty object pins this down.
void TestRecords::settingsKeys_data()
{
    QTest::addColumn<QByteArray>("changes");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("dnd start only") << QByteArray(R"({"dndStart":"23:00"})")
                                    << QByteArray(R"({"dnd_start":"23:00"})");
    QTest::newRow("all") << QByteArray(R"({"emailDigestEnabled":true,"emailDigestInterval":15,
        "showMessagePreview":false,"dndEnabled":true,"dndEnd":"07:30","mentionsBypassDnd":true})")
                         << QByteArray(R"({"dnd_enabled":true,"dnd_end":"07:30","email_digest_enabled":true,
        "email_digest_interval":15,"mentions_bypass_dnd":true,"show_message_preview":false})");
    QTest::newRow("nothing") << QByteArray("{}") << QByteArray("{}");
}

void TestRecords::settingsKeys()
{
    QFETCH(QByteArray, changes);
    QFETCH(QByteArray, body);
    const UserSettings s = UserSettings::fromJson(obj(changes.constData()));
    QCOMPARE(text(snakeCaseKeys(s.toJson())), text(obj(body.constData())));
    // The default hours come from the effective accessors alone; an unset dndStart is not written
    // to the JSON.
    QCOMPARE(UserSettings().effectiveDndStart(), QStringLiteral("22:00"));
    QCOMPARE(UserSettings().effectiveDndEnd(), QStringLiteral("08:00"));
}

// Several rows name one instant in different forms. 04:53:36 at +01:00 and 22:53:36 the day before
// at -05:00 are both 03:53:36 UTC, and the microseconds .123456 are cut to 123 ms. Text that
// cannot be parsed gives 0, which is also the value of the epoch itself.
void TestRecords::times_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("ms");

    QTest::newRow("client form") << "2026-12-20T03:53:36.123Z" << qint64(1797738816123);
    QTest::newRow("no millis") << "2026-12-20T03:53:36Z" << qint64(1797738816000);
    QTest::newRow("micros") << "2026-12-20T03:53:36.123456Z" << qint64(1797738816123);
    QTest::newRow("offset") << "2026-12-20T04:53:36.123+01:00" << qint64(1797738816123);
    QTest::newRow("negative offset") << "2026-12-19T22:53:36.123-05:00" << qint64(1797738816123);
    QTest::newRow("no zone reads as UTC") << "2026-12-20T03:53:36.123" << qint64(1797738816123);
    QTest::newRow("epoch") << "1970-01-01T00:00:00.000Z" << qint64(0);
    QTest::newRow("leap day") << "2024-02-29T12:00:00Z" << qint64(1709208000000);
    QTest::newRow("garbage") << "yesterday" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("bad month") << "2026-13-01T00:00:00Z" << qint64(0);
}

void TestRecords::times()
{
    QFETCH(QString, text);
    QFETCH(qint64, ms);
    QCOMPARE(parseTimeMs(text), ms);
    // Formatting and parsing again has to keep the milliseconds. Rows expecting 0 are left out,
    // because most of them stand for unreadable text and have no time to format.
    if (ms > 0)
        QCOMPARE(parseTimeMs(formatTimeMs(ms)), ms);
}

// The fixed seed gives the same documents on each run, so a failure can be repeated. The count is
// checked as well, since a run that stopped early would also report no failures.
void TestRecords::fuzz()
{
    const FuzzReport report = fuzzRecords(20261220, 3000);
    QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(QLatin1Char('\n'))));
    QCOMPARE(report.documents, 3000);
}

// Creates a QCoreApplication only, so the tests run without a display. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
