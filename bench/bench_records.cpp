// Parsing cost and memory of the records against a bare QJsonDocument parse of the same bytes.
//
//   figure records_message_page_parse   <r> ratio goal <= 2
//   figure records_channel_list_parse   <r> ratio goal <= 2
//   figure records_bytes_per_message    <n> bytes goal report
//   figure records_message_memory_ratio <r> ratio goal <= 3   (held bytes / JSON text bytes)
//   figure records_message_text_vs_parse <r> ratio goal <= 0.5 (a message read from its text /
//                                                               QJsonDocument::fromJson of its UTF-8)

#include "client/state/records/Records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include "BenchTiming.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace calvex;

namespace {

// A lower-case version-4 UUID text from a seeded generator, so every run parses the same bytes.
QString uuid(QRandomGenerator &rng)
{
    QString hex;
    // Four 32-bit numbers of eight digits each give the 32 needed. Padding with zeros matters: a
    // short number would shift the fixed positions cut out below.
    for (int i = 0; i < 4; ++i)
        hex += QStringLiteral("%1").arg(rng.generate(), 8, 16, QLatin1Char('0'));
    hex[12] = u'4';
    return hex.left(8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' +
           hex.mid(20, 12);
}

QString time(QRandomGenerator &rng)
{
    // A fixed base plus up to ten million seconds, about 115 days, and a random millisecond part,
    // so the times vary without depending on the clock.
    return formatTimeMs(1'790'000'000'000 + qint64(rng.bounded(10'000'000)) * 1000 + rng.bounded(1000));
}

// Accents and an emoji are included on purpose for the parsers: these characters take several
// bytes in UTF-8, and the emoji takes two UTF-16 units.
const char *const words[] = {"le",    "projet", "avance", "bien",        "merci", "pour", "la",
                             "revue", "du",     "plan",   "on",          "se",    "voit", "demain",
                             "à",     "dix",    "heures", "déploiement", "ok",    "👍"};

QString sentence(QRandomGenerator &rng, int minWords, int maxWords)
{
    QStringList out;
    // bounded excludes its limit, so the + 1 makes maxWords reachable: for 6 and 24 it draws 0 to
    // 18, giving 6 to 24 words.
    const int n = minWords + int(rng.bounded(maxWords - minWords + 1));
    for (int i = 0; i < n; ++i)
        out.append(QString::fromUtf8(words[rng.bounded(int(std::size(words)))]));
    return out.join(u' ');
}

// A message as the server sends it: a few people, a sentence or two, now and then a reaction, a
// mention or an attachment.
QJsonObject typicalMessage(QRandomGenerator &rng, const QString &channelId, const QStringList &people)
{
    // people needs at least two entries, since people[0] and people[1] are used below for the
    // reaction and the mention.
    const int who = int(rng.bounded(people.size()));
    QJsonObject m{{"id", uuid(rng)},
                  {"channelId", channelId},
                  {"senderId", people[who]},
                  {"senderName", QStringLiteral("Personne %1").arg(who)},
                  {"senderType", "User"},
                  {"content", sentence(rng, 6, 24)},
                  {"messageType", "text"},
                  {"threadRepliesCount", 0},
                  {"createdAt", time(rng)},
                  {"editedAt", QJsonValue::Null},
                  {"deletedAt", QJsonValue::Null},
                  {"pinned", false},
                  {"reactions", QJsonArray{}},
                  {"attachments", QJsonArray{}},
                  {"mentionedActorIds", QJsonArray{}},
                  {"mentionedDocumentIds", QJsonArray{}},
                  {"clientId", uuid(rng)}};
    // The three draws happen for every message whether or not they add anything: about one in 4
    // gets a reaction, one in 5 a mention and one in 20 an attachment. Adding or moving a draw
    // changes all the data after it, and with it the bytes that are measured.
    if (rng.bounded(4) == 0)
        m["reactions"] =
            QJsonArray{QJsonObject{{"emoji", "👍"}, {"count", 1}, {"actorIds", QJsonArray{people[0]}}}};
    if (rng.bounded(5) == 0)
        m["mentionedActorIds"] = QJsonArray{people[1]};
    if (rng.bounded(20) == 0)
        m["attachments"] = QJsonArray{QJsonObject{{"id", uuid(rng)},
                                                  {"name", "capture.png"},
                                                  {"url", "/uploads/files/" + uuid(rng)},
                                                  {"contentType", "image/png"},
                                                  {"size", 48213},
                                                  {"attachableId", uuid(rng)}}};
    return m;
}

QJsonObject typicalChannel(QRandomGenerator &rng, int i)
{
    QJsonObject c{{"id", uuid(rng)},
                  {"name", QStringLiteral("canal-%1").arg(i)},
                  {"channelType", i % 5 == 0 ? "direct" : (i % 7 == 0 ? "private" : "public")},
                  {"description", sentence(rng, 3, 10)},
                  {"createdAt", time(rng)},
                  {"creatorName", "Personne 1"},
                  {"membershipsCount", int(rng.bounded(40))},
                  {"memberRole", i % 9 == 0 ? "owner" : "member"},
                  {"isFavorite", i % 11 == 0},
                  {"notificationPreference", "all_messages"},
                  {"lastMessageAt", time(rng)},
                  {"lastMessagePreview", sentence(rng, 4, 12)},
                  {"lastMessageSenderName", "Personne 2"}};
    // The same test as for the direct type above, so the other member's fields appear on direct
    // channels only; every second one of those is an agent.
    if (i % 5 == 0) {
        c["otherMemberId"] = uuid(rng);
        c["otherMemberType"] = i % 10 == 0 ? "Agents::Agent" : "User";
    }
    return c;
}

QStringList people(QRandomGenerator &rng)
{
    QStringList out;
    for (int i = 0; i < 6; ++i)
        out.append(uuid(rng));
    return out;
}

// The same count and seed give the same page. The channel and its people are drawn first and
// shared by all its messages, so ids repeat within a page as they would in one conversation.
QByteArray messagePageBytes(int count, quint32 seed)
{
    QRandomGenerator rng(seed);
    const QString channelId = uuid(rng);
    const QStringList who = people(rng);
    QJsonArray messages;
    for (int i = 0; i < count; ++i)
        messages.append(typicalMessage(rng, channelId, who));
    return QJsonDocument(QJsonObject{{"messages", messages}, {"hasMore", true}})
        .toJson(QJsonDocument::Compact);
}

QByteArray channelListBytes(int count)
{
    QRandomGenerator rng(7);
    QJsonArray channels;
    for (int i = 0; i < count; ++i)
        channels.append(typicalChannel(rng, i));
    return QJsonDocument(QJsonObject{{"channels", channels}}).toJson(QJsonDocument::Compact);
}

// Built once and returned by reference, so the timed functions do not pay for generating the text
// after the first call. The same holds for channelBytes.
const QByteArray &pageBytes()
{
    static const QByteArray bytes = messagePageBytes(50, 42);
    return bytes;
}

const QByteArray &channelBytes()
{
    static const QByteArray bytes = channelListBytes(500);
    return bytes;
}

// The baseline that parsePageRecords is divided by. DoNotOptimize keeps the compiler from dropping
// a result nobody reads.
void parsePageBare()
{
    QJsonDocument doc = QJsonDocument::fromJson(pageBytes());
    benchmark::DoNotOptimize(doc);
}

// Starts with the same document parse as the baseline, so the ratio begins near 1 and the excess
// is the cost of building the records: a ratio of 1.6 means they add 60 percent.
void parsePageRecords()
{
    MessagePage page = MessagePage::fromJson(QJsonDocument::fromJson(pageBytes()).object());
    benchmark::DoNotOptimize(page);
}

void parseChannelsBare()
{
    QJsonDocument doc = QJsonDocument::fromJson(channelBytes());
    benchmark::DoNotOptimize(doc);
}

void parseChannelsRecords()
{
    const QJsonArray list = QJsonDocument::fromJson(channelBytes()).object().value("channels").toArray();
    std::vector<Channel> channels;
    // One allocation for the whole list, so the regrowth of the vector is not counted against the
    // records.
    channels.reserve(list.size());
    for (const QJsonValue &v : list)
        channels.push_back(Channel::fromJson(v.toObject()));
    benchmark::DoNotOptimize(channels);
}

// Live events carry one message each: the messages of a page as texts of their own, both as the
// cable holds a frame (UTF-16) and as QJsonDocument takes it (UTF-8).
struct MessageTexts
{
    std::vector<QString> text;
    std::vector<QByteArray> utf8;
};

const MessageTexts &messageTexts()
{
    static const MessageTexts texts = [] {
        MessageTexts t;
        const QJsonArray messages = QJsonDocument::fromJson(pageBytes()).object().value("messages").toArray();
        for (const QJsonValue &m : messages) {
            t.utf8.push_back(QJsonDocument(m.toObject()).toJson(QJsonDocument::Compact));
            t.text.push_back(QString::fromUtf8(t.utf8.back()));
            // The reader reports refusal with an empty optional, which would make it look fast.
            // Each text is tried once here, so the timed loop covers only messages it accepts.
            if (!Message::fromJsonText(t.text.back()))
                qFatal("the reader refused a message text: %s", t.utf8.back().constData());
        }
        return t;
    }();
    return texts;
}

void parseMessageTextsBare()
{
    for (const QByteArray &utf8 : messageTexts().utf8) {
        QJsonDocument doc = QJsonDocument::fromJson(utf8);
        benchmark::DoNotOptimize(doc);
    }
}

void readMessageTexts()
{
    // Unlike the page and list functions, this side makes no QJsonDocument itself; it goes
    // straight from UTF-16 text to a Message, so its ratio can fall below 1.
    for (const QString &text : messageTexts().text) {
        std::optional<Message> m = Message::fromJsonText(text);
        benchmark::DoNotOptimize(m);
    }
}

// The function is a template argument rather than a runtime pointer, so the compiler can call it
// directly inside the timed loop.
template <void (*F)()>
void run(benchmark::State &state)
{
    for (auto _ : state)
        F();
}

void BM_MessagePage_Bare(benchmark::State &state)
{
    run<parsePageBare>(state);
}

void BM_MessagePage_Records(benchmark::State &state)
{
    run<parsePageRecords>(state);
}

void BM_ChannelList_Bare(benchmark::State &state)
{
    run<parseChannelsBare>(state);
}

void BM_ChannelList_Records(benchmark::State &state)
{
    run<parseChannelsRecords>(state);
}

void BM_MessageText_Parse(benchmark::State &state)
{
    run<parseMessageTextsBare>(state);
}

void BM_MessageText_Read(benchmark::State &state)
{
    run<readMessageTexts>(state);
}

BENCHMARK(BM_MessagePage_Bare);
BENCHMARK(BM_MessagePage_Records);
BENCHMARK(BM_ChannelList_Bare);
BENCHMARK(BM_ChannelList_Records);
BENCHMARK(BM_MessageText_Parse);
BENCHMARK(BM_MessageText_Read);

// Bytes currently allocated according to glibc, which ties this benchmark to that library. Only
// differences between two calls are used, so whatever was there before cancels out.
size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Bytes held by parsed messages, by heap deltas over many messages (several pages, as a store holds
// them), and the JSON text those messages came from.
std::pair<double, double> bytesPerMessage()
{
    constexpr int pages = 40;
    constexpr int perPage = 50;
    std::vector<QByteArray> texts;
    qsizetype textBytes = 0;
    for (int i = 0; i < pages; ++i) {
        // Each page has its own seed, 100 to 139, so the 2000 messages are not forty copies of one
        // page.
        texts.push_back(messagePageBytes(perPage, 100 + i));
        textBytes += texts.back().size();
    }
    std::vector<Message> held;
    // Reserved before the first reading, so the vector's storage is not in the difference and no
    // regrowth disturbs it. The room each Message takes there is added back below as
    // sizeof(Message).
    held.reserve(pages * perPage);
    const size_t before = heapInUse();
    // The document and the page live for one round only and are gone before the second reading,
    // which leaves what the held messages own.
    for (const QByteArray &t : texts) {
        MessagePage page = MessagePage::fromJson(QJsonDocument::fromJson(t).object());
        for (Message &m : page.messages)
            held.push_back(std::move(m));
    }
    const size_t after = heapInUse();
    // If the heap grew by 1,600,000 bytes over the 2000 messages, each accounts for 800 bytes plus
    // the size of the struct itself. held must still be alive at the second reading, and its use
    // here makes sure of that.
    const double perMessage = double(after - before) / double(held.size()) + double(sizeof(Message));
    // The page texts include the small wrapper around the messages array, shared out over 50
    // messages each.
    const double textPerMessage = double(textBytes) / double(held.size());
    return {perMessage, textPerMessage};
}

} // namespace

int main(int argc, char **argv)
{
    // No QCoreApplication is needed, as nothing here uses an event loop; JSON and strings work
    // without one.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The bare parse goes first in all three calls and the records side second; the figures are
    // read as the second divided by the first.
    const double pageRatio = bench::interleavedRatio(parsePageBare, parsePageRecords, 60);
    const double channelRatio = bench::interleavedRatio(parseChannelsBare, parseChannelsRecords, 8);
    const double textRatio = bench::interleavedRatio(parseMessageTextsBare, readMessageTexts, 60);
    // Measured after the timings, when the static texts they use normally exist already and so
    // belong to the heap's starting level.
    const auto [perMessage, textPerMessage] = bytesPerMessage();
    std::printf("figure records_message_page_parse %.2f ratio goal <= 2\n", pageRatio);
    std::printf("figure records_channel_list_parse %.2f ratio goal <= 2\n", channelRatio);
    std::printf("figure records_bytes_per_message %.0f bytes goal report\n", perMessage);
    // Held bytes over text bytes: 1500 bytes in memory for a message of 600 bytes of JSON would
    // print 2.50.
    std::printf("figure records_message_memory_ratio %.2f ratio goal <= 3\n", perMessage / textPerMessage);
    std::printf("figure records_message_text_vs_parse %.2f ratio goal <= 0.5\n", textRatio);
    benchmark::Shutdown();
    return 0;
}
