// Message content rendering against its floors, on a corpus of typical chat messages (short texts,
// mentions, links, now and then a list, a quote or code), all timed side by side in one run.
//
//   figure content_pipeline_vs_cmark   <r> ratio goal <= 2    (our pipeline / cmark-gfm to HTML)
//   figure content_layout_vs_qt_markdown <r> ratio goal <= 1  (pipeline + layout of the parts in the
//                                                              items that draw them / QTextDocument::
//                                                              setMarkdown + layout)
//
// Both sides lay out with the interface's face (Inter at 14 pixels) at the same width, and every
// item is made to lay out again for each part, even when it was given the same text before.
//   figure content_cache_hit_vs_miss   <r> ratio goal <= 0.05
//   figure content_cached_bytes_ratio  <r> ratio goal report  (bytes held per cached message /
//                                                              bytes of its content)
#include "ContentCache.h"
#include "ContentParts.h"
#include "common/InterfaceFont.h"
#include "content/ContentTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace calvex;

namespace {

const char *const openings[] = {"Merci",       "Super",      "Ok pour moi",    "Bonjour à tous",
                                "Petit point", "Je regarde", "C'est en ligne", "Bonne idée",
                                "Rappel",      "Question"};
const char *const middles[] = {
    "la revue du plan est prévue demain à dix heures",
    "le déploiement est passé sans souci",
    "on se voit jeudi pour la démo client",
    "j'ai mis à jour le ticket avec les captures",
    "il faudrait relire la section sur les tarifs",
    "les tests passent enfin sur la branche principale",
};
const char *const people[] = {"@[Claire Martin](0c1a2b3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d)",
                              "@[Julien Bernard](1d2e3f40-5a6b-4c7d-8e9f-0a1b2c3d4e5f)",
                              "@[Analyste](2e3f4051-6b7c-4d8e-9fa0-1b2c3d4e5f60)"};

// One typical message: mostly a sentence or two; sometimes a mention, a link, bold words, a
// channel, a list, a quote or a code block.
QString typicalMessage(QRandomGenerator &rng)
{
    auto pick = [&](const auto &list) { return QString::fromUtf8(list[rng.bounded(int(std::size(list)))]); };
    QString m = pick(openings);
    const quint32 shape = rng.bounded(20);
    if (shape < 4)
        m = pick(people) + QLatin1String(" ") + m.toLower();
    m += QLatin1String(", ") + pick(middles);
    if (shape == 4 || shape == 5)
        m += QLatin1String(" : https://calvex.example/docs/") + QString::number(rng.bounded(1000));
    if (shape == 6)
        m += QLatin1String(" dans #[produit](7a7a7a7a-0000-4000-8000-000000000001)");
    if (shape == 7)
        m += QLatin1String(" **avant vendredi**");
    m += rng.bounded(3) == 0 ? QLatin1String(" :)") : QLatin1String(".");
    if (shape == 8)
        m += QString::fromUtf8("\n\n- relire le plan\n- valider les maquettes\n- préparer la démo");
    if (shape == 9)
        m += QLatin1String("\n\n```bash\nmake test && make bench\n```");
    if (shape == 10)
        m += QString::fromUtf8("\nLe champ `total` est vide dans l'export.");
    if (shape == 11)
        m = QLatin1String("> ") + m + QString::fromUtf8("\n\nD'accord avec ça.");
    return m;
}

const std::vector<QString> &corpus()
{
    static const std::vector<QString> texts = [] {
        QRandomGenerator rng(16);
        std::vector<QString> out;
        for (int i = 0; i < 400; ++i)
            out.push_back(typicalMessage(rng));
        return out;
    }();
    return texts;
}

const std::vector<QByteArray> &corpusUtf8()
{
    static const std::vector<QByteArray> texts = [] {
        std::vector<QByteArray> out;
        for (const QString &t : corpus())
            out.push_back(t.toUtf8());
        return out;
    }();
    return texts;
}

ContentPalette palette()
{
    ContentPalette p;
    p.link = QStringLiteral("#4338ca");
    p.codeText = QStringLiteral("#db2777");
    p.codeBackground = QStringLiteral("#f3f4f6");
    p.tableBorder = QStringLiteral("#e5e7eb");
    p.personText = QStringLiteral("#4338ca");
    p.personBackground = QStringLiteral("#eef2ff");
    p.documentText = QStringLiteral("#15803d");
    p.documentBackground = QStringLiteral("#f0fdf4");
    p.channelText = QStringLiteral("#1d4ed8");
    p.channelBackground = QStringLiteral("#eff6ff");
    p.iconFont = QStringLiteral("Material Icons");
    p.personGlyph = QString(QChar(0xe7fd));
    p.documentGlyph = QString(QChar(0xe873));
    p.channelGlyph = QString(QChar(0xe9ef));
    return p;
}

// The floor: cmark-gfm alone, with the same options and extensions, to HTML. Its parser is made
// once and reused, as the pipeline's is: finishing a document resets it.
void cmarkAlone()
{
    constexpr int options = CMARK_OPT_UNSAFE | CMARK_OPT_HARDBREAKS | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE;
    static cmark_parser *parser = [] {
        cmark_gfm_core_extensions_ensure_registered();
        cmark_parser *p = cmark_parser_new(options);
        for (const char *name : {"table", "strikethrough", "autolink", "tasklist"})
            cmark_parser_attach_syntax_extension(p, cmark_find_syntax_extension(name));
        return p;
    }();
    for (const QByteArray &text : corpusUtf8()) {
        cmark_parser_feed(parser, text.constData(), size_t(text.size()));
        cmark_node *doc = cmark_parser_finish(parser);
        char *html = cmark_render_html(doc, options, cmark_parser_get_syntax_extensions(parser));
        benchmark::DoNotOptimize(html);
        free(html);
        cmark_node_free(doc);
    }
}

void pipeline()
{
    const ContentPalette p = palette();
    for (const QString &text : corpus())
        benchmark::DoNotOptimize(renderContent(text, p));
}

// The items the message delegates draw parts with: text runs and quotes in ContentTextView, tables
// in a rich-text Text, code in a plain Text; each lays out the part it is given at the same width.
struct TextItems
{
    QQmlEngine engine;
    ContentTextView run;
    std::unique_ptr<QQuickItem> table;
    std::unique_ptr<QQuickItem> code;

    std::unique_ptr<QQuickItem> make(const char *format)
    {
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nText { width: 600; wrapMode: "
                                     "Text.WrapAtWordBoundaryOrAnywhere; textFormat: ") +
                              format + " }\n",
                          QUrl());
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
        if (!item) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        return item;
    }

    TextItems() : table(make("Text.RichText")), code(make("Text.PlainText"))
    {
        run.setWidth(600);
        run.setFont(QGuiApplication::font());
        run.setEmojiFamily(QStringLiteral("Noto Color Emoji"));
    }

    double layOut(const ContentPart &part)
    {
        if (part.kind == ContentPartKind::Text || part.kind == ContentPartKind::Quote) {
            run.setMarkup(QString());
            run.setMarkup(part.markup);
            return run.implicitHeight();
        }
        QQuickItem *item = part.kind == ContentPartKind::Code ? code.get() : table.get();
        item->setProperty("text", QString());
        item->setProperty("text", part.kind == ContentPartKind::Code ? part.text : part.markup);
        return item->implicitHeight();
    }
};

TextItems *items = nullptr;

void pipelineAndLayout()
{
    const ContentPalette p = palette();
    for (const QString &content : corpus()) {
        const RenderedContent rendered = renderContent(content, p);
        for (const ContentPart &part : rendered.parts)
            benchmark::DoNotOptimize(items->layOut(part));
    }
}

void qtMarkdownAndLayout()
{
    for (const QString &content : corpus()) {
        QTextDocument doc;
        doc.setTextWidth(600);
        doc.setMarkdown(content);
        benchmark::DoNotOptimize(doc.documentLayout()->documentSize());
    }
}

ContentCache *cache = nullptr;
int missCounter = 0;

void cacheHits()
{
    for (const QString &text : corpus())
        benchmark::DoNotOptimize(cache->render(text));
}

void cacheMisses()
{
    // Each content new to the cache, as when a channel's messages first show.
    const QString suffix = QStringLiteral(" %1").arg(++missCounter);
    for (const QString &text : corpus())
        benchmark::DoNotOptimize(cache->render(text + suffix));
}

template <void (*F)()>
void run(benchmark::State &state)
{
    for (auto _ : state)
        F();
    state.SetItemsProcessed(state.iterations() * qint64(corpus().size()));
}

BENCHMARK(run<cmarkAlone>)->Name("BM_CmarkAlone");
BENCHMARK(run<pipeline>)->Name("BM_Pipeline");
BENCHMARK(run<qtMarkdownAndLayout>)->Name("BM_QtMarkdownAndLayout");
BENCHMARK(run<pipelineAndLayout>)->Name("BM_PipelineAndLayout");
BENCHMARK(run<cacheHits>)->Name("BM_CacheHit");
BENCHMARK(run<cacheMisses>)->Name("BM_CacheMiss");

// Noisy shared machines: the median over rounds of the two sides timed back to back.
double interleavedRatio(void (*floor)(), void (*ours)(), int iterations)
{
    using Clock = std::chrono::steady_clock;
    auto time = [&](void (*f)()) {
        const auto start = Clock::now();
        for (int i = 0; i < iterations; ++i)
            f();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::vector<double> ratios;
    for (int round = 0; round < 11; ++round) {
        const double a = time(floor);
        const double b = time(ours);
        ratios.push_back(b / a);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    useInterfaceFont();
    TextItems textItems;
    items = &textItems;
    ContentCache contentCache(100000);
    contentCache.setPalette(palette());
    cache = &contentCache;
    cacheHits(); // the corpus cached

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const double pipelineRatio = interleavedRatio(cmarkAlone, pipeline, 5);
    const double layoutRatio = interleavedRatio(qtMarkdownAndLayout, pipelineAndLayout, 2);
    contentCache.clear();
    cacheHits();
    const double cacheRatio = interleavedRatio(cacheMisses, cacheHits, 3);

    qsizetype held = 0;
    qsizetype contentBytes = 0;
    for (const QString &text : corpus()) {
        held +=
            renderContent(text, palette()).byteSize() + qsizetype(sizeof(void *) * 6); // hash and list node
        contentBytes += text.size() * qsizetype(sizeof(QChar));
    }
    std::printf("figure content_pipeline_vs_cmark %.2f ratio goal <= 2\n", pipelineRatio);
    std::printf("figure content_layout_vs_qt_markdown %.2f ratio goal <= 1\n", layoutRatio);
    std::printf("figure content_cache_hit_vs_miss %.3f ratio goal <= 0.05\n", cacheRatio);
    std::printf("figure content_cached_bytes_ratio %.2f ratio goal report\n",
                double(held) / double(contentBytes));
    benchmark::Shutdown();
    return 0;
}
