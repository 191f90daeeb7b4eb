/*
 * Feeds random JSON documents to the record types and checks two properties: writing a record and
 * reading it back changes nothing further, and merging a patch gives the same result as merging
 * the JSON first. A seeded generator makes a document and a patch, the lazy readers are run over
 * the document, then a few record kinds are checked against both. The draws come from one
 * generator in sequence, so an added draw or a longer vocabulary changes the documents a given
 * seed yields. Failures are collected in the report rather than asserted here.
 */
#include "RecordFuzz.h"

#include "RecordKinds.h"

#include "client/state/records/Records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

using namespace calvex;

namespace {

// Field names of many record kinds in one pool, so a document mixes them and a known field often
// receives a value of the wrong type. A field missing from this list is practically never
// exercised; add new ones here.
const char *const vocabulary[] = {"id",
                                  "name",
                                  "channelType",
                                  "description",
                                  "topic",
                                  "createdAt",
                                  "creatorName",
                                  "membershipsCount",
                                  "memberRole",
                                  "isFavorite",
                                  "notificationPreference",
                                  "otherMemberId",
                                  "otherMemberType",
                                  "lastMessageAt",
                                  "lastMessagePreview",
                                  "lastMessageSenderName",
                                  "metadata",
                                  "mission",
                                  "mission_id",
                                  "agent_name",
                                  "site_url",
                                  "synapse_status",
                                  "channelId",
                                  "senderId",
                                  "senderName",
                                  "senderType",
                                  "content",
                                  "messageType",
                                  "parentId",
                                  "threadRepliesCount",
                                  "editedAt",
                                  "deletedAt",
                                  "pinned",
                                  "reactions",
                                  "attachments",
                                  "mentionedActorIds",
                                  "mentionedDocumentIds",
                                  "blocks",
                                  "clientId",
                                  "sendStatus",
                                  "visibleTo",
                                  "visible_to",
                                  "pendingAttachmentIds",
                                  "emoji",
                                  "count",
                                  "actorIds",
                                  "url",
                                  "previewUrl",
                                  "contentType",
                                  "size",
                                  "attachableId",
                                  "sharedBy",
                                  "type",
                                  "role",
                                  "online",
                                  "displayName",
                                  "isMember",
                                  "avatarUrl",
                                  "model",
                                  "tools",
                                  "email",
                                  "firstName",
                                  "lastName",
                                  "text",
                                  "seq",
                                  "status",
                                  "message",
                                  "summary",
                                  "title",
                                  "input",
                                  "is_error",
                                  "interaction",
                                  "todos",
                                  "kind",
                                  "prompt",
                                  "options",
                                  "multi",
                                  "value",
                                  "label",
                                  "activeForm",
                                  "path",
                                  "content_type",
                                  "byte_size",
                                  "events",
                                  "ws_url",
                                  "signed_stream_name",
                                  "woken",
                                  "files",
                                  "progress",
                                  "done",
                                  "total",
                                  "completedAt",
                                  "assigneeType",
                                  "subtasks",
                                  "project",
                                  "tickets",
                                  "activeProject",
                                  "activeTickets",
                                  "completedProjects",
                                  "actorName",
                                  "channelName",
                                  "preview",
                                  "breadcrumb",
                                  "entries",
                                  "channel",
                                  "messages",
                                  "hasMore",
                                  "lastReadMessageId",
                                  "eventsSeq",
                                  "resetRequired",
                                  "unreadCounts",
                                  "mentionCounts",
                                  "emailDigestEnabled",
                                  "emailDigestInterval",
                                  "dndStart",
                                  "dndEnd",
                                  "cableUrl",
                                  "block_id",
                                  "blockId",
                                  "elements",
                                  "fields",
                                  "action_id",
                                  "actor_name",
                                  "unknownKey",
                                  "x-extra",
                                  "",
                                  "clé"};

// Random JSON built by mutual recursion: object() and array() call value(), which calls them back
// one level deeper until the depth limit leaves only scalars.
class Generator
{
public:
    explicit Generator(quint32 seed) : m_rng(seed) {}

    // Gives 0 to n - 1, so n must be positive.
    int below(int n) { return int(m_rng.bounded(n)); }

    QString key()
    {
        // One key in ten is made up, k0 to k49, to show what records do with fields they do not
        // know.
        if (below(10) == 0)
            return QStringLiteral("k%1").arg(below(50));
        return QString::fromUtf8(vocabulary[below(int(std::size(vocabulary)))]);
    }

    QString string()
    {
        switch (below(6)) {
        case 0:
            return {};
        case 1:
            // Timestamps with a fraction of one to three digits: draws of 2, 4, 7 and 56 give
            // 2026-03-14T07:00:00.56Z. The ranges keep the month within 01 to 09, the day within
            // 10 to 18 and the hour within 00 to 08.
            return QStringLiteral("2026-0%1-1%2T0%3:00:00.%4Z")
                .arg(below(9) + 1)
                .arg(below(9))
                .arg(below(9))
                .arg(below(999));
        // Characters outside the basic plane, an accent, an embedded NUL, a newline and a quote:
        // text that breaks code which assumes one unit per character, stops at NUL or forgets JSON
        // escaping.
        case 2:
            return QStringLiteral("👍🏽 é\u0000\n\"");
        case 3:
            return QStringLiteral("User");
        default:
            return QStringLiteral("s%1").arg(below(1000));
        }
    }

    QJsonValue value(int depth)
    {
        // Below depth 3 all nine cases are open; from depth 3 on only 0 to 5 remain, which are
        // scalars. This is what ends the recursion.
        switch (below(depth > 2 ? 6 : 9)) {
        case 0:
            return QJsonValue(QJsonValue::Null);
        case 1:
            return below(2) == 0;
        case 2:
            return below(2000) - 1000;
        case 3: {
            // Numbers at the edges of conversion: a fraction, magnitudes far beyond 64-bit
            // integers, a whole number held as a double, one more than the largest 32-bit int, and
            // negative zero.
            const double special[] = {0.5, -1e300, 1e300, 3.0, 2147483648.0, -0.0};
            return special[below(6)];
        }
        case 4:
        case 5:
            return string();
        case 6:
        case 7:
            return array(depth + 1);
        default:
            return object(depth + 1);
        }
    }

    QJsonArray array(int depth)
    {
        QJsonArray a;
        const int n = below(4);
        // Two elements in three are objects, since lists of records are what the readers look for;
        // the rest can be anything, to test lists with stray elements.
        for (int i = 0; i < n; ++i)
            a.append(below(3) == 0 ? value(depth) : QJsonValue(object(depth)));
        return a;
    }

    QJsonObject object(int depth)
    {
        QJsonObject o;
        const int n = depth > 3 ? below(2) : below(12);
        // A key drawn twice replaces its earlier value, so the object may end up with fewer than n
        // fields.
        for (int i = 0; i < n; ++i)
            o.insert(key(), value(depth));
        return o;
    }

private:
    QRandomGenerator m_rng;
};

// Comparing text is enough for equality: QJsonObject keeps its keys sorted, so the order of
// insertion does not show.
QByteArray text(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Every reader of the records that interpret their contents lazily, so that they too meet bad input.
void exerciseReaders(const QJsonObject &doc)
{
    // The results are thrown away, because the only demand is that each call returns whatever the
    // document holds. A new lazy reader has to be added by hand to be covered.
    const Message m = Message::fromJson(doc);
    (void)m.isAgentMessage();
    (void)m.visibleTo();
    (void)m.pendingAttachmentIds();
    (void)m.createdAtMs();
    // A message without blocks gives an empty list and the loop is skipped.
    for (const MessageBlock &b : m.blocks.value_or(std::vector<MessageBlock>{})) {
        (void)b.sectionFields();
        (void)b.elements();
        (void)b.formFields();
        (void)b.done();
        (void)b.actorName();
        (void)b.blockId();
    }
    const Channel c = Channel::fromJson(doc);
    (void)c.mission();
    (void)c.isAgentConversation();
    const MissionEvent e = MissionEvent::fromJson(doc);
    (void)e.seqKey();
    (void)e.interaction();
    (void)e.todos();
    (void)e.text();
    (void)e.toolLabel();
    (void)CurrentUser::fromProfile(UserProfile::fromJson(doc)).initials();
}

} // namespace

FuzzReport fuzzRecords(quint32 seed, int count)
{
    FuzzReport report;
    Generator gen(seed);
    // Keeps the first five failures, each with its document, so that one broken rule does not
    // flood the report; the run itself goes on.
    auto fail = [&](const QString &what, const QJsonObject &doc) {
        if (report.failures.size() < 5)
            report.failures.append(what + QLatin1String(": ") + QString::fromUtf8(text(doc)));
    };
    for (int i = 0; i < count; ++i) {
        const QJsonObject doc = gen.object(0);
        // Starting at depth 2 makes the patch shallower than the document. It can also be empty,
        // in which case the merge must leave the record as it was.
        const QJsonObject patch = gen.object(2);
        exerciseReaders(doc);
        // Every document meets the message record (the one held by the thousand) and three other
        // kinds chosen at random, which keeps the run short while covering every kind many times.
        const std::vector<RecordKind> &kinds = recordKinds();
        // The three random picks may coincide with each other or with Message. Their draws also
        // advance the generator, so the number of picks affects the documents that follow.
        const RecordKind *chosen[] = {
            &recordKind(QStringLiteral("Message")), &kinds[gen.below(int(kinds.size()))],
            &kinds[gen.below(int(kinds.size()))], &kinds[gen.below(int(kinds.size()))]};
        for (const RecordKind *k : chosen) {
            const RecordKind &kind = *k;
            // The first pass may drop or normalise fields, so its result is not compared with doc.
            // It is the second pass that must reproduce the first exactly.
            const QJsonObject once = kind.roundTrip(doc);
            if (text(kind.roundTrip(once)) != text(once))
                fail(kind.name + QLatin1String(" is not stable when read back"), doc);
            // Kinds that have no merge leave this function empty and are checked for stability
            // only.
            if (kind.mergeThenWrite) {
                QJsonObject merged = doc;
                // The expected result replaces whole top-level values: metadata {"a":1} patched
                // with {"b":2} becomes {"b":2}, not both. A null in the patch is stored as null
                // and does not remove the key.
                for (auto it = patch.begin(); it != patch.end(); ++it)
                    merged.insert(it.key(), it.value());
                // Both sides go through the record's own writer, so normalisation cancels out and
                // only a difference in merging remains.
                if (text(kind.mergeThenWrite(doc, patch)) != text(kind.roundTrip(merged)))
                    fail(kind.name + QLatin1String(" merge differs from a shallow merge"), doc);
            }
        }
        // Counts documents, not checks, so the caller can tell that the run really covered the
        // number it asked for.
        ++report.documents;
    }
    return report;
}
