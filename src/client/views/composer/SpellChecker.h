#pragma once

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

class QThread;

namespace calvex::composer {

class SpellWorker;

// Spelling for the composer: French (the interface language) and English, from hunspell's
// dictionaries, plus a personal word list kept in a file. Words are checked on a thread of their
// own: knownState() answers from what has been checked and queues the rest, and checked() tells
// when new answers are in, so typing never waits on a dictionary.
class SpellChecker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the composer's model")

public:
    enum State { Unknown, Correct, Misspelt };

    struct Word
    {
        int start;
        int length;
    };

    // `dictionaries`: hunspell base paths without ".aff"/".dic" (missing ones are skipped).
    // `personalFile`: the personal word list, one word a line.
    SpellChecker(QStringList dictionaries, QString personalFile, QObject *parent = nullptr);
    ~SpellChecker() override;

    // Debian's French and American English dictionaries.
    static QStringList defaultDictionaries();
    // The file of the personal word list inside the per-user data directory.
    static QString personalFileIn(const QString &dataDirectory);
    // The words of a text: letters and digits, with apostrophes and hyphens inside a word.
    static std::vector<Word> words(const QString &text);

    State knownState(const QString &word);
    // Suggestions for a misspelt word (asked on demand, for the context menu).
    Q_INVOKABLE QStringList suggestions(const QString &word);
    Q_INVOKABLE void addToDictionary(const QString &word);
    // Blocks until every queued word is checked (for tests and benchmarks).
    bool waitForIdle(int timeoutMs = 10000);

Q_SIGNALS:
    // New answers came in, among them a misspelt word.
    void checked();
    // A word became correct everywhere (added to the personal dictionary).
    void dictionaryChanged();
    void requestCheck(const QStringList &words);

private:
    void receive(const QHash<QString, bool> &results);

    QThread *m_thread;
    SpellWorker *m_worker;
    QHash<QString, bool> m_known;
    QSet<QString> m_queued;
    QString m_personalFile;
};

} // namespace calvex::composer
