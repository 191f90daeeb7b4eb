/*
 * Connects the application-wide translator to QML. The constructor installs the translator and
 * forwards its change signal, while lookups and placeholder filling go to the i18n functions. A
 * switch made through setLanguage comes back as languageChanged, on which the engine re-evaluates
 * its translated bindings.
 */
#include "I18n.h"

#include "client/i18n/TextCatalogue.h"

#include <QQmlEngine>

namespace calvex {

I18n::I18n(QObject *parent) : QObject(parent)
{
    if (i18n::Translator *translator = i18n::install())
        connect(translator, &i18n::Translator::languageChanged, this, &I18n::languageChanged);
}

QString I18n::language() const
{
    const i18n::Translator *translator = i18n::installed();
    return translator ? translator->catalogue().language() : QString();
}

QString I18n::fill(const QString &text, const QVariantMap &values) const
{
    QHash<QString, QString> texts;
    for (auto it = values.begin(); it != values.end(); ++it)
        texts.insert(it.key(), it.value().toString());
    return i18n::fill(text, texts);
}

QString I18n::text(const QString &key, const QString &fallback) const
{
    return i18n::text(key, fallback);
}

// Does nothing when no translator is installed or the language is already in use, so repeated
// calls cause no retranslation.
void I18n::setLanguage(const QString &language)
{
    if (i18n::Translator *translator = i18n::installed(); translator && language != this->language())
        translator->setLanguage(language);
}

I18n *I18n::create(QQmlEngine *engine, QJSEngine *)
{
    // One per engine, owned by it; a language switch re-evaluates every qsTrId binding of it.
    auto *i18n = new I18n(engine);
    QObject::connect(i18n, &I18n::languageChanged, engine, &QQmlEngine::retranslate);
    return i18n;
}

} // namespace calvex
