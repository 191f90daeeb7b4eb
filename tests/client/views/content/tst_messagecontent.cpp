// MessageContent, AttachmentTile and AttachmentPreview loaded offscreen as the message item uses
// them, and MessageContentModel's rules.

#include "client/i18n/TextCatalogue.h"
#include "content/MessageContentModel.h"
#include "support/QuickFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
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

} // namespace

class MessageContentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { i18n::install(); }
    void modelRendersOncePerContent();
    void drawsEveryPartKind();
    void deletedShowsOnlyItsText();
    void channelLinksGoToTheOwner();
    void codeBlockCopiesItsCode();
    void attachmentTiles();
    void previewClosesOnEscape();
};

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
    // The chips' paragraph needs rich text; the list does not.
    const QList<QQuickItem *> texts = itemsNamed(content, "content-text");
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[0]->property("textFormat").toInt(), int(Qt::RichText));
    QCOMPARE(texts[1]->property("textFormat").toInt(), 4); // Text.StyledText
    QVERIFY(texts[0]->height() > 0);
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
    QVERIFY(!ui.find("attachment-preview-download")->isVisible()); // no address: nothing to download
    QTest::keyClick(ui.window(), Qt::Key_Escape);
    QTRY_COMPARE(root->property("closed").toInt(), 1);
}

QTEST_MAIN(MessageContentTest)
#include "tst_messagecontent.moc"
