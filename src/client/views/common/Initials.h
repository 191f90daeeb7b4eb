#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace calvex {

// The letters an avatar shows when there is no picture.
class Initials : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The first letters of the first and the last name, upper-cased; when both are missing the
    // upper-cased first letter of the display name; else "?".
    Q_INVOKABLE static QString of(const QString &firstName, const QString &lastName,
                                  const QString &displayName);
    // The upper-cased first letter of `text` (a whole character, even outside the BMP), or "?".
    Q_INVOKABLE static QString firstLetter(const QString &text);

    static Initials *create(QQmlEngine *, QJSEngine *) { return new Initials; }
};

} // namespace calvex
