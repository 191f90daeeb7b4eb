/*
 * Loads nested JSON files into flat tables per language and serves them to Qt's id-based lookups
 * and to direct callers. When the application object starts, install() builds the catalogue from
 * the resources and hands it to one Translator; text() does the same on demand if none is
 * installed yet. Both translate() and text() end in Catalogue::lookup(). fill() stands apart and
 * only puts values into a text already found.
 */
#include "client/i18n/TextCatalogue.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace calvex::i18n {

namespace {

// Becomes null when the application object deletes the translator, its child, so no caller is
// handed a dangling pointer.
QPointer<Translator> g_installed;

// Walks the groups depth first; false at the first leaf that is not a text.
bool flatten(const QJsonObject &group, const QString &prefix, QHash<QString, QString> &into, QString *error)
{
    for (auto it = group.begin(); it != group.end(); ++it) {
        const QString key = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        if (it->isObject()) {
            if (!flatten(it->toObject(), key, into, error))
                return false;
        } else if (it->isString()) {
            into.insert(key, it->toString());
        } else {
            if (error)
                *error = QStringLiteral("%1 is neither a group nor a text").arg(key);
            return false;
        }
    }
    return true;
}

// "common.fr.json" and "fr.json" name their language last; "defaults.json" the callers' defaults.
QString languageOf(const QString &fileName)
{
    // The complete base name of "common.fr.json" is "common.fr", whose last part is "fr". A split
    // yields at least one part, so last() has something to return.
    const QStringList parts = QFileInfo(fileName).completeBaseName().split(QLatin1Char('.'));
    return parts.last();
}

} // namespace

Catalogue Catalogue::builtIn()
{
    Catalogue catalogue;
    for (const char *folder : {":/calvex/client/i18n/catalogue", ":/calvex/client/i18n/ui"}) {
        QDir dir(QString::fromLatin1(folder));
        // Name order decides which file wins when two in a folder hold the same key, since
        // addJson() keeps the first; the catalogue folder comes before the ui folder.
        const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        for (const QString &name : files) {
            QFile file(dir.filePath(name));
            QString error;
            if (!file.open(QIODevice::ReadOnly) ||
                !catalogue.addJson(languageOf(name), file.readAll(), &error))
                qWarning().noquote() << "[i18n]" << name << "is not read:" << error;
        }
    }
    for (const QString &key : catalogue.duplicates())
        qWarning().noquote() << "[i18n] key in more than one file:" << key;
    return catalogue;
}

bool Catalogue::addJson(const QString &language, const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (!document.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not a JSON object");
        return false;
    }
    // Leaves are gathered apart first, so a bad leaf deep in the tree leaves m_texts untouched.
    QHash<QString, QString> leaves;
    if (!flatten(document.object(), {}, leaves, error))
        return false;
    QHash<QString, QString> &table = m_texts[language];
    for (auto it = leaves.begin(); it != leaves.end(); ++it) {
        if (table.contains(it.key())) {
            // Recorded with its language, as in "fr:common.today"; the same key in two languages
            // is no duplicate.
            m_duplicates.append(language + QLatin1Char(':') + it.key());
            continue;
        }
        table.insert(it.key(), it.value());
    }
    return true;
}

const QString *Catalogue::find(const QString &language, const QString &key) const
{
    const auto table = m_texts.constFind(language);
    if (table == m_texts.cend())
        return nullptr;
    const auto text = table->constFind(key);
    // Points into the table and not at a copy, so use it before the catalogue is changed or
    // destroyed.
    return text == table->cend() ? nullptr : &*text;
}

const QString *Catalogue::lookup(const QString &key) const
{
    // An entry whose text is empty still counts as found and ends the search.
    if (const QString *text = find(m_language, key))
        return text;
    if (const QString *text = find(m_fallback, key))
        return text;
    return find(QString::fromLatin1(defaultsTable), key);
}

Translator::Translator(Catalogue catalogue, QObject *parent)
    : QTranslator(parent), m_catalogue(std::move(catalogue))
{}

QString Translator::translate(const char *context, const char *sourceText, const char *, int) const
{
    // Id-based lookups come without a context; tr() calls of Qt's own classes are not ours.
    if ((context && *context) || !sourceText)
        return {};
    const QString *text = m_catalogue.lookup(QString::fromUtf8(sourceText));
    // A null string tells Qt that this translator has no text for the id, so qtTrId can end up
    // answering the id itself.
    return text ? *text : QString();
}

void Translator::setLanguage(const QString &language)
{
    if (language == m_catalogue.language())
        return;
    // Set before anyone is told: sendEvent() delivers at once, and listeners look their texts up
    // again while it runs.
    m_catalogue.setLanguage(language);
    // Tells the QML engines (they retranslate their bindings) and every widget-style listener.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(app, &change);
    }
    Q_EMIT languageChanged();
}

Translator *install()
{
    if (g_installed)
        return g_installed;
    QCoreApplication *app = QCoreApplication::instance();
    Q_ASSERT_X(app, "calvex::i18n::install", "needs a QCoreApplication");
    // Release builds compile the assertion out; there the caller gets null, and text() goes on to
    // its fallback.
    if (!app)
        return nullptr;
    auto *translator = new Translator(Catalogue::builtIn(), app);
    QCoreApplication::installTranslator(translator);
    g_installed = translator;
    return translator;
}

Translator *installed()
{
    return g_installed;
}

QString text(const QString &key, const QString &fallback)
{
    const Translator *translator = g_installed ? g_installed.data() : install();
    if (translator)
        if (const QString *found = translator->catalogue().lookup(key))
            return *found;
    return fallback.isEmpty() ? key : fallback;
}

QString fill(const QString &text, const QHash<QString, QString> &values)
{
    if (values.isEmpty() || !text.contains(QLatin1String("{{")))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    // With name = "Ana", "Hi {{ name }}!" has open = 3 and close = 11; the six characters between
    // are trimmed to "name", "Hi Ana" is written, and at moves to 13, the "!".
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QLatin1String("{{"), at);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1String("}}"), open + 2);
        if (close < 0)
            break;
        out += QStringView(text).mid(at, open - at);
        const QString name = text.mid(open + 2, close - open - 2).trimmed();
        const auto value = values.constFind(name);
        if (value != values.cend())
            out += *value;
        else
            out += QStringView(text).mid(open, close + 2 - open);
        // The search goes on in the source text, not in out, so a value that itself contains
        // "{{x}}" is not expanded again.
        at = close + 2;
    }
    // Both breaks leave at on the first character not yet copied, so an unclosed "{{" comes out as
    // written.
    out += QStringView(text).mid(at);
    return out;
}

} // namespace calvex::i18n

// Every program and test that links the lookup has it installed as soon as its application object
// exists, so qtTrId answers the catalogue's texts without each of them wiring it up. The build asks
// the linker for the anchor below, so that this file is linked even where nothing calls into it
// (a view model that only uses qtTrId).
static void installCatalogue()
{
    // The result needs no owner here, as the translator is a child of the application object.
    calvex::i18n::install();
}
Q_COREAPP_STARTUP_FUNCTION(installCatalogue)

extern "C" void calvex_i18n_link_anchor() {}
