/*
 * Tests the spelling checker on its own and then inside the editor. The checker answers
 * asynchronously: knownState returns what is known so far and leaves the rest to be looked up, so
 * the tests ask, call waitForIdle, and ask again. Each test gives its checker a personal file in a
 * temporary directory of its own, so words added in one don't reach another.
 */
#include "EditorFixture.h"
#include "composer/SpellChecker.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace calvex::composer;
using calvex::test::EditorFixture;

namespace {

// Asks about each word first, so that all are looked up during one wait, then collects those found
// Misspelt. The result follows the order of the sentence and repeats a word that occurs twice; a
// word still Unknown after the wait is left out.
QStringList misspelt(SpellChecker &checker, const QString &sentence)
{
    for (const auto &w : SpellChecker::words(sentence))
        checker.knownState(sentence.mid(w.start, w.length));
    checker.waitForIdle();
    QStringList out;
    for (const auto &w : SpellChecker::words(sentence)) {
        const QString word = sentence.mid(w.start, w.length);
        if (checker.knownState(word) == SpellChecker::Misspelt)
            out << word;
    }
    return out;
}

} // namespace

class SpellingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frenchAndEnglish_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QStringList>("wrong");
        QTest::newRow("french") << QStringLiteral(
                                       "Aujourd'hui, le réseau est très lent et la réunion commence bientôt.")
                                << QStringList();
        QTest::newRow("french with faults")
            << QStringLiteral("Nous avons reçu le documant hier soir, merçi.")
            << QStringList({QStringLiteral("documant"), QStringLiteral("merçi")});
        QTest::newRow("english") << QStringLiteral("The meeting starts tomorrow morning.") << QStringList();
        QTest::newRow("english with faults")
            << QStringLiteral("Please recieve the atached file.")
            << QStringList({QStringLiteral("recieve"), QStringLiteral("atached")});
    }
    void frenchAndEnglish()
    {
        QFETCH(QString, sentence);
        QFETCH(QStringList, wrong);
        QTemporaryDir dir;
        SpellChecker checker(SpellChecker::defaultDictionaries(), SpellChecker::personalFileIn(dir.path()));
        QCOMPARE(misspelt(checker, sentence), wrong);
    }

    void checkingNeverBlocksTyping()
    {
        QTemporaryDir dir;
        SpellChecker checker(SpellChecker::defaultDictionaries(), SpellChecker::personalFileIn(dir.path()));
        // The first question is answered from what is known: nothing yet.
        QCOMPARE(checker.knownState(QStringLiteral("recieve")), SpellChecker::Unknown);
        QVERIFY(checker.waitForIdle());
        QCOMPARE(checker.knownState(QStringLiteral("recieve")), SpellChecker::Misspelt);
        QVERIFY(checker.suggestions(QStringLiteral("recieve")).contains(QStringLiteral("receive")));
    }

    void personalDictionaryIsKept()
    {
        QTemporaryDir dir;
        const QString file = SpellChecker::personalFileIn(dir.path());
        {
            // The inner scope destroys this checker before the second is made, so the second can
            // know the word only from the file.
            SpellChecker checker(SpellChecker::defaultDictionaries(), file);
            QCOMPARE(misspelt(checker, QStringLiteral("calvexien")),
                     QStringList({QStringLiteral("calvexien")}));
            checker.addToDictionary(QStringLiteral("calvexien"));
            // There is no wait here: an added word must count as Correct at once.
            QCOMPARE(checker.knownState(QStringLiteral("calvexien")), SpellChecker::Correct);
        }
        QVERIFY(QFile::exists(file));
        SpellChecker again(SpellChecker::defaultDictionaries(), file);
        QCOMPARE(misspelt(again, QStringLiteral("calvexien")), QStringList());
    }

    void misspeltWordsAreUnderlinedInTheEditor()
    {
        QTemporaryDir dir;
        // Declared before the fixture because the editor is given a plain pointer: locals are
        // destroyed in reverse order, so the checker outlives the fixture.
        SpellChecker checker(SpellChecker::defaultDictionaries(), SpellChecker::personalFileIn(dir.path()));
        EditorFixture f;
        f.editor()->setSpellChecker(&checker);
        f.type(QStringLiteral("bonjour recieve"));
        QVERIFY(checker.waitForIdle());
        // The formats may reach the layout only after the checker is idle, so this keeps
        // processing events until they appear. It also guards constFirst below, which needs a
        // non-empty list.
        QTRY_VERIFY(!f.document()->begin().layout()->formats().isEmpty());
        const QTextLayout::FormatRange range = f.document()->begin().layout()->formats().constFirst();
        // "bonjour " takes positions 0 to 7, so the faulty word starts at 8 and covers 7
        // characters; position 10 below falls inside it.
        QCOMPARE(range.start, 8);
        QCOMPARE(range.length, 7);
        // A single underline: the style Qt Quick draws.
        QCOMPARE(range.format.underlineStyle(), QTextCharFormat::SingleUnderline);
        const QVariantMap word = f.editor()->misspeltWordAt(10);
        QCOMPARE(word.value(QStringLiteral("word")).toString(), QStringLiteral("recieve"));
        // The underline changes nothing of the content.
        QCOMPARE(f.content(), QStringLiteral("bonjour recieve"));
    }
};

CALVEX_COMPOSER_TEST(SpellingTest);

#include "tst_spelling.moc"
