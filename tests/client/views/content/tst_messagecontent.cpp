// MessageContent, AttachmentTile and AttachmentPreview loaded offscreen as the message item uses
// them, and MessageContentModel's rules.

#include "ContentCache.h"
#include "client/i18n/TextCatalogue.h"
#include "common/InterfaceFont.h"
#include "content/ContentTextLayout.h"
#include "content/MessageContentModel.h"
#include "pipeline/ContentCases.h"
#include "support/QuickFixture.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;
using calvex::test::QuickFixture;

namespace {

const QString everyPart =
    QStringLiteral("## Titre\n\nBonjour @[Claire](c1a1e) et #[produit](7a7a), voir +[Plan.md](d0c) :)\n\n"
                   "> une citation\n\n---\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                   "```ts\nconst x = 1;\n```\n\n- un\n- deux");

QList<QQuickItem *> itemsNamed(QQuickItem *from, const QString &name)
{
    QList<QQuickItem *> out;
    for (QQuickItem *child : from->childItems()) {
        if (child->objectName() == name)
            out << child;
        out << itemsNamed(child, name);
    }
    return out;
}

QFont bodyFont()
{
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    return font;
}

const QString emojiFamily = QStringLiteral("Noto Color Emoji");

} // namespace

class MessageContentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void modelRendersOncePerContent();
    void drawsEveryPartKind();
    void deletedShowsOnlyItsText();
    void channelLinksGoToTheOwner();
    void codeBlockCopiesItsCode();
    void attachmentTiles();
    void previewClosesOnEscape();
    void runLayoutMatchesItsSelectableDocument_data();
    void runLayoutMatchesItsSelectableDocument();
    void runDrawsColoursEmojiAndLinks();
    void runReadsAsItsPart_data();
    void runReadsAsItsPart();
};

void MessageContentTest::initTestCase()
{
    i18n::install();
    // The shared cache takes the theme's palette (light) from the first content shown.
    QuickFixture ui;
    QVERIFY2(ui.load("MessageContent", {{"content", "x"}}), qPrintable(ui.errors()));
}

void MessageContentTest::modelRendersOncePerContent()
{
    MessageContentModel a;
    MessageContentModel b;
    QSignalSpy changes(&a, &MessageContentModel::partsChanged);
    a.setContent(everyPart);
    b.setContent(everyPart);
    QCOMPARE(a.rendered(), b.rendered()); // one rendering, shared through the cache
    QCOMPARE(changes.size(), 1);
    QCOMPARE(a.rowCount(), 7); // heading, chips, quote, rule, table, code, list
    QCOMPARE(a.data(a.index(0), MessageContentModel::KindRole).toString(), "text");
    QCOMPARE(a.data(a.index(0), MessageContentModel::HeadingLevelRole).toInt(), 2);
    QCOMPARE(a.data(a.index(5), MessageContentModel::KindRole).toString(), "code");
    QCOMPARE(a.data(a.index(5), MessageContentModel::LanguageRole).toString(), "ts");
    QVERIFY(a.plainText().contains("Bonjour Claire et produit, voir Plan.md 🙂"));

    a.setDeleted(true);
    QCOMPARE(a.rowCount(), 0);
    QCOMPARE(changes.size(), 2);
}

void MessageContentTest::drawsEveryPartKind()
{
    QuickFixture ui({700, 900});
    QQuickItem *content = ui.load("MessageContent", {{"content", everyPart}, {"width", 600}});
    QVERIFY2(content, qPrintable(ui.errors()));
    QVERIFY2(ui.warnings().isEmpty(), qPrintable(ui.warnings().join('\n')));
    for (const char *name : {"content-heading", "content-text", "content-quote", "content-rule",
                             "content-table", "content-code"})
        QVERIFY2(ui.find(QString::fromLatin1(name)), name);
    // The chips' paragraph and the list are runs of text; the table is rich text.
    const QList<QQuickItem *> texts = itemsNamed(content, "content-text");
    QCOMPARE(texts.size(), 2);
    QVERIFY(texts[0]->height() > 0);
    const QString chips = texts[0]->property("plainText").toString();
    for (const char *word : {"Bonjour", "Claire", "produit", "Plan.md", "🙂"})
        QVERIFY2(chips.contains(QString::fromUtf8(word)), qPrintable(chips));
    QCOMPARE(texts[1]->property("plainText").toString(), "un\ndeux");
    QVERIFY(!ui.find("content-table")->property("tableText").isNull());
    ui.saveGrab("content-every-part");
    // Under the pointer the selectable stand-in takes the run's place at the run's height.
    const qreal height = texts[0]->height();
    QTest::mouseMove(ui.window(), QuickFixture::scenePoint(texts[0]));
    QTRY_VERIFY(!texts[0]->property("editor").isNull());
    const auto *editor = texts[0]->property("editor").value<QQuickItem *>();
    QCOMPARE(editor->height(), height);
    QCOMPARE(texts[0]->height(), height);
    ui.saveGrab("content-every-part-hovered");
    // Chips and links take their colours from the theme (light: indigo links, pale indigo people).
    const QString markup = texts[0]->property("markupText").toString();
    QVERIFY2(markup.contains("color:#4338ca;background-color:#eef2ff"), qPrintable(markup));
    QVERIFY(!ui.find("message-content-deleted")->isVisible());
}

void MessageContentTest::deletedShowsOnlyItsText()
{
    QuickFixture ui;
    QQuickItem *content =
        ui.load("MessageContent", {{"content", everyPart}, {"isDeleted", true}, {"width", 600}});
    QVERIFY2(content, qPrintable(ui.errors()));
    QQuickItem *deleted = ui.find("message-content-deleted");
    QVERIFY(deleted->isVisible());
    QCOMPARE(deleted->property("text").toString(), "Ce message a été supprimé.");
    QVERIFY(!ui.find("content-text"));
}

void MessageContentTest::channelLinksGoToTheOwner()
{
    QuickFixture ui;
    QQuickItem *content = ui.load("MessageContent", {{"content", "#[produit](7a7a)"}, {"width", 600}});
    QVERIFY2(content, qPrintable(ui.errors()));
    QSignalSpy links(content, SIGNAL(linkActivated(QString)));
    QQuickItem *text = ui.find("content-text");
    QVERIFY(text);
    QVERIFY(QMetaObject::invokeMethod(text, "linkActivated", Q_ARG(QString, "/channels/7a7a")));
    QCOMPARE(links.size(), 1);
    QCOMPARE(links[0][0].toString(), "/channels/7a7a");
}

void MessageContentTest::codeBlockCopiesItsCode()
{
    QuickFixture ui;
    QVERIFY2(ui.load("MessageContent", {{"content", "```\nmake test\n```"}, {"width", 600}}),
             qPrintable(ui.errors()));
    QGuiApplication::clipboard()->clear();
    QVERIFY(ui.click("content-code-copy"));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), "make test");
}

void MessageContentTest::attachmentTiles()
{
    QuickFixture ui;
    const QVariantMap file{{"name", "notes.pdf"},
                           {"url", "/files/1/notes.pdf"},
                           {"contentType", "application/pdf"},
                           {"size", 1536},
                           {"attachableId", "d0c"}};
    QQuickItem *tile = ui.load("AttachmentTile", {{"attachment", file}, {"serverUrl", "http://127.0.0.1:9"}});
    QVERIFY2(tile, qPrintable(ui.errors()));
    QVERIFY2(ui.warnings().isEmpty(), qPrintable(ui.warnings().join('\n')));
    QCOMPARE(tile->property("sizeText").toString(), "2 KB");
    QVERIFY(!tile->property("picture").toBool());
    QVERIFY(tile->implicitWidth() <= 320);
    QSignalSpy previews(tile, SIGNAL(preview(QVariant)));
    QVERIFY(ui.click(tile));
    QCOMPARE(previews.size(), 1);
    const QVariantMap asked = previews[0][0].toMap();
    QCOMPARE(asked.value("url").toString(), "http://127.0.0.1:9/files/1/notes.pdf");
    QCOMPARE(asked.value("attachableId").toString(), "d0c");

    QuickFixture image;
    QQuickItem *picture = image.load(
        "AttachmentTile",
        {{"attachment", QVariantMap{{"url", "https://x.org/a.png"}, {"contentType", "image/png"}}}});
    QVERIFY(picture);
    QVERIFY(picture->property("picture").toBool());
    QCOMPARE(picture->property("displayName").toString(), "File");
}

void MessageContentTest::previewClosesOnEscape()
{
    QuickFixture ui;
    QQuickItem *root =
        ui.loadQml("import QtQuick\nimport Calvex\nItem {\n  id: root\n"
                   "  property int closed: 0\n"
                   "  AttachmentPreview { attachment: ({name: 'cr.md', contentType: 'text/markdown',"
                   " size: 2048, url: '', attachableId: 'd0c'}); onCloseRequested: root.closed++ }\n"
                   "}\n");
    QVERIFY2(root, qPrintable(ui.errors()));
    QTRY_VERIFY(ui.find("attachment-preview-none") && ui.find("attachment-preview-none")->isVisible());
    // The page behind shows blurred under a dark veil.
    QVERIFY(ui.find("attachment-preview-blur")->isVisible()); // it has found the page to blur
    QTRY_VERIFY(ui.grab().pixelColor(4, ui.window()->height() - 4).lightness() < 60);
    ui.saveGrab("attachment-preview");
    QVERIFY(!ui.find("attachment-preview-download")->isVisible()); // no address: nothing to download
    QTest::keyClick(ui.window(), Qt::Key_Escape);
    QTRY_COMPARE(root->property("closed").toInt(), 1);
}

void MessageContentTest::runLayoutMatchesItsSelectableDocument_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<qreal>("width");
    const QList<QPair<const char *, QString>> contents{
        {"sentence", "Merci, la revue du plan est prévue demain à dix heures avec toute l'équipe."},
        {"chips and code", "@[Claire Martin](c1a1e) voir #[produit](7a7a) et le champ `total` vide"},
        {"emoji", "Salut 🙂 et 👍🏽, bravo ❤️ :) fin 🇫🇷"},
        {"line breaks", "une\ndeux **gras** _italique_ ~~barré~~\ntrois"},
        {"nested lists", "- un\n- deux\n  - trois\n    - quatre\n- cinq"},
        {"numbered", "1. premier\n2. second avec https://calvex.example/un/chemin/assez/long"},
        {"code in a list", "- avant\n\n  ```\n  x = 1\n  y = 2\n  ```\n- après"},
        {"long word",
         "https://calvex.example/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
    };
    for (const auto &[name, content] : contents) {
        for (const qreal width : {600.0, 150.0})
            QTest::addRow("%s at %g", name, width) << content << width;
    }
}

// The run drawn by ContentTextLayout and the text edit that stands in for it under the pointer
// must break the same lines at the same heights, or hovering a message moves its text.
void MessageContentTest::runLayoutMatchesItsSelectableDocument()
{
    QFETCH(QString, content);
    QFETCH(qreal, width);
    const RenderedContent rendered = renderContent(content, ContentCache::shared().palette());
    QVERIFY(!rendered.parts.empty());
    for (const ContentPart &part : rendered.parts) {
        if (part.kind != ContentPartKind::Text)
            continue;
        ContentTextLayout run;
        run.setFont(bodyFont());
        run.setEmojiFamily(emojiFamily);
        run.setMarkup(part.markup);
        const QSizeF size = run.layOut(width);

        QTextDocument document;
        document.setDefaultFont(bodyFont());
        document.setHtml(part.markup);
        ContentTextLayout::compact(&document, bodyFont(), emojiFamily);
        document.setTextWidth(width);
        const QSizeF documentSize = document.documentLayout()->documentSize();
        int documentLines = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            documentLines += block.layout()->lineCount();

        QCOMPARE(run.lineCount(), documentLines);
        QVERIFY2(qAbs(size.height() - documentSize.height()) <= 1,
                 qPrintable(QStringLiteral("%1 against %2").arg(size.height()).arg(documentSize.height())));
        QVERIFY(size.width() <= width);
    }
}

// What the run paints: chips on their background, emoji in colour from their images, and the
// link's address under its text.
void MessageContentTest::runDrawsColoursEmojiAndLinks()
{
    const RenderedContent rendered = renderContent(
        "[la doc](https://calvex.example/doc) @[Claire](c1a1e) 🙂", ContentCache::shared().palette());
    QCOMPARE(rendered.parts.size(), size_t(1));
    ContentTextLayout run;
    run.setFont(bodyFont());
    run.setEmojiFamily(emojiFamily);
    run.setMarkup(rendered.parts[0].markup);
    const QSizeF size = run.layOut(600);
    QCOMPARE(run.plainText(), "la doc  \ue7fd Claire  🙂");
    QCOMPARE(run.linkAt({4, size.height() / 2}), "https://calvex.example/doc");
    QCOMPARE(run.linkAt({size.width() - 2, size.height() / 2}), QString());
    QCOMPARE(run.linkAt({size.width() + 40, size.height() / 2}), QString());

    QImage image(size.toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    run.draw(&painter, Qt::black);
    painter.end();
    bool chipBackground = false;
    int colourful = 0;
    const int emojiFrom = int(size.width()) - 24;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            chipBackground |= c == QColor(ContentCache::shared().palette().personBackground);
            // Yellow: only the emoji's face has it.
            colourful += x >= emojiFrom && c.red() > 200 && c.green() > 150 && c.blue() < 100;
        }
    }
    QVERIFY(chipBackground);
    QVERIFY2(colourful > 20, qPrintable(QString::number(colourful)));
}

void MessageContentTest::runReadsAsItsPart_data()
{
    QTest::addColumn<QString>("content");
    for (const ContentCase &c : contentCases)
        QTest::newRow(c.name) << QString::fromUtf8(c.content);
}

// Whatever the pipeline writes, the run draws the words the part reads as, in their order (the
// chips' icons aside).
void MessageContentTest::runReadsAsItsPart()
{
    QFETCH(QString, content);
    auto words = [](QString text) {
        text.removeIf([](QChar c) { return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF; });
        return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    };
    for (const ContentPart &part : renderContent(content, ContentCache::shared().palette()).parts) {
        if (part.kind != ContentPartKind::Text && part.kind != ContentPartKind::Quote)
            continue;
        ContentTextLayout run;
        run.setFont(bodyFont());
        run.setEmojiFamily(emojiFamily);
        run.setMarkup(part.markup);
        QVERIFY(run.layOut(300).height() > 0);
        QCOMPARE(words(run.plainText()), words(part.text));
    }
}

QTEST_MAIN(MessageContentTest)
#include "tst_messagecontent.moc"
