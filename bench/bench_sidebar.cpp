// The channel sidebar's live-update figure, against a floor measured in the same run on the same
// renderer:
//
//   figure sidebar_unread_update_vs_floor <r> ratio goal <= 2
//     main-thread time from applying one "unread_update" event (count, mentions and the latest
//     message, as the server sends it) to the next frame, with the home section of 200 channels
//     and 50 conversations on screen, over changing the text of one row of a bare ListView of 200
//     rows to the next frame.

#include "ActivityFeedModel.h"
#include "SidebarModel.h"

#include "BenchTiming.h"
#include "QuickScene.h"
#include "client/realtime/dispatch/RealtimeDispatch.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "client/state/records/Channel.h"
#include "client/storage/LocalStorage.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>
#include <QTemporaryDir>

#include <cstdio>

// Keeps two scenes alive in one process, one fed by the stores through a SidebarModel and one by a
// QStringListModel, and times a single change in each, floor first, then sidebar. The setup and
// five untimed pairs come before the timed loop, so first-time costs stay out of the figures. Each
// pair adds to two running totals that main divides once the benchmarks are done, while the
// benchmark's own counter reports the median of the per-pair ratios.
Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;

namespace {

struct Scene : bench::QuickScene
{
    Scene(const QByteArray &qml, const QVariantMap &properties) : QuickScene(qml, properties, {256, 900}) {}
};

const QByteArray kFloorQml = bench::textListFloorQml(6);

const QByteArray kSidebarQml = "import QtQuick\nimport Calvex\nChannelSidebar {}\n";

// Builds the record from its index alone: 0 to 199 are channels, 200 and up direct conversations.
// With 250 records, the favourites are 5, 45, 85, 125, 165, 205 and 245. The minute wraps at 60,
// so index 65 gets 10:05.
Channel channel(int i)
{
    const bool direct = i >= 200;
    return Channel::fromJson(
        {{"id", QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar('0'))},
         {"name", direct ? QStringLiteral("Personne %1").arg(i) : QStringLiteral("canal-%1").arg(i)},
         {"channelType", direct ? "direct" : (i % 7 == 0 ? "private" : "public")},
         {"isFavorite", i % 40 == 5},
         {"createdAt", "2026-11-01T10:00:00.000Z"},
         {"lastMessageAt", QStringLiteral("2026-12-01T10:%1:00.000Z").arg(i % 60, 2, 10, QChar('0'))},
         {"lastMessagePreview", "Je regarde ça cet après-midi."}});
}

double g_ours = 0, g_floor = 0;

void unreadUpdate(benchmark::State &state)
{
    // Declaration order matters from here on: locals are destroyed in reverse, so each scene goes
    // before the models it shows, the model before its stores, and the storage before its
    // directory.
    QTemporaryDir dir;
    LocalStorage storage(dir.filePath(QStringLiteral("local-storage.json")));
    ChannelStore store;
    PresenceStore presence;
    std::vector<Channel> channels;
    for (int i = 0; i < 250; ++i)
        channels.push_back(channel(i));
    store.setChannels(channels);
    SidebarModel model;
    model.setParts(&store, &presence, &storage);
    ActivityFeedModel activity;
    Scene ours(kSidebarQml, {{QStringLiteral("model"), QVariant::fromValue(&model)},
                             {QStringLiteral("activityModel"), QVariant::fromValue(&activity)}});

    QStringList texts;
    for (int i = 0; i < 200; ++i)
        texts << QStringLiteral("canal-%1").arg(i);
    QStringListModel floorModel(texts);
    Scene floor(kFloorQml, {{QStringLiteral("texts"), QVariant::fromValue(&floorModel)}});

    // A channel on screen, as the event of a new message in it says.
    const QString id = channels[3].id;
    // Both lambdas advance this counter. The warm-up ends at 10 and the timed loop runs the floor
    // first, so the sidebar sees 12, 14, 16 and so on: counts 0, 2, 4, with mentions at 0. The
    // preview and the floor's text still differ on every call.
    int n = 0;
    auto applyOurs = [&] {
        ++n;
        applyRealtimeEvent(
            store, presence,
            RealtimeEvent(
                QJsonObject{{"type", "unread_update"},
                            {"channelId", id},
                            {"count", n % 12},
                            {"mentions", n % 2},
                            {"lastMessage", QJsonObject{{"at", channels[3].lastMessageAt.value_or(QString())},
                                                        {"preview", QStringLiteral("message %1").arg(n)},
                                                        {"senderName", "Léa"}}}}),
            nullptr);
        ours.frame();
    };
    auto applyFloor = [&] {
        ++n;
        floorModel.setData(floorModel.index(3), QStringLiteral("canal-3 (%1)").arg(n));
        floor.frame();
    };
    for (int i = 0; i < 5; ++i) {
        applyOurs();
        applyFloor();
    }
    std::vector<double> ratios;
    for (auto _ : state) {
        const double f = bench::seconds(applyFloor);
        const double o = bench::seconds(applyOurs);
        g_ours += o;
        g_floor += f;
        ratios.push_back(o / f);
    }
    state.counters["ratio"] = bench::median(ratios);
}

} // namespace

// The fixed iteration count keeps the library from calling the function again to find one, which
// would add those trial runs to the totals.
BENCHMARK(unreadUpdate)->Iterations(200)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must precede QGuiApplication, which picks its platform plugin when constructed; a value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Divides total by total, so slow pairs weigh more: 2 ms over 1 and 9 ms over 3 give 11 / 4 =
    // 2.75. When a filter skips the benchmark, the floor total stays 0 and 0.00 is printed.
    std::printf("figure sidebar_unread_update_vs_floor %.2f ratio goal <= 2\n",
                g_floor > 0 ? g_ours / g_floor : 0.0);
    return 0;
}
