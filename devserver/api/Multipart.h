#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace devserver {

// One part of a multipart/form-data body (RFC 7578).
struct FormPart
{
    QString name;
    QString fileName;
    QByteArray contentType;
    QByteArray data;
};

// The parts of a body, or nothing when the content type has no boundary or the body is malformed.
std::optional<QList<FormPart>> parseMultipart(const QByteArray &contentType, const QByteArray &body);

// A file name fit to show and store: no directories, no control characters, at most 200 characters.
QString safeFileName(const QString &name);

} // namespace devserver
