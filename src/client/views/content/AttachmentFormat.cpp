/*
 * Turns an attachment's size, address, content type and id into the strings its tile and preview
 * bind to. The methods keep no state; iconTone builds on iconName, which builds on isImage, so a
 * new kind of file starts in iconName.
 */
#include "AttachmentFormat.h"

#include "FileSize.h"
#include "client/state/records/Attachment.h"

namespace calvex {

QString AttachmentFormat::fileSize(double bytes)
{
    return bytes < 0 ? QString() : formatFileSize(qint64(bytes));
}

QString AttachmentFormat::resolve(const QString &serverUrl, const QString &address)
{
    return resolveServerUrl(serverUrl, address);
}

bool AttachmentFormat::isImage(const QString &contentType)
{
    return contentType.startsWith(QLatin1String("image/"));
}

QString AttachmentFormat::iconName(const QString &contentType)
{
    if (isImage(contentType))
        return QStringLiteral("image");
    // Matches anywhere in the type, so "application/pdf" and "text/plain" both land here. Images
    // were taken out above.
    if (contentType.contains(QLatin1String("pdf")) || contentType.contains(QLatin1String("document")) ||
        contentType.contains(QLatin1String("text")))
        return QStringLiteral("file-text");
    return QStringLiteral("file");
}

QString AttachmentFormat::iconTone(const QString &contentType)
{
    // Derived from the icon's name, so renaming an icon above silently turns its tone to "muted".
    const QString icon = iconName(contentType);
    return icon == QLatin1String("image")       ? QStringLiteral("success")
           : icon == QLatin1String("file-text") ? QStringLiteral("info")
                                                : QStringLiteral("muted");
}

QString AttachmentFormat::documentPath(const QString &attachableId)
{
    return attachableId.isEmpty() ? QString() : QLatin1String("/documents/files/") + attachableId;
}

} // namespace calvex
