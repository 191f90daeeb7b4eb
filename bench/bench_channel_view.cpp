// The channel view's figures on the real message list and its items, each against a floor measured
// in the same run on the same renderer and window size: a bare ListView of plain Text delegates
// showing the same message texts. The messages are the devserver's large channel ("flood", 10 000
// messages as a busy team writes them), fetched page by page as the client pages it.
//
//   figure channel_switch_vs_floor <r> ratio goal <= 2
//     a channel's snapshot of 50 messages put in the store to the first frame showing them (and
//     every frame after it until the items stop moving), over the floor's model reset from no text
//     to the same 50.
//   figure channel_prepend_vs_floor <r> ratio goal <= 2
//     with the paging row in view (the Home key went there the frame before), 50 older messages
//     put in front to the next frame, over the floor inserting the same 50 texts at its top.
//   figure channel_prepend_drift <px> px goal <= 0
//     how far the first message in view moved on screen, summed over 100 such prepends.
//   figure channel_scroll_p99_vs_floor <r> ratio goal <= 1.5
//     flicking through the 10 000 messages at a fixed speed (a flick at each of 8 places spread
//     from the newest to the oldest), the 99th percentile frame time, over the floor's flicking
//     through the same texts at the same places and speed.
//   figure channel_memory_100_over_10 <r> ratio goal <= 1.1
//     peak RSS after opening 100 channels of 50 messages in turn, over peak RSS after the first 10.
//     It runs first, so that no other measurement has raised the peak.
//
// Medians are over interleaved samples (ours, then the floor, in turn): these machines are shared
// and the load changes from one second to the next.

#include "BenchTiming.h"
#include "QuickScene.h"

#include "channel/ChannelViewModel.h"
#include "channel/TimelineModel.h"
#include "common/InterfaceFont.h"

#include "client/api/ApiClient.h"
#include "client/api/resources/ApiResources.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "support/DevServer.h"
#include "support/RunTask.h"

#include <QDir>
#include <QGuiApplication>
#include <QStringListModel>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;
using bench::QuickScene;

namespace {

constexpr int kPage = 50;
constexpr int kPrepends = 100;
// A fast flick: pixels per frame, the same for our list and the floor; one at each of a few
// places spread over the channel, from its newest messages to its oldest.
constexpr qreal kFlickStep = 240;
constexpr int kFlickFrames = 50;
constexpr int kFlickSections = 8;

// The server process, stopped on the way out when a measurement cannot go on.
DevServer *g_devserver = nullptr;

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_channel_view: %s\n", qPrintable(what));
    if (g_devserver)
        g_devserver->stop();
    std::exit(1);
}

// The devserver with its large seed, signed in as the seed's first user.
struct Server
{
    Server()
    {
        qputenv("CALVEX_BIN_DIR", QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"))
                                      .absolutePath()
                                      .toLocal8Bit());
        process = std::make_unique<DevServer>(
            QStringList{QStringLiteral("--auto-approve"), QStringLiteral("--seed-large"),
                        QStringLiteral("--sim-speed"), QStringLiteral("0")});
        g_devserver = process.get();
        if (!process->start())
            fail(process->errorText());
        const QString token = process->accessTokenFor();
        if (token.isEmpty())
            fail(QStringLiteral("no access token"));
        ApiClientOptions options;
        options.baseUrl = process->baseUrl().toString();
        options.getToken = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
        client = std::make_unique<ApiClient>(options);
        api = std::make_unique<ApiResources>(client.get());
        me = runTask(api->me.profile()).id;
        for (const Channel &c : runTask(api->channels.list()))
            if (c.name == QLatin1String("flood"))
                flood = c.id;
        if (flood.isEmpty())
            fail(QStringLiteral("the large seed has no channel \"flood\""));
    }

    // One page of the flood, oldest first, older than `before` (the newest page without it).
    MessagePage page(const std::optional<QString> &before, int limit)
    {
        MessageQuery query;
        query.before = before;
        query.limit = limit;
        return runTask(api->channels.messages(flood, query));
    }

    // The whole flood, oldest first, fetched once.
    const std::vector<Message> &all()
    {
        if (!m_all.empty())
            return m_all;
        QElapsedTimer timer;
        timer.start();
        std::vector<std::vector<Message>> pages;
        std::optional<QString> before;
        for (bool more = true; more;) {
            MessagePage p = page(before, 200);
            if (p.messages.empty())
                break;
            before = p.messages.front().id;
            more = p.hasMore;
            pages.push_back(std::move(p.messages));
        }
        for (auto it = pages.rbegin(); it != pages.rend(); ++it)
            m_all.insert(m_all.end(), std::make_move_iterator(it->begin()),
                         std::make_move_iterator(it->end()));
        if (m_all.size() < 10'000)
            fail(QStringLiteral("the flood has %1 messages").arg(m_all.size()));
        std::fprintf(stderr, "flood: %zu messages fetched in %.1f s\n", m_all.size(),
                     timer.nsecsElapsed() / 1e9);
        return m_all;
    }

    // Messages [from, to) of the flood counted from the newest (0 is the newest), oldest first.
    std::vector<Message> slice(int fromNewest, int toNewest)
    {
        const std::vector<Message> &list = all();
        const int n = int(list.size());
        return {list.begin() + (n - toNewest), list.begin() + (n - fromNewest)};
    }

    ~Server() { g_devserver = nullptr; }

    std::unique_ptr<DevServer> process;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiResources> api;
    QString me;
    QString flood;

private:
    std::vector<Message> m_all;
};

Server *g_server = nullptr;

// The same messages as those of another channel.
std::vector<Message> inChannel(std::vector<Message> list, const QString &channel)
{
    for (Message &m : list)
        m.channelId = channel;
    return list;
}

QStringList textsOf(const std::vector<Message> &list)
{
    QStringList out;
    out.reserve(qsizetype(list.size()));
    for (const Message &m : list)
        out << m.content;
    return out;
}

Channel channelRecord(const QString &id)
{
    return Channel::fromJson({{"id", id}, {"name", id}, {"channelType", "public"}});
}

const QByteArray kFloorQml = bench::textListFloorQml(8, true);

const QByteArray kListQml = "import QtQuick\nimport Calvex\nMessageList {}\n";

// The stores and the channel view model the message list is given, without a server: the
// benchmark puts the pages in the store itself, as the view model does when they arrive.
struct Page
{
    Page()
    {
        ChannelViewParts parts;
        parts.channels = &store;
        parts.presence = &presence;
        parts.currentUserId = g_server->me;
        parts.currentUserName = QStringLiteral("Moi");
        view = std::make_unique<ChannelViewModel>(parts);
        view->setWindowFocused(true);
    }
    void open(const QString &channel)
    {
        if (!store.hasChannel(channel))
            store.addChannel(channelRecord(channel));
        view->setChannelId(channel);
    }

    ChannelStore store;
    PresenceStore presence;
    std::unique_ptr<ChannelViewModel> view;
};

QQuickItem *listViewOf(const QuickScene &scene)
{
    QQuickItem *view = scene.root->findChild<QQuickItem *>(QStringLiteral("message-list-view"));
    return view ? view : scene.root;
}

QQuickItem *contentOf(QQuickItem *view)
{
    return view->property("contentItem").value<QQuickItem *>();
}

// The delegates in view, top to bottom: y in the view and the item. Asked of the view by row, as
// items kept for reuse stay among the content's children where they last stood.
std::vector<std::pair<qreal, QQuickItem *>> itemsInView(QQuickItem *view)
{
    const qreal top = view->property("contentY").toReal();
    QList<int> rows;
    for (qreal y = 0; y < view->height(); y += 4) {
        int row = -1;
        QMetaObject::invokeMethod(view, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, 1),
                                  Q_ARG(qreal, top + y));
        if (row >= 0 && !rows.contains(row))
            rows << row;
    }
    std::vector<std::pair<qreal, QQuickItem *>> out;
    for (int row : rows) {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
        if (item && item->isVisible() && item->height() > 0)
            out.emplace_back(item->mapToItem(view, QPointF(0, 0)).y(), item);
    }
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return out;
}

// Where the pointer rests: off the list (on the sidebar, say) while channels open and pages
// arrive, over its middle while it is flicked with the wheel. A hovered message shows its actions.
const QPoint kPointerOff(-20, 350);
const QPoint kPointerOver(450, 350);

void pointerAt(QuickScene &scene, QPoint at)
{
    QTest::mouseMove(&scene.window, at);
    scene.frame();
}

// Where everything in view stands: it changes while items still grow or move.
QList<qreal> layoutOf(QQuickItem *view)
{
    QList<qreal> out;
    for (const auto &[y, item] : itemsInView(view))
        out << y << item->height();
    return out;
}

// Frames until what is in view stops moving (the first one at least); the seconds they took.
double settledFrames(QuickScene &scene, QQuickItem *view)
{
    double total = scene.frame();
    QList<qreal> before = layoutOf(view);
    for (int i = 0; i < 10; ++i) {
        const double next = scene.frame();
        QList<qreal> now = layoutOf(view);
        if (now == before)
            break;
        total += next;
        before = std::move(now);
    }
    return total;
}

// A list makes the items of its viewport and cache only; far more means items without a height.
void checkItemCount(QQuickItem *view)
{
    const qsizetype made = contentOf(view)->childItems().size();
    if (made > 400)
        fail(QStringLiteral("the list holds %1 items for a %2 px viewport").arg(made).arg(view->height()));
}

int messagesInView(QQuickItem *view)
{
    int n = 0;
    for (const auto &[y, item] : itemsInView(view))
        if (item->objectName().startsWith(QLatin1String("message-")))
            ++n;
    return n;
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double percentile99(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(std::ceil(double(v.size()) * 0.99)) - 1)];
}

struct Figures
{
    double switchOurs = 0, switchFloor = 0;
    double prependOurs = 0, prependFloor = 0;
    double drift = -1;
    double scrollOurs = 0, scrollFloor = 0;
    double memory = 0;
} g;

double ratio(double ours, double floor)
{
    return floor > 0 ? ours / floor : 0;
}

// Memory: 100 channels opened in turn, each with its snapshot of 50 messages fetched from the
// server as the channel opens.
void memory(benchmark::State &state)
{
    for (auto _ : state) {
        Page page;
        QuickScene scene(kListQml, {{QStringLiteral("page"), QVariant::fromValue(page.view.get())}});
        pointerAt(scene, kPointerOff);
        std::optional<QString> before;
        std::vector<Message> fetched;
        long afterTen = 0;
        for (int i = 0; i < 100; ++i) {
            // The server's answers, four snapshots at a time.
            if (fetched.size() < size_t(kPage)) {
                fetched = g_server->page(before, 4 * kPage).messages;
                before = fetched.front().id;
            }
            std::vector<Message> snapshot(fetched.end() - kPage, fetched.end());
            fetched.resize(fetched.size() - kPage);
            const QString channel = QStringLiteral("memory-%1").arg(i);
            page.open(channel);
            page.store.setMessages(channel, inChannel(std::move(snapshot), channel));
            scene.frame();
            scene.frame();
            checkItemCount(listViewOf(scene));
            if (i == 9)
                afterTen = peakRssKb();
        }
        g.memory = double(peakRssKb()) / double(afterTen);
        state.counters["after_10_MB"] = double(afterTen) / 1024;
        state.counters["after_100_MB"] = double(peakRssKb()) / 1024;
    }
    state.counters["ratio"] = g.memory;
}

// Channel switch: the view shows the new channel loading, then its 50 messages arrive.
void channelSwitch(benchmark::State &state)
{
    Page page;
    QuickScene scene(kListQml, {{QStringLiteral("page"), QVariant::fromValue(page.view.get())}});
    pointerAt(scene, kPointerOff);
    QStringListModel floorModel;
    QuickScene floor(kFloorQml, {{QStringLiteral("texts"), QVariant::fromValue(&floorModel)}});
    QQuickItem *ours = listViewOf(scene);
    QQuickItem *bare = listViewOf(floor);
    int n = 0;
    // One switch; the seconds ours and the floor took.
    auto once = [&] {
        // A different page of the flood for each channel.
        const int from = (n % 100) * kPage;
        std::vector<Message> snapshot = g_server->slice(from, from + kPage);
        const QStringList texts = textsOf(snapshot);
        const QString channel = QStringLiteral("switch-%1").arg(++n);
        page.open(channel);
        scene.frame();
        floorModel.setStringList({});
        floor.frame();
        std::vector<Message> arriving = inChannel(std::move(snapshot), channel);
        const double o = bench::seconds([&] { page.store.setMessages(channel, std::move(arriving)); }) +
                         settledFrames(scene, ours);
        const double f =
            bench::seconds([&] { floorModel.setStringList(texts); }) + settledFrames(floor, bare);
        if (messagesInView(ours) == 0)
            fail(QStringLiteral("the message list shows no message"));
        checkItemCount(ours);
        return std::pair{o, f};
    };
    for (int i = 0; i < 5; ++i)
        once();
    std::vector<double> a, b;
    for (auto _ : state) {
        const auto [o, f] = once();
        a.push_back(o);
        b.push_back(f);
    }
    g.switchOurs = bench::median(a);
    g.switchFloor = bench::median(b);
    state.counters["ours_ms"] = g.switchOurs * 1e3;
    state.counters["floor_ms"] = g.switchFloor * 1e3;
    state.counters["ratio"] = ratio(g.switchOurs, g.switchFloor);
}

// Prepending: the user went to the top of what is loaded with the Home key, where the paging row
// shows, and the next older page arrives on the next frame, as an answer from a nearby server can.
void prepend(benchmark::State &state)
{
    Page page;
    const QString channel = QStringLiteral("prepend");
    page.open(channel);
    page.store.setMessages(channel, inChannel(g_server->slice(0, kPage), channel));
    QuickScene scene(kListQml, {{QStringLiteral("page"), QVariant::fromValue(page.view.get())}});
    pointerAt(scene, kPointerOff);
    QStringListModel floorModel(textsOf(g_server->slice(0, kPage)));
    QuickScene floor(kFloorQml, {{QStringLiteral("texts"), QVariant::fromValue(&floorModel)}});
    QQuickItem *ours = listViewOf(scene);
    QQuickItem *bare = listViewOf(floor);
    scene.window.requestActivate();
    QTest::qWaitForWindowActive(&scene.window);
    ours->forceActiveFocus();
    if (!ours->hasActiveFocus())
        fail(QStringLiteral("the message list takes no keys"));
    auto oursToTop = [&] {
        QTest::keyClick(&scene.window, Qt::Key_Home);
        scene.frame();
        // The scene measured: the paging row wholly in view at the top.
        const auto *row = ours->property("footerItem").value<QQuickItem *>();
        if (!row || row->y() < ours->property("contentY").toReal())
            fail(QStringLiteral("Home does not show the paging row whole"));
    };
    auto floorToTop = [&] {
        QMetaObject::invokeMethod(bare, "positionViewAtBeginning");
        floor.frame();
    };
    oursToTop();
    std::vector<double> a, b;
    double drift = 0;
    int loaded = kPage;
    for (auto _ : state) {
        // The first message wholly in view, and where its bottom edge stands: what a message
        // shows above its text (a day heading, its sender's name) comes and goes with the message
        // before it, and the list is laid out from the bottom up.
        QString watched;
        qreal before = 0;
        for (const auto &[y, item] : itemsInView(ours))
            if (y >= 0 && item->objectName().startsWith(QLatin1String("message-"))) {
                watched = item->objectName();
                before = y + item->height();
                break;
            }
        if (watched.isEmpty())
            fail(QStringLiteral("no message in view at the top"));
        checkItemCount(ours);
        std::vector<Message> older = g_server->slice(loaded, loaded + kPage);
        const QStringList texts = textsOf(older);
        loaded += kPage;
        a.push_back(bench::seconds([&] {
            page.store.prependMessages(channel, inChannel(std::move(older), channel));
            scene.frame();
        }));
        qreal after = qQNaN();
        for (const auto &[y, item] : itemsInView(ours))
            if (item->objectName() == watched)
                after = y + item->height();
        drift += std::isnan(after) ? ours->height() : std::abs(after - before);
        b.push_back(bench::seconds([&] {
            floorModel.insertRows(0, kPage);
            for (int i = 0; i < kPage; ++i)
                floorModel.setData(floorModel.index(i), texts[i]);
            floor.frame();
        }));
        oursToTop();
        floorToTop();
    }
    g.prependOurs = bench::median(a);
    g.prependFloor = bench::median(b);
    g.drift = drift;
    state.counters["ours_ms"] = g.prependOurs * 1e3;
    state.counters["floor_ms"] = g.prependFloor * 1e3;
    state.counters["ratio"] = ratio(g.prependOurs, g.prependFloor);
    state.counters["drift_px"] = drift;
}

// Scrolling: both lists flicked upwards at the same speed at the same places of the channel.
void scroll(benchmark::State &state)
{
    Page page;
    const QString channel = QStringLiteral("scroll");
    page.open(channel);
    const std::vector<Message> &all = g_server->all();
    page.store.setMessages(channel, inChannel(all, channel));
    QuickScene scene(kListQml, {{QStringLiteral("page"), QVariant::fromValue(page.view.get())}});
    pointerAt(scene, kPointerOver);
    QStringListModel floorModel(textsOf(all));
    QuickScene floor(kFloorQml, {{QStringLiteral("texts"), QVariant::fromValue(&floorModel)}});
    pointerAt(floor, kPointerOver);
    QQuickItem *ours = listViewOf(scene);
    QQuickItem *bare = listViewOf(floor);
    QMetaObject::invokeMethod(bare, "positionViewAtEnd");
    floor.frame();
    checkItemCount(ours);
    auto step = [](QuickScene &s, QQuickItem *view) {
        const qreal top = view->property("originY").toReal();
        view->setProperty("contentY", std::max(top, view->property("contentY").toReal() - kFlickStep));
        return s.frame();
    };
    const int n = int(all.size());
    for (auto _ : state) {
        // Warm-up at the newest messages: the delegate pools fill.
        for (int i = 0; i < 20; ++i) {
            step(scene, ours);
            step(floor, bare);
        }
        std::vector<double> a, b;
        for (int section = 1; section <= kFlickSections; ++section) {
            // Our rows count from the newest message, the floor's from the oldest.
            const int fromNewest = section * n / (kFlickSections + 1);
            QMetaObject::invokeMethod(ours, "positionViewAtIndex", Q_ARG(int, fromNewest),
                                      Q_ARG(int, 0 /* ListView.Beginning */));
            scene.frame();
            QMetaObject::invokeMethod(bare, "positionViewAtIndex", Q_ARG(int, n - 1 - fromNewest),
                                      Q_ARG(int, 0 /* ListView.Beginning */));
            floor.frame();
            for (int i = 0; i < kFlickFrames; ++i) {
                a.push_back(step(scene, ours));
                b.push_back(step(floor, bare));
            }
            checkItemCount(ours);
        }
        g.scrollOurs = percentile99(a);
        g.scrollFloor = percentile99(b);
    }
    state.counters["ours_p99_ms"] = g.scrollOurs * 1e3;
    state.counters["floor_p99_ms"] = g.scrollFloor * 1e3;
    state.counters["ratio"] = ratio(g.scrollOurs, g.scrollFloor);
}

} // namespace

BENCHMARK(memory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(channelSwitch)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(prepend)->Iterations(kPrepends)->Unit(benchmark::kMillisecond);
BENCHMARK(scroll)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    useInterfaceFont();
    benchmark::Initialize(&argc, argv);
    Server server;
    g_server = &server;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g.memory > 0)
        std::printf("figure channel_memory_100_over_10 %.2f ratio goal <= 1.1\n", g.memory);
    if (g.switchFloor > 0)
        std::printf("figure channel_switch_vs_floor %.2f ratio goal <= 2\n",
                    ratio(g.switchOurs, g.switchFloor));
    if (g.prependFloor > 0) {
        std::printf("figure channel_prepend_vs_floor %.2f ratio goal <= 2\n",
                    ratio(g.prependOurs, g.prependFloor));
        std::printf("figure channel_prepend_drift %.0f px goal <= 0\n", g.drift);
    }
    if (g.scrollFloor > 0)
        std::printf("figure channel_scroll_p99_vs_floor %.2f ratio goal <= 1.5\n",
                    ratio(g.scrollOurs, g.scrollFloor));
    return 0;
}
