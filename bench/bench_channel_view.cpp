// The channel view's figures, each against a floor measured in the same run on the same renderer:
// a bare ListView of plain Text delegates showing the same message texts.
//
//   figure channel_switch_vs_floor        <r> ratio goal <= 2    (50 messages arriving to the first
//                                                                  frame showing them)
//   figure channel_prepend_vs_floor       <r> ratio goal <= 2    (50 older messages put in front,
//                                                                  main-thread time to the next frame)
//   figure channel_prepend_drift          <px> px goal <= 0      (first visible message's movement
//                                                                  over 100 prepends)
//   figure channel_scroll_p99_vs_floor    <r> ratio goal <= 1.5  (99th percentile frame time flicking
//                                                                  through 10 000 messages)
//   figure channel_memory_100_over_10     <r> ratio goal <= 1.1  (peak RSS after opening 100
//                                                                  channels over after the first 10)

#include "BenchTiming.h"

#include "channel/ChannelViewModel.h"

#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"

#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;

namespace {

constexpr int kPage = 50;
constexpr int kFlood = 10'000;

// Realistic texts: short replies, sentences, a few long paragraphs.
QString textOf(int n)
{
    static const QStringList words = QString("le la un une projet revue demain réunion client version "
                                             "livraison test serveur canal message bien merci ok voilà "
                                             "pourquoi comment fichier document tableau budget équipe")
                                         .split(' ');
    const int length = (n * 7919) % 97 < 60 ? 3 + n % 9 : (n * 31) % 97 < 80 ? 15 + n % 20 : 60 + n % 40;
    QStringList out;
    for (int i = 0; i < length; ++i)
        out << words[(n * 13 + i * 7) % words.size()];
    return out.join(' ');
}

Message messageOf(const QString &channel, int n, qint64 baseMs)
{
    Message m;
    m.id = QStringLiteral("%1-%2").arg(channel).arg(n, 6, 10, QLatin1Char('0'));
    m.channelId = channel;
    m.senderId = QStringLiteral("u%1").arg((n * 5) % 7);
    m.senderName = QStringLiteral("Personne %1").arg((n * 5) % 7);
    m.senderType = QStringLiteral("User");
    m.messageType = QStringLiteral("text");
    m.content = textOf(n);
    m.createdAt = formatTimeMs(baseMs + qint64(n) * 90'000);
    return m;
}

std::vector<Message> range(const QString &channel, int from, int to)
{
    const qint64 base = QDateTime(QDate(2026, 3, 1), QTime(8, 0)).toMSecsSinceEpoch();
    std::vector<Message> out;
    for (int n = from; n < to; ++n)
        out.push_back(messageOf(channel, n, base));
    return out;
}

QStringList textsOf(const std::vector<Message> &list)
{
    QStringList out;
    for (const Message &m : list)
        out << m.content;
    return out;
}

// One offscreen window with either our message list or the floor in it.
struct Scene
{
    explicit Scene(const QByteArray &qml, const QVariantMap &properties)
    {
        window.resize(900, 700);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/Calvex/bench/Scene.qml")));
        root = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        root->setParentItem(window.contentItem());
        root->setSize(window.size());
        QObject::connect(&window, &QQuickWindow::frameSwapped, [this] { ++frames; });
        window.show();
        frame();
    }
    ~Scene() { delete root; }
    // Waits for the next frame; the main-thread seconds until it was swapped.
    double frame()
    {
        QElapsedTimer t;
        t.start();
        const int want = frames + 1;
        window.requestUpdate();
        while (frames < want)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return t.nsecsElapsed() / 1e9;
    }
    QQuickItem *view() const
    {
        return root->objectName() == QLatin1String("floor")
                   ? root
                   : root->findChild<QQuickItem *>("message-list-view");
    }

    QQuickWindow window;
    QQmlEngine engine;
    QQuickItem *root = nullptr;
    int frames = 0;
};

const QByteArray kFloorQml =
    "import QtQuick\n"
    "ListView {\n"
    "    objectName: 'floor'\n"
    "    required property var texts\n"
    "    model: texts\n"
    "    reuseItems: true\n"
    "    delegate: Text { required property string display; width: ListView.view.width;"
    " text: display; wrapMode: Text.Wrap; padding: 8 }\n"
    "}\n";

const QByteArray kListQml = "import QtQuick\nimport Calvex\nMessageList {}\n";

struct OurList
{
    OurList()
    {
        ChannelViewParts parts;
        parts.channels = &store;
        parts.presence = &presence;
        parts.currentUserId = QStringLiteral("me");
        parts.currentUserName = QStringLiteral("Moi");
        view = std::make_unique<ChannelViewModel>(parts);
        view->setWindowFocused(true);
    }
    ChannelStore store;
    PresenceStore presence;
    std::unique_ptr<ChannelViewModel> view;
};

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double percentile99(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(std::ceil(v.size() * 0.99)) - 1)];
}

struct Figures
{
    double switchOurs = 0, switchFloor = 0;
    double prependOurs = 0, prependFloor = 0;
    double drift = 0;
    double scrollOurs = 0, scrollFloor = 0;
    double memory = 0;
} g;

// Channel switch: the snapshot's 50 messages arrive; time to the first frame showing them.
void channelSwitch(benchmark::State &state)
{
    OurList ours;
    Scene scene(kListQml, {{QStringLiteral("page"), QVariant::fromValue(ours.view.get())}});
    QStringListModel floorModel;
    Scene floor(kFloorQml, {{QStringLiteral("texts"), QVariant::fromValue(&floorModel)}});
    std::vector<double> a, b;
    int n = 0;
    for (auto _ : state) {
        const QString channel = QStringLiteral("c%1").arg(++n);
        std::vector<Message> page = range(channel, 0, kPage);
        const QStringList texts = textsOf(page);
        ours.store.addChannel(
            Channel::fromJson({{"id", channel}, {"name", channel}, {"channelType", "public"}}));
        ours.view->setChannelId(channel);
        a.push_back(bench::seconds([&] {
            ours.store.setMessages(channel, std::move(page));
            scene.frame();
        }));
        b.push_back(bench::seconds([&] {
            floorModel.setStringList(texts);
            floor.frame();
        }));
    }
    g.switchOurs = bench::median(a);
    g.switchFloor = bench::median(b);
    state.counters["ratio"] = g.switchOurs / g.switchFloor;
}

// Prepending: 50 older messages put in front, main-thread time to the next frame, and how far the
// first visible message moved on screen.
void prepend(benchmark::State &state)
{
    OurList ours;
    const QString channel = QStringLiteral("flood");
    ours.store.addChannel(Channel::fromJson({{"id", channel}, {"name", channel}, {"channelType", "public"}}));
    ours.view->setChannelId(channel);
    int oldest = kFlood - kPage;
    ours.store.setMessages(channel, range(channel, oldest, kFlood));
    Scene scene(kListQml, {{QStringLiteral("page"), QVariant::fromValue(ours.view.get())}});
    scene.frame();
    scene.frame();
    QStringListModel floorModel;
    floorModel.setStringList(textsOf(range(channel, oldest, kFlood)));
    Scene floor(kFloorQml, {{QStringLiteral("texts"), QVariant::fromValue(&floorModel)}});
    QQuickItem *view = scene.view();
    view->setProperty("contentY", view->property("contentY").toReal() - 250);
    scene.frame();
    // The message nearest the middle of the screen is watched through every prepend.
    QString watched;
    for (int n = kFlood - 1; n >= oldest && watched.isEmpty(); --n) {
        const QString id = messageOf(channel, n, 0).id;
        if (auto *item = scene.root->findChild<QQuickItem *>(QStringLiteral("message-") + id);
            item && item->isVisible()) {
            const qreal y = item->mapToScene({0, 0}).y();
            if (y > 250 && y < 450)
                watched = id;
        }
    }
    auto watchedY = [&] {
        for (QQuickItem *item : scene.root->findChildren<QQuickItem *>(QStringLiteral("message-") + watched))
            if (item->isVisible())
                return item->mapToScene({0, 0}).y();
        return qreal(-1e9);
    };
    const qreal start = watchedY();
    std::vector<double> a, b;
    double drift = 0;
    for (auto _ : state) {
        if (oldest < kPage)
            break;
        std::vector<Message> older = range(channel, oldest - kPage, oldest);
        const QStringList texts = textsOf(older);
        oldest -= kPage;
        a.push_back(bench::seconds([&] {
            ours.store.prependMessages(channel, std::move(older));
            scene.frame();
        }));
        drift = std::max(drift, std::abs(watchedY() - start));
        b.push_back(bench::seconds([&] {
            floorModel.insertRows(0, kPage);
            for (int i = 0; i < kPage; ++i)
                floorModel.setData(floorModel.index(i), texts[i]);
            floor.frame();
        }));
    }
    g.prependOurs = bench::median(a);
    g.prependFloor = bench::median(b);
    g.drift = drift;
    state.counters["ratio"] = g.prependOurs / g.prependFloor;
    state.counters["drift_px"] = drift;
}

// Scrolling: flick from the newest to the oldest of 10 000 messages, one step per frame.
void scroll(benchmark::State &state)
{
    OurList ours;
    const QString channel = QStringLiteral("flood");
    ours.store.addChannel(Channel::fromJson({{"id", channel}, {"name", channel}, {"channelType", "public"}}));
    ours.view->setChannelId(channel);
    std::vector<Message> all = range(channel, 0, kFlood);
    const QStringList texts = textsOf(all);
    ours.store.setMessages(channel, std::move(all));
    Scene scene(kListQml, {{QStringLiteral("page"), QVariant::fromValue(ours.view.get())}});
    scene.frame();
    QStringList reversed = texts;
    std::reverse(reversed.begin(), reversed.end());
    QStringListModel floorModel(texts);
    Scene floor(kFloorQml, {{QStringLiteral("texts"), QVariant::fromValue(&floorModel)}});
    constexpr int kSteps = 600;
    constexpr qreal kStep = 120;
    for (auto _ : state) {
        std::vector<double> a, b;
        QQuickItem *ov = scene.view();
        QQuickItem *fv = floor.view();
        for (int i = 0; i < kSteps; ++i) {
            ov->setProperty("contentY", ov->property("contentY").toReal() - kStep);
            a.push_back(scene.frame());
            fv->setProperty("contentY", fv->property("contentY").toReal() + kStep);
            b.push_back(floor.frame());
        }
        g.scrollOurs = percentile99(a);
        g.scrollFloor = percentile99(b);
    }
    state.counters["ratio"] = g.scrollOurs / g.scrollFloor;
}

// Memory: 100 channels of 50 messages opened in turn.
void memory(benchmark::State &state)
{
    OurList ours;
    Scene scene(kListQml, {{QStringLiteral("page"), QVariant::fromValue(ours.view.get())}});
    for (auto _ : state) {
        long afterTen = 0;
        for (int i = 0; i < 100; ++i) {
            const QString channel = QStringLiteral("m%1").arg(i);
            ours.store.addChannel(
                Channel::fromJson({{"id", channel}, {"name", channel}, {"channelType", "public"}}));
            ours.view->setChannelId(channel);
            ours.store.setMessages(channel, range(channel, 0, kPage));
            scene.frame();
            scene.frame();
            if (i == 9)
                afterTen = peakRssKb();
        }
        g.memory = double(peakRssKb()) / double(afterTen);
    }
    state.counters["ratio"] = g.memory;
}

} // namespace

BENCHMARK(channelSwitch)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(prepend)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(scroll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(memory)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("figure channel_switch_vs_floor %.2f ratio goal <= 2\n", g.switchOurs / g.switchFloor);
    std::printf("figure channel_prepend_vs_floor %.2f ratio goal <= 2\n", g.prependOurs / g.prependFloor);
    std::printf("figure channel_prepend_drift %.0f px goal <= 0\n", g.drift);
    std::printf("figure channel_scroll_p99_vs_floor %.2f ratio goal <= 1.5\n", g.scrollOurs / g.scrollFloor);
    std::printf("figure channel_memory_100_over_10 %.2f ratio goal <= 1.1\n", g.memory);
    return 0;
}
