/*
 * Reads chat messages straight from JSON text and checks that each record equals the one built by
 * way of QJsonDocument. A text goes through Message::fromJsonText and through throughDocument, and
 * both results are compared as toJson gives them, so the document path is the reference and no
 * expected record is written out by hand. Fixed rows cover the forms a value may take and the
 * texts the reader has to refuse, while random damage looks for disagreements between the two
 * paths that the rows do not name. Two more tests look at what that comparison cannot show: shared
 * string buffers, and a message read from the middle of a longer text.
 */
#include "client/state/records/Records.h"
#include "client/util/JsonTextReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

#include "support/DamagedText.h"

using namespace calvex;

namespace {

// The record the object path gives for the same text, or nullopt where QJsonDocument finds no object.
std::optional<QJsonObject> throughDocument(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A text such as [{"id":"m1"}] parses without error but holds an array, so the error code
    // alone would not be enough.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    // The parsed object is not returned as it stands: it passes through Message first, so the
    // result carries the defaults and conversions of fromJson and toJson, which the text reader
    // has to reproduce.
    return Message::fromJson(doc.object()).toJson();
}

// QJsonObject keeps its keys sorted, so equal objects print the same text whatever order their
// keys were read in, and a failed comparison shows both records in readable form.
QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The J delimiter is needed because the content value ends in a parenthesis followed by a quote,
// which would close a plain raw string. The line breaks and indentation belong to the text too, so
// blanks between members are read as well.
const char16_t *everyField =
    uR"J({"id":"m1","channelId":"c1","senderId":"u1","senderName":"Ana","senderType":"User",
    "content":"hi @[Bo](u2)","messageType":"text","parentId":"p1","threadRepliesCount":2,
    "createdAt":"2026-01-02T03:04:05.678Z","editedAt":"2026-01-02T03:05:00.000Z",
    "deletedAt":"2026-01-03T00:00:00Z","pinned":true,
    "reactions":[{"emoji":"👍","count":1,"actorIds":["u2","u3"]},{"emoji":"🎉","count":2,"actorIds":[]}],
    "attachments":[{"id":"a1","name":"f.png","url":"/f.png","previewUrl":"/p.png","contentType":"image/png",
                    "size":12,"attachableId":"d1","sharedBy":"Ana"}],
    "mentionedActorIds":["u2"],"mentionedDocumentIds":["d1"],
    "blocks":[{"type":"section","text":"Plan","fields":[{"label":"a"},"b"]},{"type":"divider"}],
    "metadata":{"visible_to":"u1","pendingAttachmentIds":["x"],"nested":{"deep":[1,[2,[3]]]}},
    "clientId":"k1","sendStatus":"pending"})J";

} // namespace

class TestRecordText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsDocument_data();
    void sameAsDocument();
    void internedTextsAreShared();
    void readsInsideALargerText();
    void mutatedTexts();
};

// Each row holds a text and whether the reader must refuse it. The expected record is not part of
// the row, since sameAsDocument works it out from the text.
void TestRecordText::sameAsDocument_data()
{
    QTest::addColumn<QString>("text");
    // The reader refuses a few valid texts (their callers fall back on QJsonDocument).
    QTest::addColumn<bool>("refused");
    auto row = [](const char *name, const QString &text, bool refused = false) {
        QTest::newRow(name) << text << refused;
    };
    const QString all = QString::fromUtf16(everyField);
    row("typical",
        R"({"attachments":[],"channelId":"c1","clientId":"k1","content":"le projet avance bien",)"
        R"("createdAt":"2026-09-21T10:00:00.123Z","deletedAt":null,"editedAt":null,"id":"m1",)"
        R"("mentionedActorIds":[],"mentionedDocumentIds":[],"messageType":"text","pinned":false,)"
        R"("reactions":[],"senderId":"u1","senderName":"Personne 1","senderType":"User","threadRepliesCount":0})");
    row("every field", all);
    // QJsonObject hands its keys back in sorted order, so this is the same data with another key
    // order and no blanks.
    row("every field, keys sorted", compact(QJsonDocument::fromJson(all.toUtf8()).object()));
    // Indented output ends in a line break, so blanks after the closing brace must not count as
    // garbage.
    row("every field, pretty",
        QString::fromUtf8(QJsonDocument::fromJson(all.toUtf8()).toJson(QJsonDocument::Indented)));
    row("nulls", R"({"id":null,"channelId":null,"senderName":null,"content":null,"messageType":null,)"
                 R"("threadRepliesCount":null,"pinned":null,"reactions":null,"attachments":null,)"
                 R"("mentionedActorIds":null,"blocks":null,"metadata":null,"clientId":null})");
    // Known keys with values of the wrong type. The reader has to step over a whole nested value
    // such as {"a":1} and go on with the next key, and must end with the same fallback for the
    // field as fromJson.
    row("mistyped values",
        R"({"id":5,"channelId":["c"],"senderName":false,"content":{"a":1},"messageType":7,"pinned":"yes",)"
        R"("threadRepliesCount":"3","reactions":{},"attachments":[1,{"id":"a","size":"big"},null],)"
        R"("mentionedActorIds":[1,"u2",null,{"x":1},["u3"],"u4"],"mentionedDocumentIds":"d",)"
        R"("blocks":"x","metadata":[1],"editedAt":0,"sendStatus":true})");
    // The second count, 2.7, has a fraction, and sizes such as -1e300 and 1e30 are far outside the
    // range of a 64-bit integer, so this row also compares how the two paths convert numbers.
    row("mistyped nested",
        R"({"reactions":[{"emoji":1,"count":"2","actorIds":{"a":1}},{"emoji":"👍","count":2.7,"actorIds":["u1",2]}],)"
        R"("attachments":[{"name":null,"previewUrl":5,"size":-1e300},{"size":1e30},{"size":9.99}]})");
    // Forms such as 1e2, -0 and 3.0 must come out equal and also print alike, since sameAsDocument
    // compares both the objects and their compact text.
    row("unknown keys with nested values",
        R"({"id":"m1","zeta":{"a":[1,{"b":null}],"c":"\u00e9"},"alpha":[[],{},[[{}]]],"num":1e2,)"
        R"("neg":-0,"three":3.0,"big":1e300,"tiny":1e-300,"s":"x\ny","t":true,"f":false,"n":null,)"
        R"("reactions":[{"emoji":"x","extraKey":{"deep":[true]}}],"attachments":[{"id":"a","kind":"pdf"}]})");
    row("escapes of every kind",
        R"({"id":"m\"1","content":"\"\\\/\b\f\n\r\t \u00e9\u00E9 \ud83d\ude00 \u0000 end",)"
        R"("senderName":"Ren\u00e9e","channelId":"c\/1","mentionedActorIds":["\u0075\u0031"]})");
    row("escaped keys", R"({"\u0063ontent":"hi","ext\u0072a":1,"sender\u004eame":"Bo","\u00e9t\u00e9":2})");
    // Here the emoji stand in the text as UTF-16 surrogate pairs, not as escapes, so they take a
    // different way through the reader than those in the escapes row.
    row("emoji",
        QString::fromUtf16(
            u"{\"content\":\"🎉 fête 👍🏽 \U0001F9D1\u200D\U0001F4BB\",\"senderName\":\"😀\","
            u"\"reactions\":[{\"emoji\":\"❤️\",\"count\":1,\"actorIds\":[\"u1\"]}]}"));
    row("empty arrays and objects",
        R"({"reactions":[],"attachments":[],"mentionedActorIds":[],"blocks":[],"metadata":{},"extraObj":{},"extraArr":[]})");
    row("blocks and metadata",
        R"({"messageType":"agent_response","senderType":"Agents::Agent","blocks":[{"type":"actions",)"
        R"("elements":[{"type":"button","text":"Go","action_id":"go","style":"primary"}]},)"
        R"({"type":"form","fields":[{"name":"n","label":"N","required":true,"options":[{"value":"1","label":"One"}]}]},)"
        R"(7,null,{"type":"progress","done":1e0,"total":3.0}],"metadata":{"visibleTo":"u1","x":[1e2,-0,3.0]}})");
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. If one path went through double
    // and the other did not, one record would end in 992 and the other in 993.
    row("numbers", R"({"threadRepliesCount":1e2,"attachments":[{"size":-0},{"size":3.0},{"size":1E+2},)"
                   R"({"size":12345678901234},{"size":9007199254740993},{"size":-12.75e1}]})");
    // 1e10 and -1e10 do not fit a 32-bit int, and 2.9 and -2.9 are not whole. Both paths must
    // settle on the same count for each.
    row("clamped counts",
        R"({"threadRepliesCount":1e10,"reactions":[{"count":-1e10},{"count":2.9},{"count":-2.9}]})");
    row("negative zero count", R"({"threadRepliesCount":-0})");
    // The largest double is about 1.8e308, so 1e400 has no finite value. The next row shows that
    // this refuses the text even inside an array under an unknown key.
    row("overflowing number", R"({"threadRepliesCount":1e400})", true);
    row("overflowing unknown", R"({"x":[1e400]})", true);
    // Whichever of two equal keys QJsonDocument keeps, the reader must keep too, with nothing left
    // over from the other, as when reactions is first filled and then empty.
    row("duplicate keys",
        R"({"content":"a","content":"b","senderName":"x","senderName":5,"zz":1,"zz":{"a":1},)"
        R"("reactions":[{"emoji":"a"}],"reactions":[],"pinned":true,"pinned":null})");
    row("keys in reverse order",
        R"({"threadRepliesCount":3,"senderType":"User","senderName":"Ana","senderId":"u1","pinned":true,)"
        R"("messageType":"system","id":"m9","content":"x","channelId":"c1","attachments":[]})");
    row("message type missing", R"({"id":"m1"})");
    row("message type empty", R"({"id":"m1","messageType":""})");
    row("empty object", "{}");
    // 60 nested arrays are still read and the 70 of the next row are refused, so the reader's
    // depth limit lies between the two.
    row("deep metadata", "{\"metadata\":" + QString(60, u'[') + QString(60, u']') + "}");
    row("metadata deeper than the reader goes",
        "{\"metadata\":" + QString(70, u'[') + QString(70, u']') + "}", true);
    row("not an object", R"([{"id":"m1"}])", true);
    // Unlike the raw strings above, this literal turns \t into a real tab, which JSON does not
    // allow unescaped inside a string.
    row("raw control character", "{\"content\":\"a\tb\"}", true);
    row("lone surrogate escape", R"({"content":"\ud83d"})", true);
    row("garbage after the object", R"({"id":"m1"} x)", true);
    row("two objects", R"({"id":"m1"}{"id":"m2"})", true);
    row("trailing comma", R"({"id":"m1",})", true);
}

void TestRecordText::sameAsDocument()
{
    QFETCH(QString, text);
    QFETCH(bool, refused);
    const std::optional<Message> fast = Message::fromJsonText(text);
    // For a refused row this is the whole test: the function returns below without asking
    // QJsonDocument about the text.
    QCOMPARE(fast.has_value(), !refused);
    if (!fast)
        return;
    const auto expected = throughDocument(text);
    QVERIFY2(expected, "QJsonDocument rejects a text the reader accepted");
    // The text comparison comes first because a mismatch then prints both records; QCOMPARE leaves
    // the function when it fails.
    QCOMPARE(compact(fast->toJson()), compact(*expected));
    QCOMPARE(fast->toJson(), *expected);
}

// Low-cardinality texts are shared between messages, whichever path read them.
void TestRecordText::internedTextsAreShared()
{
    const QString a =
        R"({"id":"m1","channelId":"chan-shared-1","senderName":"Ana Intern","mentionedActorIds":["u-77"]})";
    const QString b =
        R"({"id":"m2","channelId":"chan-shared-1","senderName":"Ana Intern","mentionedActorIds":["u-77"]})";
    // The records stay alive to the end of the test, so equal addresses below cannot come from a
    // freed buffer being used again.
    const Message first = *Message::fromJsonText(a);
    const Message second = *Message::fromJsonText(b);
    const Message parsed = Message::fromJson(QJsonDocument::fromJson(b.toUtf8()).object());
    QCOMPARE(second.channelId, "chan-shared-1");
    // constData gives the address of the characters, so this compares the buffers themselves. Two
    // separate copies of the same text would fail here.
    QCOMPARE(second.channelId.constData(), first.channelId.constData());
    QCOMPARE(second.senderName->constData(), first.senderName->constData());
    QCOMPARE(second.mentionedActorIds.at(0).constData(), first.mentionedActorIds.at(0).constData());
    QCOMPARE(parsed.channelId.constData(), first.channelId.constData());
    // Texts that are not interned are each the record's own.
    QVERIFY(second.id.constData() != first.id.constData());
}

// A message inside a live event frame, read where it stands.
void TestRecordText::readsInsideALargerText()
{
    // Two keys are named message: the outer one is an envelope with type and seq, the inner one is
    // the record. The identifier holds JSON of its own in an escaped string, which has to be
    // skipped as one string value.
    const QString frame =
        R"({"identifier":"{\"channel\":\"Calvex::ChannelStreamChannel\"}","message":{"type":"new_message",)"
        R"("seq":4,"message":{"id":"m1","content":"hi","reactions":[{"emoji":"👍","count":1}]}}})";
    JsonTextReader reader(frame);
    QVERIFY(reader.enterObject());
    QStringView key;
    std::optional<Message> found;
    while (reader.nextKey(key)) {
        if (key != u"message") {
            // nextKey stops in front of the value, so each value has to be entered, read or
            // skipped before the next key is asked for.
            QVERIFY(reader.skipValue());
            continue;
        }
        QVERIFY(reader.enterObject());
        while (reader.nextKey(key)) {
            if (key == u"message") {
                found.emplace();
                QVERIFY(Message::readJsonText(*found, reader));
            } else {
                QVERIFY(reader.skipValue());
            }
        }
    }
    // The loops only see nextKey return false, so failed and atEnd are asked as well to show that
    // the frame was read through to its last brace.
    QVERIFY(!reader.failed());
    QVERIFY(reader.atEnd());
    QVERIFY(found);
    QCOMPARE(found->content, "hi");
    QCOMPARE(found->reactions.size(), 1u);
    // The frame gives no messageType, so the default has to be filled in on this path too.
    QCOMPARE(found->messageType, "text");
}

// Valid message texts, damaged at random: whenever the reader still accepts one, QJsonDocument
// accepts it too and the two records are the same.
void TestRecordText::mutatedTexts()
{
    const QStringList corpus = {
        QString::fromUtf16(everyField),
        R"({"id":"m1","content":"a\"b\\c\u00e9\ud83d\ude00","threadRepliesCount":12,"pinned":false,)"
        R"("unknown":{"a":[1,-0,2.5e3]},"mentionedActorIds":["u1","u2"],"reactions":[{"emoji":"x","count":3}]})",
    };
    // The characters handed to damageText: JSON punctuation, digits, and the letters of true,
    // false and null. Half a surrogate pair and a raw tab are added separately, as neither belongs
    // in a valid JSON string.
    const QString alphabet = QString::fromUtf16(u"{}[],:\"\\ 0123456789.eE+-truefalsnu\u00e9\U0001F600") +
                             QChar(0xD83D) + QChar(0x09);
    // The fixed seed gives the same sequence in each run, so a failing text comes up again.
    QRandomGenerator rng(99);
    int accepted = 0;
    int differentRecord = 0;
    const int count = 20000;
    for (int i = 0; i < count; ++i) {
        QString text = corpus[rng.bounded(corpus.size())];
        damageText(text, alphabet, 1 + rng.bounded(2), 4, rng);
        const std::optional<Message> fast = Message::fromJsonText(text);
        // A refusal is not an error here, as callers then fall back on QJsonDocument. The lower
        // bounds after the loop keep a reader that refuses nearly everything from passing.
        if (!fast)
            continue;
        ++accepted;
        const auto expected = throughDocument(text);
        if (!expected)
            QFAIL(qPrintable("the reader accepts what QJsonDocument rejects: " + text));
        if (fast->toJson() != *expected)
            QFAIL(qPrintable("different records for: " + text));
        // Damage that falls on a blank, for example, may leave the record as it was and proves
        // little, so only records unlike both undamaged ones are counted.
        if (*expected != Message::fromJsonText(corpus[0])->toJson() &&
            *expected != Message::fromJsonText(corpus[1])->toJson())
            ++differentRecord;
    }
    // Many damaged texts stay valid, and many of those change the record: the check has teeth.
    QVERIFY2(accepted > count / 10, qPrintable(QString::number(accepted)));
    // With 20000 rounds, more than 2000 texts must be accepted and more than 1000 must give a
    // changed record.
    QVERIFY2(differentRecord > count / 20, qPrintable(QString::number(differentRecord)));
}

QTEST_GUILESS_MAIN(TestRecordText)
#include "tst_recordtext.moc"
