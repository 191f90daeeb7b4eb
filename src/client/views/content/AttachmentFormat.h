#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace calvex {

// What the attachment tile and preview show of a file, decided here so that QML only binds.
class AttachmentFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "512 B", "2 KB", "1.5 MB"; empty for an unknown (negative) size.
    Q_INVOKABLE static QString fileSize(double bytes);
    // `address` made absolute on the server, unless it already is (http, https, data, blob).
    Q_INVOKABLE static QString resolve(const QString &serverUrl, const QString &address);
    Q_INVOKABLE static bool isImage(const QString &contentType);
    // The icon of a file without a thumbnail: "image", "file-text" (pdf, documents, text), "file".
    Q_INVOKABLE static QString iconName(const QString &contentType);
    // "success", "info" or "muted": the tone the icon is drawn in.
    Q_INVOKABLE static QString iconTone(const QString &contentType);
    // The server's page of a stored document, empty without an id.
    Q_INVOKABLE static QString documentPath(const QString &attachableId);

    static AttachmentFormat *create(QQmlEngine *, QJSEngine *) { return new AttachmentFormat; }
};

} // namespace calvex
