// Cost of applying live events to the channel store, and the memory a held message costs.
//
//   figure state_new_message_scaling      <r> ratio goal <= 12  (100 000 events over 10 000, 50 000 held)
//   figure state_new_message_vs_parse     <r> ratio goal <= 1   (apply one event over parsing its JSON,
//                                                               both from the event's text)
//   figure state_patch_scaling            <r> ratio goal <= 1.5 (per event, 50 000 held over 5 000 held)
//   figure state_bytes_per_message_ratio  <r> ratio goal <= 3   (bytes held per message over its JSON size)

#include "client/realtime/cable/CableProtocol.h"
#include "client/realtime/dispatch/EventText.h"
#include "client/realtime/dispatch/PreviewText.h"
#include "client/realtime/dispatch/RealtimeDispatch.h"
#include "client/state/ActivityStore.h"
#include "client/state/ChannelListModel.h"
#include "client/state/ChannelStore.h"
#include "client/state/MessageListModel.h"
#include "client/state/PresenceStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

using namespace calvex;

namespace {

constexpr qint64 baseMs = 1'790'000'000'000;

QString uuid(QRandomGenerator &rng)
{
    QString hex;
    for (int i = 0; i < 4; ++i)
        hex += QStringLiteral("%1").arg(rng.generate(), 8, 16, QLatin1Char('0'));
    hex[12] = u'4';
    return hex.left(8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' +
           hex.mid(20, 12);
}

const char *const words[] = {"le",    "projet", "avance", "bien",   "merci",       "pour", "la",
                             "revue", "du",     "plan",   "on",     "se",          "voit", "demain",
                             "à",     "dix",    "**ok**", "heures", "déploiement", "👍"};

QString sentence(QRandomGenerator &rng)
{
    QStringList out;
    const int n = 6 + int(rng.bounded(19));
    for (int i = 0; i < n; ++i)
        out.append(QString::fromUtf8(words[rng.bounded(int(std::size(words)))]));
    return out.join(u' ');
}

struct Workspace
{
    QString channelId;
    QStringList people;
};

Workspace workspace()
{
    QRandomGenerator rng(3);
    Workspace w{uuid(rng), {}};
    for (int i = 0; i < 6; ++i)
        w.people.append(uuid(rng));
    return w;
}

// A message as the server sends it: a few people, a sentence or two, now and then a reaction.
QJsonObject typicalMessage(QRandomGenerator &rng, const Workspace &w, qint64 createdMs)
{
    const int who = int(rng.bounded(w.people.size()));
    QJsonObject m{{"id", uuid(rng)},
                  {"channelId", w.channelId},
                  {"senderId", w.people[who]},
                  {"senderName", QStringLiteral("Personne %1").arg(who)},
                  {"senderType", "User"},
                  {"content", sentence(rng)},
                  {"messageType", "text"},
                  {"threadRepliesCount", 0},
                  {"createdAt", formatTimeMs(createdMs)},
                  {"editedAt", QJsonValue::Null},
                  {"deletedAt", QJsonValue::Null},
                  {"pinned", false},
                  {"reactions", QJsonArray{}},
                  {"attachments", QJsonArray{}},
                  {"mentionedActorIds", QJsonArray{}},
                  {"mentionedDocumentIds", QJsonArray{}}};
    if (rng.bounded(4) == 0)
        m["reactions"] =
            QJsonArray{QJsonObject{{"emoji", "👍"}, {"count", 1}, {"actorIds", QJsonArray{w.people[0]}}}};
    return m;
}

// A store holding `held` messages of one channel, with the sidebar and message list models on it.
struct Fixture
{
    explicit Fixture(int held) : channelModel(channels), messageModel(channels)
    {
        QRandomGenerator rng(11);
        channels.setChannels(
            {Channel::fromJson({{"id", ws.channelId}, {"name", "general"}, {"channelType", "public"}})});
        std::vector<Message> list;
        list.reserve(size_t(held));
        for (int i = 0; i < held; ++i) {
            list.push_back(Message::fromJson(typicalMessage(rng, ws, baseMs + qint64(i) * 1000)));
            ids.append(list.back().id);
        }
        channels.setMessages(ws.channelId, std::move(list));
        messageModel.setChannelId(ws.channelId);
        options.channelId = ws.channelId;
        options.routeThreadReplies = true;
        options.bumpAttachmentsVersion = true;
    }
    void apply(const RealtimeEvent &event)
    {
        applyRealtimeEvent(channels, presence, event, &activity, options);
    }
    // As a channel stream applies a live event: from its text, or from its cable frame's.
    void applyText(QStringView text)
    {
        const std::optional<RealtimeEvent> event = readNewMessageEvent(text);
        if (!event)
            std::abort();
        apply(*event);
    }
    void applyFrame(QStringView frame)
    {
        const std::optional<CableMessageFrame> parts = readCableMessageFrame(frame);
        if (!parts)
            std::abort();
        applyText(parts->message);
    }

    Workspace ws = workspace();
    ChannelStore channels;
    PresenceStore presence;
    ActivityStore activity;
    ChannelListModel channelModel;
    MessageListModel messageModel;
    DispatchOptions options;
    QStringList ids;
};

// Live "new_message" events following the held ones in time, with their JSON texts and the cable
// frames that carry them.
struct NewMessages
{
    std::vector<QJsonObject> events;
    std::vector<QByteArray> texts;
    std::vector<QString> eventTexts; // the same texts as the client holds them
    std::vector<QString> frames;
};

NewMessages newMessages(int count, int after)
{
    QRandomGenerator rng(29);
    const Workspace ws = workspace();
    NewMessages out;
    out.events.reserve(size_t(count));
    out.texts.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        QJsonObject e{{"type", "new_message"},
                      {"seq", after + i + 1},
                      {"message", typicalMessage(rng, ws, baseMs + qint64(after + i) * 1000)}};
        out.texts.push_back(QJsonDocument(e).toJson(QJsonDocument::Compact));
        out.events.push_back(QJsonDocument::fromJson(out.texts.back()).object());
        out.eventTexts.push_back(QString::fromUtf8(out.texts.back()));
        const QJsonObject frame{
            {"identifier", cableIdentifier(QStringLiteral("Calvex::ChannelStreamChannel"),
                                           {{QStringLiteral("channel_id"), ws.channelId}})},
            {"message", e}};
        out.frames.push_back(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }
    return out;
}

// Time this thread spent on the CPU: on a shared machine, wall time would also count the time the
// scheduler gave to other programs.
struct CpuClock
{
    using time_point = double;
    static double now()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
};

double seconds(double a, double b)
{
    return b - a;
}

// Inputs are built once per size and reused by every run.
const NewMessages &newMessageInput(int count)
{
    static std::map<int, NewMessages> cache;
    auto it = cache.find(count);
    if (it == cache.end())
        it = cache.emplace(count, newMessages(count, 50'000)).first;
    return it->second;
}

// Two measurements taken in alternation, so that a busy spell of the machine hits both alike.
template <class A, class B>
std::pair<double, double> bestOfAlternating(int rounds, A &&a, B &&b)
{
    double ta = a();
    double tb = b();
    for (int i = 1; i < rounds; ++i) {
        ta = std::min(ta, a());
        tb = std::min(tb, b());
    }
    return {ta, tb};
}

enum class Source { EventText, Frame };

// Applies `count` new messages to a store holding 50 000, timing each run of 10 000 events apart.
std::vector<double> applyNewMessages(int count, Source source = Source::EventText)
{
    constexpr int chunk = 10'000;
    const NewMessages &input = newMessageInput(count);
    Fixture f(50'000);
    std::vector<double> times;
    for (int first = 0; first < count; first += chunk) {
        const double start = CpuClock::now();
        for (int i = first; i < std::min(count, first + chunk); ++i) {
            if (source == Source::Frame)
                f.applyFrame(input.frames[size_t(i)]);
            else
                f.applyText(input.eventTexts[size_t(i)]);
        }
        times.push_back(CpuClock::now() - start);
    }
    if (f.channels.messages(f.ws.channelId)->size() != 50'000 + count)
        std::abort();
    return times;
}

void keepBest(std::vector<double> &best, const std::vector<double> &times)
{
    if (best.empty()) {
        best = times;
        return;
    }
    for (size_t i = 0; i < times.size(); ++i)
        best[i] = std::min(best[i], times[i]);
}

double sum(const std::vector<double> &times)
{
    double total = 0;
    for (double t : times)
        total += t;
    return total;
}

// Times of `one` over `count` inputs, one per stretch of 10 000, like the applying runs.
template <class F>
std::vector<double> chunkTimes(int count, F &&one)
{
    constexpr int chunk = 10'000;
    std::vector<double> times;
    for (int first = 0; first < count; first += chunk) {
        const double start = CpuClock::now();
        for (int i = first; i < std::min(count, first + chunk); ++i)
            one(size_t(i));
        times.push_back(CpuClock::now() - start);
    }
    return times;
}

struct NewMessageTimes
{
    double small = 0;       // applying 10 000 events from their texts
    double large = 0;       // applying 100 000 events from their texts
    double largeFrames = 0; // the same from their cable frames
    double parse = 0;       // parsing those events' JSON from their texts (the parser reads UTF-8)
    double parseFrames = 0; // parsing the frames that carry them, likewise
    double parseBytes = 0;  // parsing the events' JSON alone, already in UTF-8
    double reading = 0;     // reading each event, its message as a record, from its text
};

// Every stretch of 10 000 events is measured once per round, the best of each kept. The
// measurements take turns within each round, so that a busy spell of the machine weighs on all of
// them alike instead of on whichever happened to run during it.
NewMessageTimes newMessageTimes(int small, int large, int rounds)
{
    const NewMessages &input = newMessageInput(large);
    std::vector<double> bestSmall, bestLarge, bestLargeFrames, bestParse, bestParseFrames, bestParseBytes,
        bestReading;
    for (int r = 0; r < rounds; ++r) {
        keepBest(bestSmall, applyNewMessages(small));
        keepBest(bestLarge, applyNewMessages(large));
        keepBest(bestLargeFrames, applyNewMessages(large, Source::Frame));
        keepBest(bestParse, chunkTimes(large, [&](size_t i) {
                     benchmark::DoNotOptimize(QJsonDocument::fromJson(input.eventTexts[i].toUtf8()));
                 }));
        keepBest(bestParseFrames, chunkTimes(large, [&](size_t i) {
                     benchmark::DoNotOptimize(QJsonDocument::fromJson(input.frames[i].toUtf8()));
                 }));
        keepBest(bestParseBytes, chunkTimes(large, [&](size_t i) {
                     benchmark::DoNotOptimize(QJsonDocument::fromJson(input.texts[i]));
                 }));
        keepBest(bestReading, chunkTimes(large, [&](size_t i) {
                     benchmark::DoNotOptimize(readNewMessageEvent(input.eventTexts[i]));
                 }));
    }
    return {sum(bestSmall),       sum(bestLarge),      sum(bestLargeFrames), sum(bestParse),
            sum(bestParseFrames), sum(bestParseBytes), sum(bestReading)};
}

// Reactions added and removed, edits and pins, spread over the held messages.
std::vector<QJsonObject> patchEvents(const Fixture &f, int count)
{
    QRandomGenerator rng(5);
    std::vector<QJsonObject> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString id = f.ids.at(int(rng.bounded(f.ids.size())));
        const QString actor = f.ws.people.at(int(rng.bounded(f.ws.people.size())));
        switch (i % 4) {
        case 0:
            out.push_back({{"type", "reaction_added"},
                           {"channelId", f.ws.channelId},
                           {"messageId", id},
                           {"emoji", "🎉"},
                           {"actorId", actor}});
            break;
        case 1:
            out.push_back({{"type", "reaction_removed"},
                           {"channelId", f.ws.channelId},
                           {"messageId", id},
                           {"emoji", "👍"},
                           {"actorId", actor}});
            break;
        case 2: {
            QJsonObject m = f.channels.message(f.ws.channelId, id)->toJson();
            m["content"] = QStringLiteral("edited text %1").arg(i);
            m["editedAt"] = formatTimeMs(baseMs + i);
            out.push_back({{"type", "message_updated"}, {"message", m}});
            break;
        }
        default:
            out.push_back({{"type", "message_pinned"}, {"channelId", f.ws.channelId}, {"messageId", id}});
        }
    }
    return out;
}

double patchCostPerEvent(int held)
{
    constexpr int count = 10'000;
    Fixture f(held);
    const std::vector<QJsonObject> events = patchEvents(f, count);
    const auto start = CpuClock::now();
    for (const QJsonObject &e : events)
        f.apply(e);
    return seconds(start, CpuClock::now()) / count;
}

size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Heap held by the store per message, over the compact JSON text of those messages.
double bytesPerMessageRatio()
{
    constexpr int count = 20'000;
    QRandomGenerator rng(17);
    const Workspace ws = workspace();
    std::vector<QByteArray> texts;
    texts.reserve(count);
    qsizetype textBytes = 0;
    for (int i = 0; i < count; ++i) {
        texts.push_back(
            QJsonDocument(typicalMessage(rng, ws, baseMs + qint64(i) * 1000)).toJson(QJsonDocument::Compact));
        textBytes += texts.back().size();
    }
    ChannelStore store;
    store.addMessage(ws.channelId, Message::fromJson(QJsonDocument::fromJson(texts.front()).object()));
    const size_t before = heapInUse();
    for (int i = 1; i < count; ++i)
        store.addMessage(ws.channelId, Message::fromJson(QJsonDocument::fromJson(texts[size_t(i)]).object()));
    const size_t after = heapInUse();
    const double perMessage = double(after - before) / double(count - 1);
    return perMessage / (double(textBytes) / count);
}

// Google Benchmark views of the same work, for profiling by hand.
void BM_ApplyNewMessage(benchmark::State &state)
{
    const NewMessages input = newMessages(20'000, 50'000);
    Fixture f(50'000);
    size_t i = 0;
    for (auto _ : state) {
        f.applyFrame(input.frames[i % input.frames.size()]);
        ++i;
    }
}
BENCHMARK(BM_ApplyNewMessage)->Iterations(20'000);

void BM_ParseNewMessage(benchmark::State &state)
{
    const NewMessages input = newMessages(1'000, 0);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(input.texts[i++ % input.texts.size()]));
}
BENCHMARK(BM_ParseNewMessage);

void BM_MessageFromJson(benchmark::State &state)
{
    const NewMessages input = newMessages(1'000, 0);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Message::fromJson(
            input.events[i++ % input.events.size()].value(QLatin1String("message")).toObject()));
}
BENCHMARK(BM_MessageFromJson);

void BM_ReadNewMessageFrame(benchmark::State &state)
{
    const NewMessages input = newMessages(1'000, 0);
    size_t i = 0;
    for (auto _ : state) {
        const std::optional<CableMessageFrame> parts =
            readCableMessageFrame(input.frames[i++ % input.frames.size()]);
        benchmark::DoNotOptimize(readNewMessageEvent(parts->message));
    }
}
BENCHMARK(BM_ReadNewMessageFrame);

void BM_ReadFrameEnvelope(benchmark::State &state)
{
    const NewMessages input = newMessages(1'000, 0);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(readCableMessageFrame(input.frames[i++ % input.frames.size()]));
}
BENCHMARK(BM_ReadFrameEnvelope);

void BM_ReadEventText(benchmark::State &state)
{
    const NewMessages input = newMessages(1'000, 0);
    std::vector<QString> texts;
    for (const QByteArray &t : input.texts)
        texts.push_back(QString::fromUtf8(t));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(readNewMessageEvent(texts[i++ % texts.size()]));
}
BENCHMARK(BM_ReadEventText);

void BM_ReadMessageText(benchmark::State &state)
{
    const NewMessages input = newMessages(1'000, 0);
    std::vector<QString> texts;
    for (const QJsonObject &e : input.events)
        texts.push_back(QString::fromUtf8(
            QJsonDocument(e.value(QLatin1String("message")).toObject()).toJson(QJsonDocument::Compact)));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Message::fromJsonText(texts[i++ % texts.size()]));
}
BENCHMARK(BM_ReadMessageText);

void BM_PreviewText(benchmark::State &state)
{
    const NewMessages input = newMessages(1'000, 0);
    std::vector<QString> contents;
    for (const QJsonObject &e : input.events)
        contents.push_back(
            e.value(QLatin1String("message")).toObject().value(QLatin1String("content")).toString());
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(previewText(contents[i++ % contents.size()]));
}
BENCHMARK(BM_PreviewText);

void BM_AddParsedMessage(benchmark::State &state)
{
    const NewMessages input = newMessages(20'000, 50'000);
    std::vector<Message> parsed;
    for (const QJsonObject &e : input.events)
        parsed.push_back(Message::fromJson(e.value(QLatin1String("message")).toObject()));
    Fixture f(50'000);
    size_t i = 0;
    for (auto _ : state)
        f.channels.addMessage(f.ws.channelId, parsed[i++]);
}
BENCHMARK(BM_AddParsedMessage)->Iterations(20'000);

void BM_UpdateChannelPreview(benchmark::State &state)
{
    Fixture f(10);
    int i = 0;
    for (auto _ : state)
        f.channels.updateChannel(f.ws.channelId,
                                 {{QLatin1String("lastMessageAt"), formatTimeMs(baseMs + i++)},
                                  {QLatin1String("lastMessagePreview"), QStringLiteral("preview")},
                                  {QLatin1String("lastMessageSenderName"), QStringLiteral("Sam")}});
}
BENCHMARK(BM_UpdateChannelPreview);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (qEnvironmentVariableIsSet("CALVEX_BENCH_NO_FIGURES"))
        return 0;

    const NewMessageTimes t = newMessageTimes(10'000, 100'000, 5);
    const auto [patchSmall, patchLarge] = bestOfAlternating(
        6, [] { return patchCostPerEvent(5'000); }, [] { return patchCostPerEvent(50'000); });
    const double memory = bytesPerMessageRatio();

    std::printf(
        "apply 10000: %.3f s, apply 100000: %.3f s (from frames: %.3f s), parse 100000: %.3f s (frames: "
        "%.3f s, events in UTF-8: %.3f s), reading 100000: %.3f s\n",
        t.small, t.large, t.largeFrames, t.parse, t.parseFrames, t.parseBytes, t.reading);
    std::printf("patch per event: %.2f us (5000 held), %.2f us (50000 held)\n", patchSmall * 1e6,
                patchLarge * 1e6);
    std::printf("figure state_new_message_scaling %.2f ratio goal <= 12\n", t.large / t.small);
    std::printf("figure state_new_message_vs_parse %.2f ratio goal <= 1\n", t.large / t.parse);
    // The whole path of a live message, frame included, over parsing its frame.
    std::printf("figure state_new_message_frame_vs_parse %.2f ratio goal report\n",
                t.largeFrames / t.parseFrames);
    // The severest form: the whole path, frame included, over parsing the event alone from UTF-8.
    std::printf("figure state_new_message_frame_vs_event_bytes_parse %.2f ratio goal report\n",
                t.largeFrames / t.parseBytes);
    // What the stores, the dispatch and the models add on top of reading the event.
    std::printf("figure state_new_message_beyond_record_vs_parse %.2f ratio goal report\n",
                (t.large - t.reading) / t.parse);
    std::printf("figure state_patch_scaling %.2f ratio goal <= 1.5\n", patchLarge / patchSmall);
    std::printf("figure state_bytes_per_message_ratio %.2f ratio goal <= 3\n", memory);
    benchmark::Shutdown();
    return 0;
}
