/*
 * Splits text into words and answers whether a word is spelt right, leaving the hunspell lookups
 * to a worker object on a low-priority thread. A word without an answer leaves through
 * requestCheck, is tried in SpellWorker::check, and comes back through done into receive, which
 * fills m_known. m_known and m_queued stay on the interface side and need no lock; the
 * dictionaries are reached from both threads and do. Suggestions and additions skip the queue and
 * call the worker directly under its mutex.
 */
#include "SpellChecker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>

#include <hunspell/hunspell.hxx>

namespace calvex::composer {

// Lives on the checker's thread; the dictionaries are loaded there too. `mutex` guards the
// dictionaries for the rare calls from the interface thread (suggestions, additions).
class SpellWorker : public QObject
{
    Q_OBJECT

public:
    struct Dictionary
    {
        std::unique_ptr<Hunspell> speller;
        QByteArray encoding;
    };

    SpellWorker(QStringList bases, QString personalFile) : m_bases(std::move(bases)), m_personal(personalFile)
    {}

    // Methods ending in "Locked" expect the caller to hold this. It is not recursive, so they must
    // not take it themselves.
    std::mutex mutex;
    std::atomic<int> pending{0};

    // Loads once, whoever comes first: the constructor's queued call, a check, or the interface
    // thread asking for suggestions. A second caller waits on the lock until the first has
    // finished, then returns.
    void load()
    {
        std::lock_guard lock(mutex);
        if (m_loaded)
            return;
        m_loaded = true;
        for (const QString &base : m_bases) {
            const QByteArray aff = QFile::encodeName(base + QStringLiteral(".aff"));
            const QByteArray dic = QFile::encodeName(base + QStringLiteral(".dic"));
            if (!QFileInfo::exists(QString::fromLocal8Bit(aff)) ||
                !QFileInfo::exists(QString::fromLocal8Bit(dic)))
                continue;
            Dictionary d;
            d.speller = std::make_unique<Hunspell>(aff.constData(), dic.constData());
            d.encoding = QByteArray::fromStdString(d.speller->get_dict_encoding());
            m_dictionaries.push_back(std::move(d));
        }
        QFile file(m_personal);
        if (file.open(QIODevice::ReadOnly)) {
            // Has to follow the loop above, since addLocked only reaches dictionaries already
            // loaded. Trimming also drops a carriage return.
            for (const QByteArray &line : file.readAll().split('\n')) {
                const QString word = QString::fromUtf8(line).trimmed();
                if (!word.isEmpty())
                    addLocked(word);
            }
        }
    }

    bool spellLocked(const QString &word)
    {
        if (m_dictionaries.empty())
            return true; // nothing to check against: never underline
        // One language accepting the word is enough, so French and English can be mixed in a text.
        for (Dictionary &d : m_dictionaries) {
            if (d.speller->spell(encode(d, word).toStdString()))
                return true;
        }
        return false;
    }

    // Goes through the dictionaries in order and stops at eight in total, so a first dictionary
    // giving eight leaves the next unasked. Two languages may propose the same word, which is
    // listed once.
    QStringList suggestLocked(const QString &word)
    {
        QStringList out;
        for (Dictionary &d : m_dictionaries) {
            for (const std::string &s : d.speller->suggest(encode(d, word).toStdString())) {
                const QString text = decode(d, QByteArray::fromStdString(s));
                if (!out.contains(text))
                    out.append(text);
                if (out.size() >= 8)
                    return out;
            }
        }
        return out;
    }

    // Lasts only as long as the loaded spellers; the personal file is what brings the word back in
    // the next session.
    void addLocked(const QString &word)
    {
        for (Dictionary &d : m_dictionaries)
            d.speller->add(encode(d, word).toStdString());
    }

    void check(const QStringList &words)
    {
        load();
        QHash<QString, bool> results;
        {
            std::lock_guard lock(mutex);
            for (const QString &w : words)
                results.insert(w, spellLocked(w));
        }
        // Counts words as knownState() did, one for each sent. It drops before `done` is
        // delivered, so zero here does not yet mean that receive() has run.
        pending -= int(words.size());
        Q_EMIT done(results);
    }

Q_SIGNALS:
    void done(const QHash<QString, bool> &results);

private:
    // Hunspell takes bytes in the dictionary's own charset: "é" is C3 A9 in UTF-8 but the single
    // byte E9 in ISO 8859-1. Latin-1 is the fallback for a charset Qt has no converter for.
    static QByteArray encode(const Dictionary &d, const QString &word)
    {
        if (d.encoding.isEmpty() || d.encoding.compare("UTF-8", Qt::CaseInsensitive) == 0)
            return word.toUtf8();
        QStringEncoder encoder(d.encoding.constData());
        return encoder.isValid() ? QByteArray(encoder(word)) : word.toLatin1();
    }
    static QString decode(const Dictionary &d, const QByteArray &bytes)
    {
        if (d.encoding.isEmpty() || d.encoding.compare("UTF-8", Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(bytes);
        QStringDecoder decoder(d.encoding.constData());
        return decoder.isValid() ? QString(decoder(bytes)) : QString::fromLatin1(bytes);
    }

    QStringList m_bases;
    QString m_personal;
    std::vector<Dictionary> m_dictionaries;
    bool m_loaded = false;
};

// m_personalFile is declared after m_worker, so the path is moved from only once the worker has
// its copy.
SpellChecker::SpellChecker(QStringList dictionaries, QString personalFile, QObject *parent)
    : QObject(parent), m_thread(new QThread(this)), m_worker(new SpellWorker(dictionaries, personalFile)),
      m_personalFile(std::move(personalFile))
{
    // An object with a parent cannot change threads, so the worker has none and is deleted when
    // the thread finishes.
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(this, &SpellChecker::requestCheck, m_worker, &SpellWorker::check, Qt::QueuedConnection);
    connect(m_worker, &SpellWorker::done, this, &SpellChecker::receive, Qt::QueuedConnection);
    m_thread->setObjectName(QStringLiteral("spelling"));
    m_thread->start(QThread::LowPriority);
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->load(); }, Qt::QueuedConnection);
}

SpellChecker::~SpellChecker()
{
    // The thread is a child of this object, and destroying a QThread that still runs aborts the
    // program.
    m_thread->quit();
    m_thread->wait();
}

QStringList SpellChecker::defaultDictionaries()
{
    return {QStringLiteral("/usr/share/hunspell/fr"), QStringLiteral("/usr/share/hunspell/en_US")};
}

QString SpellChecker::personalFileIn(const QString &dataDirectory)
{
    return QDir(dataDirectory).filePath(QStringLiteral("personal-dictionary.txt"));
}

// Offsets are in UTF-16 units. "l'été 2024" gives one word, start 0 and length 5: the apostrophe
// has a letter after it, and a run of digits cannot start a word.
std::vector<SpellChecker::Word> SpellChecker::words(const QString &text)
{
    std::vector<Word> out;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        if (!text[i].isLetter()) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < n) {
            const QChar c = text[i];
            if (c.isLetterOrNumber() || c.category() == QChar::Mark_NonSpacing) {
                ++i;
                continue;
            }
            const bool joiner = c == QLatin1Char('\'') || c == QChar(0x2019) || c == QLatin1Char('-');
            if (joiner && i + 1 < n && text[i + 1].isLetter()) {
                ++i;
                continue;
            }
            break;
        }
        out.push_back({start, i - start});
    }
    return out;
}

SpellChecker::State SpellChecker::knownState(const QString &word)
{
    // Single letters, numbers and words with digits are not spelling.
    if (word.size() < 2)
        return Correct;
    const auto it = m_known.constFind(word);
    if (it != m_known.constEnd())
        return it.value() ? Correct : Misspelt;
    if (!m_queued.contains(word)) {
        m_queued.insert(word);
        // Raised before the request goes out; otherwise the worker could lower it first.
        ++m_worker->pending;
        Q_EMIT requestCheck({word});
    }
    return Unknown;
}

void SpellChecker::receive(const QHash<QString, bool> &results)
{
    bool misspelt = false;
    for (auto it = results.constBegin(); it != results.constEnd(); ++it) {
        m_known.insert(it.key(), it.value());
        m_queued.remove(it.key());
        misspelt = misspelt || !it.value();
    }
    // Correct words need no repaint: only an underline changes what is shown.
    if (misspelt)
        Q_EMIT checked();
}

QStringList SpellChecker::suggestions(const QString &word)
{
    // Takes and releases the mutex itself, so it must return before the lock below.
    m_worker->load();
    std::lock_guard lock(m_worker->mutex);
    return m_worker->suggestLocked(word);
}

void SpellChecker::addToDictionary(const QString &word)
{
    // The file holds one word a line, so a line break inside would turn it into two.
    const QString w = word.trimmed();
    if (w.isEmpty() || w.contains(QLatin1Char('\n')))
        return;
    {
        m_worker->load();
        std::lock_guard lock(m_worker->mutex);
        m_worker->addLocked(w);
    }
    m_known.insert(w, true);
    QDir().mkpath(QFileInfo(m_personalFile).absolutePath());
    QFile file(m_personalFile);
    if (file.open(QIODevice::Append)) {
        file.write(w.toUtf8() + '\n');
    } else {
        qWarning().noquote() << "[spelling] cannot write the personal dictionary" << m_personalFile;
    }
    Q_EMIT dictionaryChanged();
}

bool SpellChecker::waitForIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // m_queued empties only in receive(), a queued call on this thread, so the loop has to process
    // events and cannot just sleep.
    while (m_worker->pending > 0 || !m_queued.isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (m_worker->pending > 0)
            QThread::msleep(1);
    }
    return true;
}

} // namespace calvex::composer

#include "SpellChecker.moc"
