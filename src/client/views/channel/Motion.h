#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace calvex {

// Whether the desktop asks for less motion: GTK's "gtk-enable-animations" setting (which GNOME
// and most desktops keep in step with their own switch), or CALVEX_REDUCED_MOTION=1. Entry
// animations and sliding panels are skipped while it holds.
class Motion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduced READ reduced CONSTANT)

public:
    explicit Motion(QObject *parent = nullptr);

    bool reduced() const { return m_reduced; }

    static Motion *create(QQmlEngine *, QJSEngine *) { return new Motion; }

private:
    bool m_reduced = false;
};

} // namespace calvex
