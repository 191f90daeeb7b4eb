// The composer's figures, each side by side with its floor in one run:
//   figure composer_typing_p99       <r> ratio goal <= 1.5   keystroke to next frame, 99th percentile, in
//                                                           MessageComposer holding a 2 000-character draft
//                                                           with 20 chips, marks and spell checking, against
//                                                           a bare TextArea holding the same plain text
//   figure composer_serialize        <r> ratio goal <= 1     serializeMessageContent of that draft against
//                                                           QTextDocument::toMarkdown of the same document
//   figure composer_upload_50mb      <r> ratio goal <= 1.25  a 50 MB file uploaded by the composer to the
//                                                           devserver against curl to the same endpoint

#include "BenchTiming.h"

#include "composer/ComposerEditor.h"
#include "composer/ComposerModel.h"
#include "composer/ContentFormat.h"
#include "composer/SpellChecker.h"

#include "client/api/ApiClient.h"
#include "client/api/resources/ApiResources.h"
#include "client/realtime/drafts/LocalDraftStorage.h"
#include "client/state/ChannelStore.h"
#include "client/storage/LocalStorage.h"
#include "support/DevServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <cstdio>

// Times the composer against three floors and prints each result as ours divided by the floor, so
// lower is better. The same draft text feeds the typing and serializing ratios and the registered
// benchmarks; the upload ratio instead drives a ComposerModel against a local DevServer. Typing is
// measured in real Quick windows by waiting for the frame after each key. main needs its
// QGuiApplication first, then runs the registered benchmarks, then the three ratios in turn, and
// prints the figures together at the end. The plugin import here links in the Calvex QML module
// that the inline QML imports.
Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;
using namespace calvex::composer;

namespace {

// About 2 000 characters: paragraphs with marks and links, a list, a quote, a code block and 20
// chips of the three kinds.
QString draftText()
{
    QString text;
    const QStringList words = {QStringLiteral("réunion"), QStringLiteral("budget"),
                               QStringLiteral("demain"),  QStringLiteral("équipe"),
                               QStringLiteral("projet"),  QStringLiteral("livraison")};
    int chip = 0;
    // The loop stops on size, since line lengths vary with the marks. Every line takes one chip,
    // and it takes at least 20 lines to pass 1 900 characters, so all 20 chips go in.
    for (int line = 0; text.size() < 1900; ++line) {
        QString l;
        if (line % 7 == 3)
            l += QStringLiteral("- ");
        if (line % 11 == 5)
            l += QStringLiteral("> ");
        for (int w = 0; w < 8; ++w) {
            const QString word = words[(line * 8 + w) % words.size()];
            if (w == 2)
                l += QStringLiteral("**") + word + QStringLiteral("** ");
            else if (w == 5)
                l += QLatin1Char('*') + word + QStringLiteral("* ");
            else
                l += word + QLatin1Char(' ');
        }
        if (chip < 20) {
            const char triggers[] = {'@', '#', '+'};
            // The trigger cycles with the chip number, giving 7 "@", 7 "#" and 6 "+". arg() fills
            // both %1, so chip 4 reads "#[Nom 4](0a1b2c3d-4) ".
            l += QLatin1Char(triggers[chip % 3]) + QStringLiteral("[Nom %1](0a1b2c3d-%1) ").arg(chip);
            ++chip;
        }
        if (line % 5 == 4)
            l += QStringLiteral("[lien](https://example.org/%1)").arg(line);
        // Trimming drops the space left after the last word or chip before the line break goes on.
        text += l.trimmed() + QLatin1Char('\n');
    }
    text += QStringLiteral("```cpp\nint main() { return 0; }\n```");
    return text;
}

// Shows one QML item in a window of its own and times keys by watching the count of swapped
// frames. The composer and the bare TextArea both go through it, so the waiting costs are the same
// on each side.
struct Keystrokes
{
    QQuickWindow window;
    QQmlEngine engine;
    QObject *root = nullptr;
    // Set by the caller after construction, because the item is found through a property of
    // `root`. While it is null, type() leaves the focus where it is.
    QQuickItem *input = nullptr;
    // Raised on each swapped frame. Waiters read it first and then wait for it to grow, so only
    // the change matters.
    int frames = 0;

    explicit Keystrokes(const QByteArray &qml)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/Calvex/bench/Keystrokes.qml")));
        root = component.create();
        // create() returns null when the QML has an error. No figure can come of that, so the
        // whole program ends here with the reason.
        if (!root) {
            std::fprintf(stderr, "bench_composer: %s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        // A created item has no visual parent, and without one the window would never draw it.
        auto *item = qobject_cast<QQuickItem *>(root);
        item->setParentItem(window.contentItem());
        item->setSize({900, 600});
        window.resize(900, 600);
        QObject::connect(&window, &QQuickWindow::frameSwapped, [this] { ++frames; });
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // Gets the cost of the first rendering out of the way before any key is timed.
        waitFrame();
    }
    // Members are destroyed after this body runs, so the item goes while its window and engine
    // still exist.
    ~Keystrokes() { delete root; }

    void waitFrame()
    {
        // Read before update() so that the requested frame cannot be missed. update() asks for a
        // frame even if nothing changed; after 5 seconds the wait gives up without an error.
        const int before = frames;
        window.update();
        QTest::qWaitFor([&] { return frames > before; }, 5000);
    }

    // Milliseconds from each key press to the frame that shows it. The two windows take turns:
    // each is made the active one, with the keyboard in `input`, before its keys go in.
    std::vector<double> type(int count)
    {
        window.requestActivate();
        (void)QTest::qWaitForWindowActive(&window);
        if (input)
            input->forceActiveFocus();
        // Lets the drawing caused by the focus change finish, so that it does not count towards
        // the first key.
        waitFrame();
        std::vector<double> out;
        // The space closes a word after ten letters: 60 keys make five whole words and the first
        // five letters of a sixth.
        const QString letters = QStringLiteral("abcdefghij ");
        for (int i = 0; i < count; ++i) {
            const QString c(letters[i % letters.size()]);
            // Both the count and the timer are taken before the key is sent, so the handling of
            // the event, which runs inside sendKeyEvent, is part of the time. A key whose frame
            // never comes is recorded at about 5 000 ms.
            const int before = frames;
            QElapsedTimer t;
            t.start();
            QTest::sendKeyEvent(QTest::Click, &window, Qt::Key_unknown, c, Qt::NoModifier);
            QTest::qWaitFor([&] { return frames > before; }, 5000);
            out.push_back(t.nsecsElapsed() / 1e6);
        }
        return out;
    }
};

// Sorts its own copy and takes the index rounded down: for 60 samples, 59 * 0.99 = 58.41 gives
// index 58, the second slowest, so a single outlier is left out. No samples give 0.
double percentile99(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[size_t(double(v.size() - 1) * 0.99)];
}

// Restores the draft in a MessageComposer, puts its plain text in a TextArea, then types 60 keys
// in each by turns. The result is the median of five ratios of 99th percentiles.
double typingRatio()
{
    QTemporaryDir dir;
    // These are declared before `ours`, so they outlive the composer's model, which is handed
    // pointers to them.
    LocalStorage storage(dir.filePath(QStringLiteral("local-storage.json")));
    LocalDraftStorage drafts(storage);
    ChannelStore store;
    SpellChecker checker(SpellChecker::defaultDictionaries(), SpellChecker::personalFileIn(dir.path()));
    const QString text = draftText();

    // The composer itself, as the channel view shows it (its parts given here instead of a
    // workspace's), with the draft restored the way opening the channel does.
    Keystrokes ours(R"(
import QtQuick
import Calvex
Item {
    property alias composer: composer
    MessageComposer { id: composer; workspace: null; width: parent.width; anchors.bottom: parent.bottom }
}
)");
    auto *composer = ours.root->property("composer").value<QObject *>();
    auto *editor = composer->property("controller").value<ComposerEditor *>();
    auto *model = composer->property("model").value<ComposerModel *>();
    // The draft has to be stored, and the parts given, before the channel is set: setting the
    // channel is what restores the draft.
    drafts.setItem(ComposerModel::draftKey(QStringLiteral("0a1b2c3d-0000")), text);
    model->setParts({&store, &drafts, nullptr, nullptr, &checker});
    model->setChannelId(QStringLiteral("0a1b2c3d-0000"));
    // Spell checking of the restored text finishes here, or it would slow the first round.
    checker.waitForIdle();
    ours.input = editor->editor();

    // The floor shows the parsed text, without the mark and chip syntax, so both sides hold the
    // same words.
    QTextDocument plainDocument;
    parseMessageContent(text, plainDocument);
    Keystrokes bare(R"(
import QtQuick
import QtQuick.Controls.Basic
Item {
    property alias area: area
    TextArea { id: area; anchors.fill: parent; wrapMode: TextEdit.Wrap; focus: true }
}
)");
    auto *area = bare.root->property("area").value<QQuickItem *>();
    area->setProperty("text", plainDocument.toPlainText());
    // characterCount() includes the final paragraph separator, so the end of the text is one less.
    // Keys then go in after the last character.
    area->setProperty("cursorPosition", plainDocument.characterCount() - 1);
    bare.input = area;

    std::vector<double> ratios;
    for (int round = 0; round < 5; ++round) {
        const double b = percentile99(bare.type(60));
        const double o = percentile99(ours.type(60));
        // Checks started by these keys must not run on into the bare window's next turn.
        checker.waitForIdle();
        ratios.push_back(o / b);
    }
    return bench::median(ratios);
}

// Both sides read one document parsed beforehand, so parsing is not timed. The floor is the first
// argument, and DoNotOptimize keeps the unused results from being optimized away.
double serializeRatio()
{
    QTextDocument document;
    parseMessageContent(draftText(), document);
    return bench::interleavedRatio([&] { benchmark::DoNotOptimize(document.toMarkdown()); },
                                   [&] { benchmark::DoNotOptimize(serializeMessageContent(document)); }, 200);
}

double uploadRatio()
{
    // The bin directory beside this program's own: from build/bench it gives build/bin.
    qputenv("CALVEX_BIN_DIR", QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"))
                                  .absolutePath()
                                  .toLocal8Bit());
    // The 64 MB body limit leaves room for the 50 MB file and its multipart framing.
    DevServer server({QStringLiteral("--auto-approve"), QStringLiteral("--max-body-mb"), QStringLiteral("64"),
                      QStringLiteral("--sim-speed"), QStringLiteral("0")});
    if (!server.start()) {
        std::fprintf(stderr, "bench_composer: %s\n", qPrintable(server.errorText()));
        return 0;
    }
    const QString token = server.accessTokenFor();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    {
        // The inner scope closes the file, which flushes it, before either side reads it.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1024 * 1024, 'z');
        for (int i = 0; i < 50; ++i)
            file.write(block);
    }
    ApiClientOptions options;
    options.baseUrl = server.baseUrl().toString();
    options.getToken = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
    ApiClient client(options);
    ApiResources api(&client);
    LocalStorage storage(dir.filePath(QStringLiteral("local-storage.json")));
    LocalDraftStorage drafts(storage);
    ChannelStore store;
    QQuickWindow window;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport Calvex\nItem { property alias controller: c\n"
        "TextEdit { id: a; textFormat: TextEdit.RichText }\nComposerEditor { id: c; editor: a } }",
        QUrl(QStringLiteral("qrc:/Calvex/bench/Upload.qml")));
    std::unique_ptr<QObject> root(component.create());
    // Declared after everything it is given pointers to, so it is destroyed before them.
    ComposerModel model;
    model.setParts({&store, &drafts, &api.channels, nullptr, nullptr});
    model.setEditor(root->property("controller").value<ComposerEditor *>());
    model.setChannelId(QStringLiteral("0a1b2c3d-0000"));

    const QString url = server.baseUrl().toString() + QStringLiteral("/calvex/api/v1/uploads");
    // The time includes starting the curl process. The reply is thrown away.
    auto viaCurl = [&] {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                    QStringLiteral("-H"), QStringLiteral("Authorization: Bearer ") + token,
                    QStringLiteral("-F"), QStringLiteral("file=@") + path, url});
        curl.waitForFinished(120000);
    };
    auto viaComposer = [&] {
        // A running event loop, as in the app: the body is written as the socket drains, and a
        // polling wait (qWaitFor sleeps between its checks) would hold every piece back.
        QEventLoop loop;
        // The timed span runs from addFiles to this signal, or to the two-minute limit. With the
        // loop as receiver, the connection and the timer end with it, so nothing is left over for
        // the next round.
        QObject::connect(&model, &ComposerModel::sendRequested, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        model.addFiles({QUrl::fromLocalFile(path)});
        model.send();
        loop.exec();
    };
    // One untimed upload each way, so first-use costs stay out of the rounds.
    viaCurl();
    viaComposer();
    std::vector<double> ratios;
    for (int round = 0; round < 5; ++round) {
        const double c = bench::seconds(viaCurl);
        const double o = bench::seconds(viaComposer);
        ratios.push_back(o / c);
    }
    return bench::median(ratios);
}

// Gives the absolute time behind serializeRatio, as BM_ToMarkdown does for its floor.
void BM_Serialize(benchmark::State &state)
{
    QTextDocument document;
    parseMessageContent(draftText(), document);
    for (auto _ : state)
        benchmark::DoNotOptimize(serializeMessageContent(document));
}
BENCHMARK(BM_Serialize);

void BM_ToMarkdown(benchmark::State &state)
{
    QTextDocument document;
    parseMessageContent(draftText(), document);
    for (auto _ : state)
        benchmark::DoNotOptimize(document.toMarkdown());
}
BENCHMARK(BM_ToMarkdown);

void BM_Parse(benchmark::State &state)
{
    const QString text = draftText();
    for (auto _ : state) {
        // A fresh document each time, so every parse starts from empty; making and destroying it
        // is timed too.
        QTextDocument document;
        parseMessageContent(text, document);
    }
}
BENCHMARK(BM_Parse);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QGuiApplication, which picks its platform plugin when constructed. A
    // platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double typing = typingRatio();
    const double serialize = serializeRatio();
    const double upload = uploadRatio();
    std::printf("figure composer_typing_p99 %.2f ratio goal <= 1.5\n", typing);
    std::printf("figure composer_serialize %.2f ratio goal <= 1\n", serialize);
    std::printf("figure composer_upload_50mb %.2f ratio goal <= 1.25\n", upload);
    benchmark::Shutdown();
    return 0;
}
