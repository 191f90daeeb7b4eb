// The search modal and the settings dialog on screen, each against a floor measured in the same
// run on the same renderer:
//
//   figure search_keystroke_frame <r> ratio goal <= 2
//     main-thread time from one keystroke in the open search modal's field (a letter typed or
//     erased, over 500 channels) to the next frame showing the local channel results, over
//     changing the 8 texts of a bare ListView to the next frame.
//   figure settings_open_frame <r> ratio goal <= 2
//     a click on a button that opens the settings dialog (made on demand by the frame's
//     OverlayLoader) to its first frame, over the same click opening an empty Modal of the kit the
//     same way.

#include "BenchTiming.h"
#include "QuickScene.h"
#include "client/state/ChannelStore.h"
#include "client/storage/LocalStorage.h"
#include "client/util/Clock.h"
#include "search/SearchModel.h"
#include "support/QuickFixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;
using calvex::test::QuickFixture;

namespace {

void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "bench_search_views: %s\n", what);
        std::exit(1);
    }
}

// A scene of the Calvex module in the offscreen fixture's window, timed to its frames without
// the fixture's polling waits.
struct Scene
{
    explicit Scene(const QByteArray &qml, const QVariantMap &properties = {})
    {
        root = ui.loadQml(qml, properties);
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(ui.errors()));
            std::exit(1);
        }
        QObject::connect(ui.window(), &QQuickWindow::frameSwapped, [this] { ++frames; });
        frame();
    }
    void frame()
    {
        const int want = frames + 1;
        ui.window()->update();
        while (frames < want)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QQuickItem *find(const QString &name) const { return ui.find(name); }
    void click(const QString &name)
    {
        QQuickItem *item = find(name);
        require(item, "nothing to click");
        QTest::mouseClick(ui.window(), Qt::LeftButton, {}, QuickFixture::scenePoint(item));
    }

    QuickFixture ui;
    QQuickItem *root = nullptr;
    int frames = 0;
};

// --- search_keystroke_frame ---------------------------------------------------------------

const QByteArray kListFloorQml = bench::textListFloorQml(8);

const QByteArray kSearchQml = "import QtQuick\n"
                              "import Calvex\n"
                              "Item {\n"
                              "    property alias modal: modal\n"
                              "    SearchModal { id: modal; workspace: null }\n"
                              "}\n";

std::vector<Channel> channels(int n)
{
    static const char *words[] = {"projet",  "équipe", "général", "support", "client",  "design",
                                  "produit", "marché", "site",    "web",     "données", "réunion"};
    std::vector<Channel> out;
    for (int i = 0; i < n; ++i) {
        Channel c;
        c.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar('0'));
        c.name = QString::fromUtf8(words[i % 12]) + QLatin1Char('-') +
                 QString::fromUtf8(words[(i / 12) % 12]) + QLatin1Char('-') + QString::number(i);
        c.channelType = QStringLiteral("public");
        out.push_back(c);
    }
    return out;
}

double g_searchRatio = 0;

void searchKeystroke(benchmark::State &state)
{
    QTemporaryDir dir;
    LocalStorage storage(dir.filePath(QStringLiteral("local-storage.json")));
    ManualClock clock; // never moved: only the local channel results, no server search
    ChannelStore store(&clock);
    store.setChannels(channels(500));
    Scene ours(kSearchQml);
    QObject *modal = ours.root->property("modal").value<QObject *>();
    auto *model = modal->findChild<SearchModel *>();
    require(model, "no search model in the modal");
    model->setSources(ViewSources{&store, nullptr, nullptr, &storage, &clock, QString()});
    modal->setProperty("isOpen", true);
    QQuickItem *field = nullptr;
    for (int i = 0; i < 400 && !(field && field->hasActiveFocus()); ++i) {
        ours.frame();
        field = ours.find(QStringLiteral("search-modal-input"));
    }
    require(field && field->hasActiveFocus(), "the search field never took the focus");
    QTest::sendKeyEvent(QTest::Click, ours.ui.window(), Qt::Key_unknown, QStringLiteral("p"), Qt::NoModifier);
    ours.frame();

    QStringList texts;
    for (int i = 0; i < 8; ++i)
        texts << QStringLiteral("canal-%1").arg(i);
    QStringListModel floorModel(texts);
    Scene floor(kListFloorQml, {{QStringLiteral("texts"), QVariant::fromValue(&floorModel)}});

    // "p" <-> "pr": each keystroke changes the matched channels.
    bool typed = false;
    auto keyOurs = [&] {
        if (typed)
            QTest::keyClick(ours.ui.window(), Qt::Key_Backspace);
        else
            QTest::sendKeyEvent(QTest::Click, ours.ui.window(), Qt::Key_unknown, QStringLiteral("r"),
                                Qt::NoModifier);
        typed = !typed;
        ours.frame();
    };
    int n = 0;
    auto changeFloor = [&] {
        ++n;
        QStringList next;
        for (int i = 0; i < 8; ++i)
            next << QStringLiteral("canal-%1-%2").arg(i).arg(n);
        floorModel.setStringList(next);
        floor.frame();
    };
    for (int i = 0; i < 6; ++i) {
        keyOurs();
        changeFloor();
    }
    require(model->rowCount() > 0 && model->rowCount() <= SearchModel::maxChannels,
            "no channel results shown");
    for (auto _ : state)
        g_searchRatio = bench::interleavedRatio(changeFloor, keyOurs, 10);
    state.counters["ratio"] = g_searchRatio;
}

// --- settings_open_frame -------------------------------------------------------------------

// A button that makes the dialog on demand, through the loader the frame opens its dialogs with.
QByteArray openerQml(const QByteArray &file, const QByteArray &properties)
{
    return "import QtQuick\n"
           "import Calvex\n"
           "Item {\n"
           "    id: scene\n"
           "    property bool open: false\n"
           "    Rectangle { objectName: 'opener'; width: 40; height: 40\n"
           "        MouseArea { anchors.fill: parent; onClicked: scene.open = true } }\n"
           "    OverlayLoader { open: scene.open; file: '" +
           file + "'; properties: (" + properties +
           ") }\n"
           "}\n";
}

double g_settingsRatio = 0;

void settingsOpen(benchmark::State &state)
{
    Scene ours(openerQml("../admin/SettingsDialog.qml", "{ 'workspace': null, 'isOpen': true }"));
    Scene floor(openerQml("../common/Modal.qml", "{ 'isOpen': true }"));
    // Timed: the click to the first frame with the dialog (its construction included); its
    // closing and the frame after are not.
    auto open = [](Scene &scene) {
        return [&scene] {
            scene.click(QStringLiteral("opener"));
            scene.frame();
        };
    };
    auto close = [](Scene &scene) {
        scene.root->setProperty("open", false);
        // The Loader lets the dialog go with deleteLater, which only an event loop's turn runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        scene.frame();
        scene.frame();
    };
    auto ourStep = open(ours);
    auto floorStep = open(floor);
    ourStep();
    QPointer<QQuickItem> tab = ours.find(QStringLiteral("settings-tab-profile"));
    require(tab && tab->isVisible(), "the settings dialog did not open");
    close(ours);
    require(!tab || !tab->isVisible(), "the settings dialog did not close");
    floorStep();
    close(floor);
    auto settle = [&] {
        close(ours);
        close(floor);
    };
    for (auto _ : state) {
        std::vector<double> ratios;
        for (int round = 0; round < 15; ++round) {
            double f = 0, o = 0;
            for (int i = 0; i < 5; ++i) {
                f += bench::seconds(floorStep);
                settle();
                o += bench::seconds(ourStep);
                settle();
            }
            ratios.push_back(o / f);
        }
        g_settingsRatio = bench::median(std::move(ratios));
    }
    state.counters["ratio"] = g_settingsRatio;
}

} // namespace

BENCHMARK(searchKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(settingsOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("figure search_keystroke_frame %.2f ratio goal <= 2\n", g_searchRatio);
    std::printf("figure settings_open_frame %.2f ratio goal <= 2\n", g_settingsRatio);
    return 0;
}
