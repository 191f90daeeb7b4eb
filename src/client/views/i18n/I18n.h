#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace calvex {

// The text lookup's QML side. Texts themselves are looked up with qsTrId("key") (the catalogue is
// installed as the application's translator); this singleton fills their placeholders and
// answers keys built at run time with a default of their own.
//   I18n.fill(qsTrId("common.sharedBy"), {"name": who})
//   I18n.text("activity.projectStatus." + status, status)
class I18n : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)

public:
    explicit I18n(QObject *parent = nullptr);

    QString language() const;

    // Every "{{name}}" of `text` replaced by values[name] as text; placeholders without a value
    // stay as written.
    Q_INVOKABLE QString fill(const QString &text, const QVariantMap &values) const;
    // The text of `key`, else `fallback`, else the key.
    Q_INVOKABLE QString text(const QString &key, const QString &fallback = {}) const;
    // Switches the language in use ("fr" or "en"); every text of the window follows at once.
    Q_INVOKABLE void setLanguage(const QString &language);

    static I18n *create(QQmlEngine *, QJSEngine *);

Q_SIGNALS:
    // The language in use changed: view models re-emit their display strings.
    void languageChanged();
};

} // namespace calvex
