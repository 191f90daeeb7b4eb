/*
 * Tests the message editor through the keys a user presses, comparing the Markdown that content()
 * returns after each step. Suggestions come from delayedFetch(), a fake source whose answers and
 * delays the test chooses, so popups and late answers can be brought about at will. Signal spies
 * on the editor stand for the host: they record that sending, cancelling or editing was asked for,
 * and the text stays in place because no host clears it. Two parts are tested without an editor:
 * the search for a trigger in a text and the drawing of chips.
 */
#include "EditorFixture.h"
#include "composer/ChipRenderer.h"
#include "composer/TriggerMatch.h"

#include <QCoroTimer>
#include <QFontInfo>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextList>

using namespace calvex::composer;
using calvex::test::EditorFixture;

namespace {

// The text shown in the list and the chip's label are both the name, so a test can tell from
// either one which query was answered.
SuggestionItem actor(const QString &id, const QString &name)
{
    SuggestionItem item;
    item.chip = {ChipKind::Actor, id, name, QStringLiteral("User")};
    item.text = name;
    return item;
}

// Answers each query after `delayFor(query)` ms with one actor named after the query.
SuggestionFetch delayedFetch(std::function<int(const QString &)> delayFor, QStringList *asked = nullptr)
{
    return [delayFor, asked](QChar, QString query) -> QCoro::Task<std::vector<SuggestionItem>> {
        // Noted when the query is asked and not when it is answered, so the list shows the order
        // of asking even if answers overtake each other.
        if (asked)
            asked->append(query);
        const int delay = delayFor(query);
        // Delay and query are passed as parameters, because a coroutine keeps copies of its
        // parameters for as long as it runs. Captures would live in this temporary lambda, which
        // is gone while the coroutine still sleeps.
        return [](int delay, QString query) -> QCoro::Task<std::vector<SuggestionItem>> {
            if (delay > 0)
                co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
            // The query "none" stands for a search without results.
            if (query == QLatin1String("none"))
                co_return std::vector<SuggestionItem>{};
            // Two rows, the first of which carries the query: "an" gives "Ann an" and "Bob".
            co_return std::vector<SuggestionItem>{
                actor(QStringLiteral("0a-1"), QStringLiteral("Ann ") + query),
                actor(QStringLiteral("0a-2"), QStringLiteral("Bob"))};
        }(delay, query);
    };
}

} // namespace

class ComposerEditorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void triggers_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<bool>("startsBlock");
        QTest::addColumn<QString>("trigger"); // empty: no match
        QTest::addColumn<QString>("query");
        // A query may contain spaces, so "ann hi @bo" after the first @ could pass for one; the
        // search has to start from the end.
        QTest::newRow("second @ wins") << "@ann hi @bo" << true << "@"
                                       << "bo";
        QTest::newRow("spaces allowed") << "hi @ann lee" << true << "@"
                                        << "ann lee";
        // A trigger inside a word is plain text: here the @ follows a letter.
        QTest::newRow("e-mail") << "ann@example" << true << ""
                                << "";
        QTest::newRow("language name") << "C#" << true << ""
                                       << "";
        QTest::newRow("channel after space") << "see #gen" << true << "#"
                                             << "gen";
        QTest::newRow("document") << "+pla" << true << "+"
                                  << "pla";
        QTest::newRow("command at block start") << "/pl" << true << "/"
                                                << "pl";
        QTest::newRow("command mid-line") << "a /pl" << true << ""
                                          << "";
        // The same text as two rows before; the flag alone, saying that the run does not begin its
        // block, rules the command out.
        QTest::newRow("command not at block start") << "/pl" << false << ""
                                                    << "";
        // Unlike the other triggers, a command ends at a space, so a slash followed by one is
        // ordinary text.
        QTest::newRow("command with space") << "/ en" << true << ""
                                            << "";
        QTest::newRow("nearest trigger") << "@ann #dev" << true << "#"
                                         << "dev";
    }
    void triggers()
    {
        QFETCH(QString, run);
        QFETCH(bool, startsBlock);
        QFETCH(QString, trigger);
        QFETCH(QString, query);
        const std::optional<TriggerMatch> m = findAnyTrigger(run, u"@#+/", startsBlock);
        // An empty trigger in the row means that no match is expected.
        QCOMPARE(bool(m), !trigger.isEmpty());
        if (m) {
            QCOMPARE(QString(m->trigger), trigger);
            QCOMPARE(m->query, query);
        }
    }

    void enterSendsAndShiftEnterBreaks()
    {
        EditorFixture f;
        QVERIFY2(f.editor(), qPrintable(f.errors()));
        QSignalSpy send(f.editor(), &ComposerEditor::sendRequested);
        f.type(QStringLiteral("a"));
        f.key(Qt::Key_Return, Qt::ShiftModifier);
        f.type(QStringLiteral("b"));
        QCOMPARE(f.content(), QStringLiteral("a\nb"));
        // Shift+Enter puts a line break inside the paragraph. The written text has a newline
        // either way, so the block count is what tells the two apart.
        QCOMPARE(f.document()->blockCount(), 1);
        QCOMPARE(send.count(), 0);
        f.key(Qt::Key_Return);
        QCOMPARE(send.count(), 1);
        QCOMPARE(f.content(), QStringLiteral("a\nb")); // the host clears it after sending

        // Enter sends from a list item and from a code block too.
        f.editor()->setContent(QStringLiteral("- item"));
        f.key(Qt::Key_Return);
        f.editor()->setContent(QStringLiteral("```\ncode\n```"));
        f.key(Qt::Key_Return);
        // One from the paragraph, one from the list item, one from the code block.
        QCOMPARE(send.count(), 3);
        // Shift+Enter in a code block leaves it for a new paragraph.
        f.key(Qt::Key_Return, Qt::ShiftModifier);
        f.type(QStringLiteral("after"));
        QCOMPARE(f.content(), QStringLiteral("```\ncode\n```\nafter"));
    }

    void arrowUpEditsTheLastMessageOnlyWhenBlank()
    {
        EditorFixture f;
        QSignalSpy edit(f.editor(), &ComposerEditor::editLastMessageRequested);
        f.key(Qt::Key_Up);
        QCOMPARE(edit.count(), 0); // not offered by this host
        f.editor()->setProperty("editLastEnabled", true);
        // White space alone still counts as blank, so Up asks for the last message here as it
        // would in an empty editor.
        f.type(QStringLiteral("  "));
        f.key(Qt::Key_Up);
        QCOMPARE(edit.count(), 1);
        f.type(QStringLiteral("x"));
        f.key(Qt::Key_Up);
        // With an x in the text Up is an ordinary caret key again, and the count stays at 1.
        QCOMPARE(edit.count(), 1);
    }

    void popupTakesEnterAndEscape()
    {
        EditorFixture f;
        QStringList asked;
        // With no delay the rows still come through a coroutine, so the tests wait for them with
        // QTRY.
        f.editor()->suggestions()->setFetch(delayedFetch([](const QString &) { return 0; }, &asked));
        QSignalSpy send(f.editor(), &ComposerEditor::sendRequested);
        f.type(QStringLiteral("hi @an"));
        QTRY_COMPARE(f.editor()->suggestions()->rowCount(), 2);
        QCOMPARE(f.editor()->popupCount(), 1);
        // Each key asks again, beginning with an empty query for the @ alone.
        QCOMPARE(asked, QStringList({QString(), QStringLiteral("a"), QStringLiteral("an")}));
        // Highlight wraps both ways.
        f.key(Qt::Key_Up);
        QCOMPARE(f.editor()->suggestions()->highlighted(), 1);
        f.key(Qt::Key_Down);
        QCOMPARE(f.editor()->suggestions()->highlighted(), 0);
        f.key(Qt::Key_Tab);
        QCOMPARE(send.count(), 0);
        QCOMPARE(f.editor()->popupCount(), 0);
        // A space is added after the chip. It does not show here, since outer white space is
        // dropped from the content, but the x typed next comes out separated by it.
        QCOMPARE(f.content(), QStringLiteral("hi @[Ann an](0a-1)"));
        f.type(QStringLiteral("x"));
        QCOMPARE(f.content(), QStringLiteral("hi @[Ann an](0a-1) x"));

        // Escape closes it and it stays closed for that trigger while typing on.
        f.type(QStringLiteral(" @b"));
        QTRY_COMPARE(f.editor()->popupCount(), 1);
        f.key(Qt::Key_Escape);
        QCOMPARE(f.editor()->popupCount(), 0);
        f.type(QStringLiteral("o"));
        QCOMPARE(f.editor()->popupCount(), 0);
        // With the popup closed, Enter belongs to the message again and sends it.
        f.key(Qt::Key_Return);
        QCOMPARE(send.count(), 1);
        // A new trigger opens a new popup.
        f.type(QStringLiteral(" @"));
        QTRY_COMPARE(f.editor()->popupCount(), 1);
    }

    void emptyAnswerKeepsTheInvisiblePopup()
    {
        EditorFixture f;
        f.editor()->suggestions()->setFetch(delayedFetch([](const QString &) { return 0; }));
        QSignalSpy send(f.editor(), &ComposerEditor::sendRequested);
        f.type(QStringLiteral("@none"));
        QTRY_VERIFY(!f.editor()->suggestions()->isLoading());
        QCOMPARE(f.editor()->suggestions()->rowCount(), 0);
        // The popup counts as open although it has no rows, so the Enter below goes to it: nothing
        // is sent and the text stays. Escape has to close it before Enter can send.
        QCOMPARE(f.editor()->popupCount(), 1);
        f.key(Qt::Key_Return);
        QCOMPARE(send.count(), 0);
        QCOMPARE(f.content(), QStringLiteral("@none"));
        f.key(Qt::Key_Escape);
        f.key(Qt::Key_Return);
        QCOMPARE(send.count(), 1);
    }

    // A draft or a message read back that ends in a trigger opens nothing, so Enter sends (and
    // saves, in place) at once; a trigger typed afterwards opens its popup.
    void textReadBackOpensNoPopup_data()
    {
        QTest::addColumn<bool>("inlineEdit");
        QTest::newRow("composer") << false;
        QTest::newRow("in place") << true;
    }
    void textReadBackOpensNoPopup()
    {
        QFETCH(bool, inlineEdit);
        EditorFixture f;
        f.editor()->setInlineEdit(inlineEdit);
        f.editor()->suggestions()->setFetch(delayedFetch([](const QString &) { return 0; }));
        QSignalSpy send(f.editor(), &ComposerEditor::sendRequested);
        // A query may hold spaces, so "@none demain" up to the caret would make a match if it had
        // been typed. Text set from outside must not be searched.
        f.editor()->setContent(QStringLiteral("rendez-vous @none demain"));
        // There is no signal for a popup that stays away, so the test gives one time to appear.
        // The fake source answers without delay, which makes 50 ms ample.
        QTest::qWait(50);
        QCOMPARE(f.editor()->popupCount(), 0);
        f.key(Qt::Key_Return);
        QCOMPARE(send.count(), 1);
        f.type(QStringLiteral(" @b"));
        QTRY_COMPARE(f.editor()->popupCount(), 1);
    }

    void lateAnswersAreDropped()
    {
        EditorFixture f;
        // The first query answers last.
        f.editor()->suggestions()->setFetch(
            delayedFetch([](const QString &q) { return q == QLatin1String("a") ? 300 : 10; }));
        f.type(QStringLiteral("@a"));
        f.type(QStringLiteral("b"));
        QTRY_COMPARE(f.editor()->suggestions()->rowCount(), 2);
        // Waits until the answer to "a" has come in as well. Had it been accepted, the first row
        // would now read "Ann a".
        QTest::qWait(400);
        QCOMPARE(f.editor()->suggestions()->rows().front().text, QStringLiteral("Ann ab"));
    }

    void chipLeavesExactlyOneSpace()
    {
        EditorFixture f;
        f.editor()->suggestions()->setFetch(delayedFetch([](const QString &) { return 0; }));
        f.editor()->setContent(QStringLiteral("hi  there"));
        // Position 3 is between the two spaces. The chip finds one on either side already, so
        // adding its usual space would leave two after it.
        f.editor()->setCaret(3);
        f.type(QStringLiteral("@a"));
        QTRY_COMPARE(f.editor()->suggestions()->rowCount(), 2);
        f.key(Qt::Key_Return);
        QCOMPARE(f.content(), QStringLiteral("hi @[Ann a](0a-1) there"));
    }

    void oneBackspaceRemovesAChip()
    {
        EditorFixture f;
        f.editor()->setContent(QStringLiteral("a @[Ann Lee](0a-1)"));
        // "a" and the space take two positions and the chip one, however long its name is.
        QCOMPARE(f.editor()->caret(), 3);
        // The caret cannot stand inside: the chip is one position wide.
        f.key(Qt::Key_Left);
        // One step to the left crosses the whole chip, from 3 to 2.
        QCOMPARE(f.editor()->caret(), 2);
        f.key(Qt::Key_Right);
        f.key(Qt::Key_Backspace);
        // The space before the chip is still in the document; content() leaves it out as outer
        // white space.
        QCOMPARE(f.content(), QStringLiteral("a"));
        // Text typed right after a chip is plain text, not part of it.
        f.editor()->setContent(QStringLiteral("#[dev](ab)"));
        f.type(QStringLiteral("x"));
        QCOMPARE(f.content(), QStringLiteral("#[dev](ab)x"));
    }

    void copiedChipsPasteAsChips()
    {
        EditorFixture f;
        f.editor()->setContent(QStringLiteral("**b** a @[Ann Lee](0a-1)"));
        f.key(Qt::Key_A, Qt::ControlModifier);
        f.key(Qt::Key_C, Qt::ControlModifier);
        // End drops the selection and puts the caret after the chip, so pasting adds to the text
        // and does not replace it.
        f.key(Qt::Key_End);
        f.type(QStringLiteral(" "));
        f.key(Qt::Key_V, Qt::ControlModifier);
        // Both the bold mark and the chip must survive the clipboard; a plain-text copy would lose
        // them.
        QCOMPARE(f.content(), QStringLiteral("**b** a @[Ann Lee](0a-1) **b** a @[Ann Lee](0a-1)"));
    }

    void markdownShortcuts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("content");
        QTest::newRow("bullet") << "- a"
                                << "- a";
        // A plus at the start of a line is both a list marker and the trigger for documents. The
        // space after it settles it as a list, which is written back with a hyphen.
        QTest::newRow("plus makes a bullet, no document popup") << "+ a"
                                                                << "- a";
        QTest::newRow("ordered") << "1. a"
                                 << "1. a";
        QTest::newRow("quote") << "> a"
                               << "> a";
        QTest::newRow("heading") << "### a"
                                 << "### a";
        // The space ends the language name and opens the block, so the x is its first line.
        QTest::newRow("code block with language") << "```js x"
                                                  << "```js\nx\n```";
        // The third hyphen makes the rule without waiting for a space, and typing goes on in the
        // paragraph below.
        QTest::newRow("rule") << "---x"
                              << "---\nx";
        // The closing marker must also end the mark for what is typed next, or the x would be bold
        // as well.
        QTest::newRow("bold, then plain") << "**b** x"
                                          << "**b** x";
        QTest::newRow("italic") << "*i* x"
                                << "*i* x";
        QTest::newRow("strike") << "~~s~~ x"
                                << "~~s~~ x";
        QTest::newRow("code") << "`c` x"
                              << "`c` x";
        QTest::newRow("autolink ends at the space") << "https://e.org x"
                                                    << "[https://e.org](https://e.org) x";
        QTest::newRow("no list mid-line") << "a - b"
                                          << "a - b";
    }
    void markdownShortcuts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, content);
        EditorFixture f;
        f.type(typed);
        QCOMPARE(f.content(), content);
        // Triggers met on the way, such as the plus of the list row, must not leave a popup
        // behind.
        QCOMPARE(f.editor()->popupCount(), 0);
    }

    void shortcutStructureIsReal()
    {
        EditorFixture f;
        f.type(QStringLiteral("**b** x"));
        // The markers are gone, the mark is on the word only.
        QCOMPARE(f.document()->toPlainText(), QStringLiteral("b x"));
        f.editor()->setContent(QString());
        f.type(QStringLiteral("- a"));
        // The content would read "- a" for plain characters too; the list object shows that the
        // hyphen really became formatting.
        QVERIFY(f.document()->begin().textList());
        // Backspace at the start of a heading makes it a paragraph again.
        f.editor()->setContent(QString());
        f.type(QStringLiteral("# T"));
        f.key(Qt::Key_Home);
        f.key(Qt::Key_Backspace);
        QCOMPARE(f.content(), QStringLiteral("T"));
    }

    void formattingBar()
    {
        EditorFixture f;
        f.editor()->setContent(QStringLiteral("one two"));
        // Covers "two". The selection has to outlast each of the following changes, since the link
        // is applied to it without selecting again.
        f.editor()->select(4, 7);
        f.editor()->toggleFormat(ComposerEditor::Bold);
        QCOMPARE(f.content(), QStringLiteral("one **two**"));
        QVERIFY(f.editor()->activeFormats() & ComposerEditor::Bold);
        f.editor()->toggleFormat(ComposerEditor::Bold);
        QCOMPARE(f.content(), QStringLiteral("one two"));
        f.editor()->applyLink(QStringLiteral("https://x.org"));
        QCOMPARE(f.content(), QStringLiteral("one [two](https://x.org)"));
        // A bare caret inside the word: the link is found and removed as a whole, with no need to
        // select it.
        f.editor()->select(5, 5);
        QCOMPARE(f.editor()->linkAtCaret(), QStringLiteral("https://x.org"));
        f.editor()->removeLink();
        QCOMPARE(f.content(), QStringLiteral("one two"));
        // An empty selection marks what is typed next.
        f.key(Qt::Key_End);
        f.editor()->toggleFormat(ComposerEditor::Italic);
        f.type(QStringLiteral("x"));
        QCOMPARE(f.content(), QStringLiteral("one two*x*"));

        f.editor()->setContent(QStringLiteral("a\nb"));
        // Three positions: a, the break between the blocks, and b.
        f.editor()->select(0, 3);
        f.editor()->toggleFormat(ComposerEditor::OrderedList);
        QCOMPARE(f.content(), QStringLiteral("1. a\n2. b"));
        // Another list type replaces the one in place; pressing the same button once more takes
        // the list away.
        f.editor()->toggleFormat(ComposerEditor::BulletList);
        QCOMPARE(f.content(), QStringLiteral("- a\n- b"));
        f.editor()->toggleFormat(ComposerEditor::BulletList);
        QCOMPARE(f.content(), QStringLiteral("a\nb"));
        f.editor()->select(0, 3);
        f.editor()->toggleFormat(ComposerEditor::Quote);
        QCOMPARE(f.content(), QStringLiteral("> a\n> b"));
        f.editor()->toggleFormat(ComposerEditor::Quote);
        // A selection over two blocks becomes one code block; inside it, the button undoes it.
        f.editor()->select(0, 3);
        f.editor()->toggleFormat(ComposerEditor::CodeBlock);
        QCOMPARE(f.content(), QStringLiteral("```\na\nb\n```"));
        f.editor()->toggleFormat(ComposerEditor::CodeBlock);
        QCOMPARE(f.content(), QStringLiteral("a\nb"));
        // With nothing selected, an empty code block goes in at the caret.
        f.editor()->setContent(QStringLiteral("text"));
        // The paragraph with the caret keeps its text, and the new block comes after it, ready to
        // be typed into.
        f.editor()->toggleFormat(ComposerEditor::CodeBlock);
        f.type(QStringLiteral("x"));
        QCOMPARE(f.content(), QStringLiteral("text\n```\nx\n```"));
    }

    void commandsAndTheirChip()
    {
        EditorFixture f;
        f.type(QStringLiteral("/pl"));
        // Checked without waiting, and no fetch was set: commands come from the editor itself and
        // are there as soon as they are typed.
        QCOMPARE(f.editor()->popupCount(), 1);
        QCOMPARE(f.editor()->suggestions()->rowCount(), 1);
        QCOMPARE(f.editor()->suggestions()->rows().front().text, QStringLiteral("/plan"));
        f.key(Qt::Key_Return);
        // A command chip has no token: alone with its space, the message is blank.
        QCOMPARE(f.content(), QString());
        // content() and isEmpty() differ here on purpose of the chip: there is something in the
        // editor, though nothing of it is written into the message.
        QVERIFY(!f.editor()->isEmpty());
        // Message editing offers no commands.
        EditorFixture inlineEditor;
        inlineEditor.editor()->setInlineEdit(true);
        inlineEditor.type(QStringLiteral("/pl"));
        QCOMPARE(inlineEditor.editor()->popupCount(), 0);
    }

    void inlineEditEscapeEndsTheEditEvenWithAPopup()
    {
        EditorFixture f;
        f.editor()->setInlineEdit(true);
        f.editor()->suggestions()->setFetch(delayedFetch([](const QString &) { return 0; }));
        QSignalSpy cancel(f.editor(), &ComposerEditor::cancelRequested);
        f.type(QStringLiteral("@a"));
        QTRY_COMPARE(f.editor()->popupCount(), 1);
        // One press ends the edit although a popup is open. In the normal composer the same key
        // would just close the popup, as popupTakesEnterAndEscape shows.
        f.key(Qt::Key_Escape);
        QCOMPARE(cancel.count(), 1);
    }

    // Tab leaves the text for the next control and Shift+Tab comes back, in a list item as well;
    // no tab character is ever written. With a suggestion open, Tab still chooses (above).
    void tabMovesTheKeyboardOn()
    {
        // Built by hand because the shared fixture has a single item; here the text area needs a
        // neighbour on either side for the focus to move to.
        calvex::test::QuickFixture ui;
        ui.loadQml(R"(
import QtQuick
import Calvex
Item {
    property alias controller: controller
    Item { objectName: "before"; width: 10; height: 10; activeFocusOnTab: true }
    TextEdit { id: area; objectName: "area"; y: 20; width: 300; height: 100; textFormat: TextEdit.RichText
               activeFocusOnTab: true }
    Item { objectName: "after"; y: 130; width: 10; height: 10; activeFocusOnTab: true }
    ComposerEditor { id: controller; editor: area }
}
)");
        QVERIFY2(ui.root(), qPrintable(ui.errors()));
        auto *editor = ui.root()->property("controller").value<ComposerEditor *>();
        QQuickItem *area = ui.find(QStringLiteral("area"));
        QVERIFY(ui.focus(QStringLiteral("area")));
        ui.type(QStringLiteral("- item"));
        QVERIFY(editor->document()->begin().textList());

        ui.key(Qt::Key_Tab);
        QVERIFY(ui.find(QStringLiteral("after"))->hasActiveFocus());
        // A rich text editor may take Tab in a list item as an indent, so the content is compared
        // as well as the focus.
        QCOMPARE(editor->content(), QStringLiteral("- item"));
        ui.key(Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(area->hasActiveFocus());
        // Leaving backwards with a suggestion open takes the suggestion away with it.
        ui.type(QStringLiteral(" @x"));
        QTRY_COMPARE(editor->popupCount(), 1);
        // Shift+Tab may arrive as Key_Backtab or as Key_Tab with Shift held. The earlier step sent
        // the second form, this one sends the first.
        ui.key(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(ui.find(QStringLiteral("before"))->hasActiveFocus());
        QCOMPARE(editor->popupCount(), 0);
        QCOMPARE(editor->content(), QStringLiteral("- item @x"));
        QVERIFY(!editor->document()->toPlainText().contains(QLatin1Char('\t')));
    }

    // Chips are measured and drawn once and kept; a new font or new colours (the theme switching
    // to dark) must still reach the next layout and paint.
    void chipPicturesFollowFontAndColours()
    {
        // The renderer is called directly, as a text layout would call it, so neither an editor
        // nor a window is needed.
        QTextDocument document;
        ChipRenderer chips;
        const QTextCharFormat format =
            chipFormat({ChipKind::Actor, QStringLiteral("0a"), QStringLiteral("Ann")});
        const QSizeF small = chips.intrinsicSize(&document, 0, format);
        QCOMPARE(chips.intrinsicSize(&document, 0, format), small);
        QFont bigger = document.defaultFont();
        // QFontInfo gives the pixel size really in use. QFont::pixelSize() is -1 for a font that
        // was set in points, and doubling that would be meaningless.
        bigger.setPixelSize(QFontInfo(bigger).pixelSize() * 2);
        document.setDefaultFont(bigger);
        // The font is twice as large, but 1.5 is asked for, which leaves room for parts of the
        // chip that do not grow with the text.
        QVERIFY(chips.intrinsicSize(&document, 0, format).width() > small.width() * 1.5);

        auto paint = [&] {
            QImage image(80, 40, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            // The chip fills x from 10 to 70 and y from 5 to 35. The pixel (12, 8) below is thus
            // just inside its edge, and (2, 2) is outside and must stay transparent.
            chips.drawObject(&painter, QRectF(10, 5, 60, 30), &document, 0, format);
            return image;
        };
        chips.background = Qt::red;
        QCOMPARE(paint().pixelColor(12, 8), QColor(Qt::red));
        QCOMPARE(paint().pixelColor(2, 2), QColor(Qt::transparent));
        // Format, font and rectangle stay the same, so a kept picture looked up by those alone
        // would still be red.
        chips.background = Qt::blue;
        QCOMPARE(paint().pixelColor(12, 8), QColor(Qt::blue));
    }
};

// Creates a static object that registers the class before main starts; without this line the tests
// would compile but not run.
CALVEX_COMPOSER_TEST(ComposerEditorTest);

#include "tst_composereditor.moc"
