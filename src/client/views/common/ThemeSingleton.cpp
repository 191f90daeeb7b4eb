#include "ThemeSingleton.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

namespace calvex {

QObject *themeSingleton(QQmlEngine *engine, const char *area)
{
    if (!engine)
        return nullptr;
    // The Theme is a QML singleton: a small object of the module hands us its instance.
    QQmlComponent probe(engine);
    probe.setData("import QtQml\nimport Calvex\nQtObject { readonly property QtObject theme: Theme }\n",
                  QUrl(QStringLiteral("qrc:/Calvex/common/ThemeProbe.qml")));
    std::unique_ptr<QObject> holder(probe.create());
    QObject *theme = holder ? holder->property("theme").value<QObject *>() : nullptr;
    if (!theme)
        qWarning("[%s] the theme is not available: %s", area, qPrintable(probe.errorString()));
    return theme;
}

} // namespace calvex
