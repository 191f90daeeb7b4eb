#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace calvex {

// The system clipboard for the message actions: "copy text" puts what the reader sees there
// (mentions as their names, no markdown signs).
class MessageClipboard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE void copy(const QString &text) const;
};

} // namespace calvex
