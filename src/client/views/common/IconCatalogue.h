#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace calvex {

// Our icon names and the Material Icons code point each one is drawn with. Views name icons by
// what they mean ("direct", "kanban", "robot"); which glyph draws them is decided here alone.
class IconCatalogue : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Icons)
    QML_SINGLETON

public:
    using QObject::QObject;

    // The glyph text of `name`, or an empty text for a name we do not know.
    Q_INVOKABLE static QString glyph(const QString &name);
    static QStringList names();
    // The font family the glyphs come from.
    static QString fontFamily() { return QStringLiteral("Material Icons"); }

    static IconCatalogue *create(QQmlEngine *, QJSEngine *) { return new IconCatalogue; }
};

} // namespace calvex
