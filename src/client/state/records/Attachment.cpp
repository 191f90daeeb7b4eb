/*
 * Converts attachment records to and from JSON and turns their stored addresses into ones that can
 * be opened. One table pairs members with JSON keys and serves parsing, text reading and writing,
 * so a key is spelled once. The address methods all build on the two free functions at the end.
 */
#include "client/state/records/Attachment.h"

#include "client/state/records/RecordCodec.h"

namespace calvex {

using namespace records;

namespace {

// A member without a row here is neither read nor written by the conversions below.
const auto &specs()
{
    static const std::array specs{
        field<&Attachment::id>("id"),
        field<&Attachment::name>("name"),
        field<&Attachment::url>("url"),
        field<&Attachment::previewUrl>("previewUrl"),
        field<&Attachment::contentType, Intern>("contentType"),
        field<&Attachment::size>("size"),
        field<&Attachment::attachableId>("attachableId"),
        field<&Attachment::sharedBy, Intern>("sharedBy"),
    };
    return specs;
}

} // namespace

Attachment Attachment::fromJson(const QJsonObject &json)
{
    return parseRecord(json, specs());
}

bool Attachment::readJsonText(Attachment &into, JsonTextReader &reader)
{
    return readRecordText(into, reader, specs(), into.extra);
}

QJsonObject Attachment::toJson() const
{
    return writeRecord(*this, specs(), extra);
}

bool Attachment::isImage() const
{
    return contentType && contentType->startsWith(QLatin1String("image/"));
}

QString Attachment::resolvedUrl(const QString &serverUrl) const
{
    return resolveServerUrl(serverUrl, url);
}

QString Attachment::resolvedPreviewUrl(const QString &serverUrl) const
{
    return previewUrl ? resolveServerUrl(serverUrl, *previewUrl) : QString();
}

// Built from attachableId, the stored document's id, not from the attachment's own id.
QString Attachment::documentUrl(const QString &serverUrl) const
{
    return documentFileUrl(serverUrl, attachableId);
}

QString resolveServerUrl(const QString &serverUrl, const QString &address)
{
    // Without this return an empty address would come back as the bare server address.
    if (address.isEmpty())
        return address;
    for (const char *scheme : {"http:", "https:", "data:", "blob:"}) {
        if (address.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return address;
    }
    // Plain concatenation: "/a/b" becomes serverUrl followed by "/a/b", with no slash added or
    // removed.
    return serverUrl + address;
}

QString documentFileUrl(const QString &serverUrl, const QString &documentId)
{
    return serverUrl + QLatin1String("/documents/files/") + documentId;
}

} // namespace calvex
