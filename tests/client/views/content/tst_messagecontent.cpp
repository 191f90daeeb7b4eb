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
#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QtQml/qqmlextensionplugin.h>

// Pulls in the statically linked QML plugin and has to stand outside any namespace. The QML in
// these tests imports the Calvex module it registers.
Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;
using calvex::test::QuickFixture;

namespace {

// Renders to seven parts in this order: heading, paragraph with chips, quote, rule, table, code,
// list. Tests rely on the order and the counts: row 0 is the heading, row 5 the code, and two
// parts are plain text runs. Adding a part means changing those numbers.
const QString everyPart =
    QStringLiteral("## Titre\n\nBonjour @[Claire](c1a1e) et #[produit](7a7a), voir +[Plan.md](d0c) :)\n\n"
                   "> une citation\n\n---\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                   "```ts\nconst x = 1;\n```\n\n- un\n- deux");

// Walks the visual tree depth first, so the results come in the order of childItems(), with an
// item before its own descendants. Hidden items are included, and `from` itself is not tested. It
// follows childItems() since items made by QML delegates need not be QObject children of the item
// that shows them.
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

// Sized in pixels, so that line breaks do not depend on the screen's resolution. Layouts and
// documents that are compared must both start from this font.
QFont bodyFont()
{
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    return font;
}

// Given to each layout and document built here, because emoji from another family could change
// widths and line heights on one side of a comparison.
const QString emojiFamily = QStringLiteral("Noto Color Emoji");

} // namespace

// Covers three levels: the model alone, the QML items loaded through QuickFixture, and
// ContentTextLayout without any item. Every test that loads QML makes its own fixture, but the
// content cache is shared by the whole process, which is why initTestCase() has to prepare it
// first.
class MessageContentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void modelRendersOncePerContent();
    void drawsEveryPartKind();
    void anotherContentKeepsThePartsItShares();
    void runsShareTheLayoutOfTheirText();
    void toolbarMakesItsPopoversWhenOpened();
    void smallSizeReachesEveryPart();
    void deletedShowsOnlyItsText();
    void channelLinksGoToTheOwner();
    void linkUnderThePointerTellsItsAddress();
    void whatHoldsTheTextStaysHovered();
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
    // Comes before any item is loaded, as deletedShowsOnlyItsText() compares a translated
    // sentence.
    i18n::install();
    // The shared cache takes the theme's palette (light) from the first content shown.
    QuickFixture ui;
    // The text itself does not matter. Tests that call ContentCache::shared().palette() without
    // loading an item depend on this one load having set the palette.
    QVERIFY2(ui.load("MessageContent", {{"content", "x"}}), qPrintable(ui.errors()));
}

void MessageContentTest::modelRendersOncePerContent()
{
    MessageContentModel a;
    MessageContentModel b;
    // Watches one model alone, so the count below is not raised by the other model receiving the
    // same content.
    QSignalSpy changes(&a, &MessageContentModel::partsChanged);
    a.setContent(everyPart);
    b.setContent(everyPart);
    QCOMPARE(a.rendered(), b.rendered()); // one rendering, shared through the cache
    QCOMPARE(changes.size(), 1);
    QCOMPARE(a.rowCount(), 7); // heading, chips, quote, rule, table, code, list
    // A heading has no kind of its own: it is a text part whose level is not zero, here 2 for the
    // two signs typed.
    QCOMPARE(a.data(a.index(0), MessageContentModel::KindRole).toString(), "text");
    QCOMPARE(a.data(a.index(0), MessageContentModel::HeadingLevelRole).toInt(), 2);
    QCOMPARE(a.data(a.index(5), MessageContentModel::KindRole).toString(), "code");
    QCOMPARE(a.data(a.index(5), MessageContentModel::LanguageRole).toString(), "ts");
    QVERIFY(a.plainText().contains("Bonjour Claire et produit, voir Plan.md 🙂"));

    // Deleting takes all rows away and tells of it once more, though setContent() is not called
    // again.
    a.setDeleted(true);
    QCOMPARE(a.rowCount(), 0);
    QCOMPARE(changes.size(), 2);
}

void MessageContentTest::drawsEveryPartKind()
{
    QuickFixture ui({700, 900});
    QQuickItem *content = ui.load("MessageContent", {{"content", everyPart}, {"width", 600}});
    QVERIFY2(content, qPrintable(ui.errors()));
    // A QML warning, such as a failed binding, fails the test even when the items look right.
    QVERIFY2(ui.warnings().isEmpty(), qPrintable(ui.warnings().join('\n')));
    for (const char *name : {"content-heading", "content-text", "content-quote", "content-rule",
                             "content-table", "content-code"})
        QVERIFY2(ui.find(QString::fromLatin1(name)), name);
    // The chips' paragraph and the list are runs of text; the table is rich text.
    const QList<QQuickItem *> texts = itemsNamed(content, "content-text");
    // Code, quote, heading and table use other object names, so an unexpected third run would show
    // here.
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
    // The selectable editor is made some time after the pointer arrives, hence the wait instead of
    // a direct check.
    QTRY_VERIFY(!texts[0]->property("editor").isNull());
    const auto *editor = texts[0]->property("editor").value<QQuickItem *>();
    // Exact equality is meant: a difference in height would push the parts below up or down
    // whenever the pointer crosses the text.
    QCOMPARE(editor->height(), height);
    QCOMPARE(texts[0]->height(), height);
    ui.saveGrab("content-every-part-hovered");
    // Chips and links take their colours from the theme (light: indigo links, pale indigo people).
    const QString markup = texts[0]->property("markupText").toString();
    QVERIFY2(markup.contains("color:#4338ca;background-color:#eef2ff"), qPrintable(markup));
    QVERIFY(!ui.find("message-content-deleted"));
}

// A content shown in place of another (a list reusing a row) reuses what both have: a paragraph
// shows in the same single run, and the leading parts of a content of several parts, of the kinds
// both have, take the new texts in place; only the parts beyond them go or come.
void MessageContentTest::anotherContentKeepsThePartsItShares()
{
    QuickFixture ui;
    QQuickItem *content = ui.load("MessageContent", {{"content", "bonjour"}, {"width", 600}});
    QVERIFY2(content, qPrintable(ui.errors()));
    auto *model = content->findChild<MessageContentModel *>();
    QVERIFY(model);
    // Checked to be zero after all the steps. A reset would throw away every delegate, and the
    // reuse tested here with them.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    // A QPointer becomes null if the item is destroyed, so the check in the loop can tell reuse
    // from a new item without touching freed memory.
    const QPointer<QQuickItem> sole = ui.find("content-text");
    QVERIFY(sole);
    auto runs = [&] {
        QStringList out;
        for (QQuickItem *item : itemsNamed(content, "content-text"))
            out << item->property("plainText").toString();
        return out;
    };
    // The first text or heading drawn part by part.
    auto firstPart = [&]() -> QQuickItem * {
        // Looks for a heading before a text, and passes over `sole`, which belongs to the
        // single-paragraph view. With neither present the result is null.
        for (const char *name : {"content-heading", "content-text"})
            for (QQuickItem *item : itemsNamed(content, QString::fromLatin1(name)))
                if (item != sole)
                    return item;
        return nullptr;
    };

    // `single`: the run made for "bonjour" shows the paragraph; `keptPart`: the first part is the
    // one made for the step before.
    struct Step
    {
        const char *content;
        QStringList texts;
        bool code;
        // Numbers of signals, not of rows: going from one part to three is a single insertion of
        // two rows, so it counts as 1.
        int removed, inserted;
        bool single, keptPart;
    };
    // Each step starts from what the previous one left, so the order matters. The row counts go 1,
    // 3, 2, 1, 0, 1, 2 from the initial single row, which gives the removals and insertions
    // listed.
    const Step steps[] = {
        {"au revoir", {"au revoir"}, false, 0, 0, true, false},
        {"avant\n\n```\nmake\n```\n\naprès", {"avant", "après"}, true, 0, 1, false, false},
        {"# titre\n\n```\nmake\n```", {}, true, 1, 0, false, true}, // a heading is a text part too
        {"fin", {"fin"}, false, 1, 0, true, false},
        {"", {}, false, 1, 0, false, false},
        {"encore", {"encore"}, false, 0, 1, true, false},
        {"un\n\n```\ndeux\n```", {"un"}, true, 0, 1, false, false}, // the parts made again
    };
    for (const Step &step : steps) {
        // The spies add up over their lifetime; without clearing, each step would also count the
        // signals of the steps before.
        removed.clear();
        inserted.clear();
        // Taken before the content changes. Being a QPointer, it is null afterwards if that item
        // was destroyed, and the comparison below is then false.
        const QPointer<QQuickItem> before = firstPart();
        content->setProperty("content", QString::fromUtf8(step.content));
        // Items are compared only after a frame, when the view has followed the model.
        QVERIFY(ui.waitForFrame());
        QCOMPARE(runs(), step.texts);
        QCOMPARE(bool(ui.find("content-code")), step.code);
        QCOMPARE(removed.size(), step.removed);
        QCOMPARE(inserted.size(), step.inserted);
        QCOMPARE(model->rowCount(), model->count());
        // Being alive is not enough: when the item is out of use it may exist, but it must not be
        // both visible and named as a text.
        QCOMPARE(sole && sole->isVisible() && sole->objectName() == "content-text", step.single);
        // In the step to "# titre" the item that showed "avant" must be the very item that now
        // shows the heading, under its new object name.
        QCOMPARE(before && before == firstPart(), step.keptPart);
    }
    QCOMPARE(ui.find("content-heading"), nullptr);
    QCOMPARE(resets.size(), 0);
    QVERIFY2(ui.warnings().isEmpty(), qPrintable(ui.warnings().join('\n')));
}

// A text shown twice at one width is laid out once; another width or face has a layout of its own
// that reads and measures as a fresh one.
void MessageContentTest::runsShareTheLayoutOfTheirText()
{
    const RenderedContent rendered =
        renderContent("Voir **la doc** 🙂 et @[Claire](c1a1e)", ContentCache::shared().palette());
    const QString markup = rendered.parts.at(0).markup;
    const auto a = ContentTextLayout::shared(markup, bodyFont(), emojiFamily, 300);
    // Compares pointers, so an equal but separate layout would fail.
    QCOMPARE(ContentTextLayout::shared(markup, bodyFont(), emojiFamily, 300), a);
    const auto narrow = ContentTextLayout::shared(markup, bodyFont(), emojiFamily, 90);
    QVERIFY(narrow != a);
    QFont bold = bodyFont();
    bold.setBold(true);
    QVERIFY(ContentTextLayout::shared(markup, bold, emojiFamily, 300) != a);
    // Checks that sharing does not mix up widths: each shared layout must agree with one built
    // from nothing at the same width.
    for (const auto &[shared, width] : {std::pair{a, 300}, std::pair{narrow, 90}}) {
        ContentTextLayout fresh;
        fresh.setFont(bodyFont());
        fresh.setEmojiFamily(emojiFamily);
        fresh.setMarkup(markup);
        QCOMPARE(shared->size(), fresh.layOut(width));
        QCOMPARE(shared->lineCount(), fresh.lineCount());
        QCOMPARE(shared->plainText(), fresh.plainText());
    }
    // Confirms that 90 pixels really force more breaks than 300; otherwise the two widths would
    // test the same thing.
    QVERIFY(narrow->lineCount() > a->lineCount());
}

// The picker and the menu are made when first opened, open as made, and tell when they close.
void MessageContentTest::toolbarMakesItsPopoversWhenOpened()
{
    QuickFixture ui;
    QQuickItem *toolbar = ui.load("HoverToolbar", {{"own", true}});
    QVERIFY2(toolbar, qPrintable(ui.errors()));
    toolbar->setPosition({300, 300});
    QVERIFY(ui.waitForFrame());
    // find() giving nothing means the item was not created at all, which is stronger than being
    // hidden.
    QVERIFY(!ui.find("reaction-search"));
    QVERIFY(!ui.find("menu-copy"));
    // The signals are declared in QML, so there is no C++ member to point to and the spy needs the
    // name as a string.
    QSignalSpy picker(toolbar, SIGNAL(pickerRequested(bool)));
    QSignalSpy menu(toolbar, SIGNAL(menuRequested(bool)));
    // The message owns the open flags: the toolbar asks, the message sets them.
    QVERIFY(ui.click("action-react"));
    QCOMPARE(picker.size(), 1);
    QCOMPARE(picker[0][0].toBool(), true);
    QVERIFY(!ui.find("reaction-search")); // asked for, not yet open
    toolbar->setProperty("pickerOpen", true);
    QTRY_VERIFY(ui.shown("reaction-search"));
    // The search field must take the keyboard by itself, as the test does not click it before
    // pressing Escape.
    QTRY_VERIFY(ui.find("reaction-search")->hasActiveFocus());
    ui.key(Qt::Key_Escape);
    // The first entry was the request to open. Escape adds a second one with false, and the picker
    // is closed by the owner's assignment that follows.
    QTRY_COMPARE(picker.size(), 2);
    QCOMPARE(picker[1][0].toBool(), false);
    toolbar->setProperty("pickerOpen", false);

    toolbar->setProperty("menuOpen", true);
    QTRY_VERIFY(ui.shown("menu-copy"));
    QVERIFY(ui.shown("menu-delete")); // own message
    QVERIFY(ui.click("menu-copy"));
    QTRY_COMPARE(menu.size(), 1);
    QCOMPARE(menu[0][0].toBool(), false);
    toolbar->setProperty("menuOpen", false);
    // Tests for not being shown, not for absence, since the menu may be kept for the next opening.
    QTRY_VERIFY(!ui.shown("menu-copy"));
    // Opened again, the same picker shows.
    toolbar->setProperty("pickerOpen", true);
    QTRY_VERIFY(ui.shown("reaction-search"));
    QVERIFY2(ui.warnings().isEmpty(), qPrintable(ui.warnings().join('\n')));
}

// Previews draw every part a step down the type scale; the normal size is the default.
void MessageContentTest::smallSizeReachesEveryPart()
{
    // One row per item to check: its object name, the property holding its font, and the pixel
    // size expected in each mode.
    struct Expected
    {
        const char *name;
        const char *property;
        int normal, small;
    };
    // Theme's scale: fontXs 11, fontSm 12, fontBase 14, fontMd 15, fontXl 18.
    const Expected parts[] = {
        {"content-text", "textFont", 14, 12},
        {"content-heading", "textFont", 18, 15},
        {"content-quote-text", "textFont", 14, 12},
        {"content-table", "textFont", 14, 12},
    };
    // The empty entry leaves the property unset, so the first round checks the default itself
    // instead of passing the normal size explicitly.
    for (const QString &size : {QString(), QStringLiteral("small")}) {
        QuickFixture ui({700, 900});
        QVariantMap properties{{"content", everyPart}, {"width", 600}};
        if (!size.isEmpty())
            properties.insert("size", size);
        QQuickItem *content = ui.load("MessageContent", properties);
        QVERIFY2(content, qPrintable(ui.errors()));
        const bool small = !size.isEmpty();
        for (const Expected &part : parts) {
            QQuickItem *item = ui.find(QString::fromLatin1(part.name));
            QVERIFY2(item, part.name);
            QCOMPARE(item->property(part.property).value<QFont>().pixelSize(),
                     small ? part.small : part.normal);
        }
        QQuickItem *code = ui.find("content-code");
        // Code sits one step lower than text in both modes, 12 and then 11. The font is read from
        // the block's first child, so putting another item before the code text breaks this line.
        QCOMPARE(code->childItems().at(0)->property("font").value<QFont>().pixelSize(), small ? 11 : 12);
        // Changes the item already loaded, which also shows that the deleted text follows the same
        // size setting.
        content->setProperty("isDeleted", true);
        QCOMPARE(ui.find("message-content-deleted")->property("textFont").value<QFont>().pixelSize(),
                 small ? 12 : 14);
        if (small)
            ui.saveGrab("content-small");
    }
}

void MessageContentTest::deletedShowsOnlyItsText()
{
    QuickFixture ui;
    QQuickItem *content =
        ui.load("MessageContent", {{"content", everyPart}, {"isDeleted", true}, {"width", 600}});
    QVERIFY2(content, qPrintable(ui.errors()));
    QQuickItem *deleted = ui.find("message-content-deleted");
    QVERIFY(deleted->isVisible());
    QCOMPARE(deleted->property("plainText").toString(), "Ce message a été supprimé.");
    // The normal runs must be absent, not merely covered by the replacement sentence.
    QVERIFY(!ui.find("content-text"));
}

void MessageContentTest::channelLinksGoToTheOwner()
{
    QuickFixture ui;
    QQuickItem *content = ui.load("MessageContent", {{"content", "#[produit](7a7a)"}, {"width", 600}});
    QVERIFY2(content, qPrintable(ui.errors()));
    // Listens on the outer item, while the signal below is raised on the run inside it.
    QSignalSpy links(content, SIGNAL(linkActivated(QString)));
    QQuickItem *text = ui.find("content-text");
    QVERIFY(text);
    // Raises the run's signal directly instead of clicking, so this covers the forwarding and not
    // the finding of a link under the pointer.
    QVERIFY(QMetaObject::invokeMethod(text, "linkActivated", Q_ARG(QString, "/channels/7a7a")));
    QCOMPARE(links.size(), 1);
    QCOMPARE(links[0][0].toString(), "/channels/7a7a");
}

// The text follows the pointer itself, and what holds it (a message, whose actions show while it is
// hovered) stays hovered over it, before and after the stand-in is made.
void MessageContentTest::whatHoldsTheTextStaysHovered()
{
    QuickFixture ui;
    // The handler belongs to the parent item, as a message's would, and counts each change of its
    // state. The text is placed at y 50, leaving the holder with room around it.
    QQuickItem *holder = ui.loadQml(
        "import QtQuick\n"
        "import Calvex\n"
        "Item {\n"
        "    width: 600; height: 200\n"
        "    readonly property bool hovered: hover.hovered\n"
        "    property int changes: 0\n"
        "    HoverHandler { id: hover; onHoveredChanged: parent.changes++ }\n"
        "    MessageContent { y: 50; width: 600; content: \"[la doc](https://calvex.example/doc) fin\" }\n"
        "}\n");
    QVERIFY2(holder, qPrintable(ui.errors()));
    QQuickItem *text = ui.find("content-text");
    QVERIFY(text);
    // Three points near the start, on the link, then one near the right edge, moving slowly enough
    // for each to get its own frame.
    for (qreal x : {10.0, 14.0, 18.0, text->width() - 4}) {
        QTest::mouseMove(ui.window(), QuickFixture::scenePoint(text, QPointF(x, text->height() / 2)));
        QVERIFY(ui.waitForFrame());
        QVERIFY(holder->property("hovered").toBool());
    }
    QTRY_VERIFY(!text->property("editor").isNull());
    // Moves back onto the link once the editor lies there, as this is where the new item could
    // take the hover from the holder.
    QTest::mouseMove(ui.window(), QuickFixture::scenePoint(text, QPointF(12, text->height() / 2)));
    QVERIFY(ui.waitForFrame());
    QVERIFY(holder->property("hovered").toBool());
    // One change is the first entry. Losing the hover and regaining it would make three, even if
    // the final state were still hovered.
    QCOMPARE(holder->property("changes").toInt(), 1);
}

// The address shows as soon as the pointer is over a link; the selectable stand-in only once the
// pointer stays, and it tells the same address.
void MessageContentTest::linkUnderThePointerTellsItsAddress()
{
    QuickFixture ui;
    QQuickItem *content =
        ui.load("MessageContent",
                {{"content", "[la documentation](https://calvex.example/doc) fin"}, {"width", 600}});
    QVERIFY2(content, qPrintable(ui.errors()));
    QQuickItem *text = ui.find("content-text");
    // The link opens the text, so 10 pixels in lies on it.
    QTest::mouseMove(ui.window(), QuickFixture::scenePoint(text, QPointF(10, text->height() / 2)));
    QVERIFY(ui.waitForFrame());
    QCOMPARE(text->property("hoveredLink").toString(), "https://calvex.example/doc");
    // The editor must still be missing after one frame, which shows that the address came from the
    // run itself.
    QVERIFY(text->property("editor").isNull());
    QTRY_VERIFY(!text->property("editor").isNull());
    // Waits, because the editor has to notice the pointer before it can give the address in the
    // run's place.
    QTRY_COMPARE(text->property("hoveredLink").toString(), "https://calvex.example/doc");
    // Off the link, the address goes.
    QTest::mouseMove(ui.window(),
                     QuickFixture::scenePoint(text, QPointF(text->width() - 4, text->height() / 2)));
    QTRY_COMPARE(text->property("hoveredLink").toString(), QString());
}

void MessageContentTest::codeBlockCopiesItsCode()
{
    QuickFixture ui;
    QVERIFY2(ui.load("MessageContent", {{"content", "```\nmake test\n```"}, {"width", 600}}),
             qPrintable(ui.errors()));
    // Emptied first, so text left by something else cannot make the test pass.
    QGuiApplication::clipboard()->clear();
    QVERIFY(ui.click("content-code-copy"));
    // The fences and the final line break are not part of what is copied.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), "make test");
}

void MessageContentTest::attachmentTiles()
{
    QuickFixture ui;
    // A file as the server describes it, with an address relative to the server. The size of 1536
    // bytes is 1.5 KB and shows as 2 KB, like the rounded row of the file size test.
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
    // The tile may be narrower for a short name, but its natural width stays within 320 pixels.
    QVERIFY(tile->implicitWidth() <= 320);
    QSignalSpy previews(tile, SIGNAL(preview(QVariant)));
    QVERIFY(ui.click(tile));
    QCOMPARE(previews.size(), 1);
    // The signal carries a plain map, of which the address must now be complete: the server's
    // address followed by the relative path. The id passes through unchanged.
    const QVariantMap asked = previews[0][0].toMap();
    QCOMPARE(asked.value("url").toString(), "http://127.0.0.1:9/files/1/notes.pdf");
    QCOMPARE(asked.value("attachableId").toString(), "d0c");

    // A second fixture for an image with an absolute address and no name or size: the content type
    // makes it a picture, and the missing name is replaced by "File".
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
    // The preview asks to be closed but leaves that to its owner, so the wrapper counts the
    // requests. The empty address makes it show the panel for content without a preview.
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
    // Samples a point 4 pixels from the bottom left corner, away from the preview itself.
    // Lightness runs from 0 to 255, so below 60 is dark; the wait allows the veil time to appear.
    QTRY_VERIFY(ui.grab().pixelColor(4, ui.window()->height() - 4).lightness() < 60);
    ui.saveGrab("attachment-preview");
    QVERIFY(!ui.find("attachment-preview-download")->isVisible()); // no address: nothing to download
    // Sent to the window and not to an item, so the preview must hold the keyboard focus for the
    // key to reach it.
    QTest::keyClick(ui.window(), Qt::Key_Escape);
    QTRY_COMPARE(root->property("closed").toInt(), 1);
}

void MessageContentTest::runLayoutMatchesItsSelectableDocument_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<qreal>("width");
    // Each entry brings something that can change line heights or breaks: chip padding, emoji from
    // another font, typed breaks, list indents, code within a list, or a word wider than the line.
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
        // At 600 short texts fit on a line, while 150 forces wrapping. The name in the report
        // joins both, such as "emoji at 150".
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
    // A content may give several parts, and each text part is compared on its own; the other kinds
    // are passed over.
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
        // Follows setHtml(), which replaces the document's contents and would undo adjustments
        // made before it.
        ContentTextLayout::compact(&document, bodyFont(), emojiFamily);
        document.setTextWidth(width);
        const QSizeF documentSize = document.documentLayout()->documentSize();
        // Counts the lines of every block, since a list or a typed break spreads the text over
        // more than one.
        int documentLines = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            documentLines += block.layout()->lineCount();

        QCOMPARE(run.lineCount(), documentLines);
        // Allows one pixel for rounding between the two layouts. A missing or extra line differs
        // by far more, and the line count above would catch it as well.
        QVERIFY2(qAbs(size.height() - documentSize.height()) <= 1,
                 qPrintable(QStringLiteral("%1 against %2").arg(size.height()).arg(documentSize.height())));
        // Holds for the long address too, which therefore has to break inside the word.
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
    // The private use character is the chip's icon. Where two spaces meet, one was typed and the
    // other is the chip's own padding.
    QCOMPARE(run.plainText(), "la doc  \ue7fd Claire  🙂");
    // Three points at mid height: on the link at the start, on the emoji at the end, and 40 pixels
    // beyond the text, where nothing may answer.
    QCOMPARE(run.linkAt({4, size.height() / 2}), "https://calvex.example/doc");
    QCOMPARE(run.linkAt({size.width() - 2, size.height() / 2}), QString());
    QCOMPARE(run.linkAt({size.width() + 40, size.height() / 2}), QString());

    QImage image(size.toSize(), QImage::Format_ARGB32);
    // White gives a known ground, and the text is drawn in black, so colour found later comes from
    // chips, links or emoji.
    image.fill(Qt::white);
    QPainter painter(&image);
    run.draw(&painter, Qt::black);
    painter.end();
    bool chipBackground = false;
    int colourful = 0;
    // Limits the search for yellow to the last 24 pixels, where the emoji stands, so that nothing
    // earlier in the line can be counted.
    const int emojiFrom = int(size.width()) - 24;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // One pixel of exactly this colour is enough, as the chip's ground is a flat area and
            // not an edge blended with the white.
            chipBackground |= c == QColor(ContentCache::shared().palette().personBackground);
            // Yellow: only the emoji's face has it.
            colourful += x >= emojiFrom && c.red() > 200 && c.green() > 150 && c.blue() < 100;
        }
    }
    QVERIFY(chipBackground);
    // More than 20 pixels are asked for, so a few stray ones do not pass for a face. An emoji
    // drawn in the text's black would give none.
    QVERIFY2(colourful > 20, qPrintable(QString::number(colourful)));
}

void MessageContentTest::runReadsAsItsPart_data()
{
    QTest::addColumn<QString>("content");
    // Takes the texts alone, as the expected words come from the rendering itself.
    for (const ContentCase &c : contentCases)
        QTest::newRow(c.name) << QString::fromUtf8(c.content);
}

// Whatever the pipeline writes, the run draws the words the part reads as, in their order (the
// chips' icons aside).
void MessageContentTest::runReadsAsItsPart()
{
    QFETCH(QString, content);
    // Removes private use characters, then splits at white space: the line with the icon in the
    // test above would become "la", "doc", "Claire" and the emoji. Both sides go through it, so
    // private use characters typed in a content drop out equally and differences in spacing do not
    // count.
    auto words = [](QString text) {
        text.removeIf([](QChar c) { return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF; });
        return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    };
    // A content that renders to no part, such as a lone image, passes without a comparison.
    for (const ContentPart &part : renderContent(content, ContentCache::shared().palette()).parts) {
        if (part.kind != ContentPartKind::Text && part.kind != ContentPartKind::Quote)
            continue;
        ContentTextLayout run;
        run.setFont(bodyFont());
        run.setEmojiFamily(emojiFamily);
        run.setMarkup(part.markup);
        // The layout is made before the text is read, and must take up some height even at this
        // narrow width.
        QVERIFY(run.layOut(300).height() > 0);
        QCOMPARE(words(run.plainText()), words(part.text));
    }
}

// Creates a GUI application, which the windows, fonts and clipboard used here require, unlike the
// pipeline tests with their plain core application.
QTEST_MAIN(MessageContentTest)
#include "tst_messagecontent.moc"
