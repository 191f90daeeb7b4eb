#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTranslator>

namespace calvex::i18n {

// The interface texts: per language a flat table of keys ("common.composer.bold", the path of
// group names down to a leaf) and their texts, read from nested JSON trees. Lookup goes to the
// language in use, then the fallback language, then the callers' defaults (keys the views use with
// a default text of their own and that neither language holds), and answers nothing otherwise.
class Catalogue
{
public:
    // The built-in catalogues: every catalogue/<language>.json and ui/<area>.<language>.json of the
    // resources, and catalogue/defaults.json for the callers' defaults.
    static Catalogue builtIn();

    // Adds the leaves of `json` (a JSON object of nested groups) to `language`; "defaults" is the
    // table of callers' defaults. A text that is not valid JSON, or a leaf that is not a string,
    // is refused with a message and nothing of it is added. Later files do not replace earlier
    // keys: each key is expected in one file only, and a second one is reported.
    bool addJson(const QString &language, const QByteArray &json, QString *error = nullptr);

    // The text of `key` in exactly `language`, if it has one.
    const QString *find(const QString &language, const QString &key) const;
    // The lookup order: language in use, fallback, defaults; null when none has the key.
    const QString *lookup(const QString &key) const;

    QString language() const { return m_language; }
    void setLanguage(const QString &language) { m_language = language; }
    QString fallbackLanguage() const { return m_fallback; }
    QStringList keys(const QString &language) const { return m_texts.value(language).keys(); }
    QStringList duplicates() const { return m_duplicates; }

    static constexpr const char *defaultsTable = "defaults";

private:
    QHash<QString, QHash<QString, QString>> m_texts;
    QString m_language = QStringLiteral("fr");
    QString m_fallback = QStringLiteral("en");
    QStringList m_duplicates;
};

// Serves the catalogue to Qt's id-based translation: qtTrId("common.today") in C++ and
// qsTrId("common.today") in QML answer the text of the lookup order, or the id itself when no
// table has it. Installed once into the application (install()).
class Translator : public QTranslator
{
    Q_OBJECT

public:
    explicit Translator(Catalogue catalogue, QObject *parent = nullptr);

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

    const Catalogue &catalogue() const { return m_catalogue; }
    // Switches the language in use; QML re-evaluates its texts on the application's
    // LanguageChange event, C++ view models on languageChanged().
    void setLanguage(const QString &language);

Q_SIGNALS:
    void languageChanged();

private:
    Catalogue m_catalogue;
};

// Installs the built-in catalogue's translator into the running application, once (later calls
// answer the same one). Needs a QCoreApplication.
Translator *install();
// The installed translator, or null before install().
Translator *installed();

// The text of `key` through the lookup order, else `fallback`, else the key itself: for keys
// built at run time, whose default is not the key (a status word, another key's text).
QString text(const QString &key, const QString &fallback = {});

// Replaces every "{{name}}" of `text` by the value given under that name, as it is (no escaping:
// texts are shown as plain text). A placeholder without a value stays as written.
QString fill(const QString &text, const QHash<QString, QString> &values);

} // namespace calvex::i18n
