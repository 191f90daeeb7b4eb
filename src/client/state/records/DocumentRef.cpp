/*
 * Converts document references, browser entries and the browse reply that combines them to and
 * from JSON. Each type has its own key table, used for both directions, and extra is handed back
 * to the writer so that keys outside the table can be written again.
 */
#include "client/state/records/DocumentRef.h"

#include "client/state/records/RecordCodec.h"

namespace calvex {

using namespace records;

namespace {

const auto &documentRefSpecs()
{
    static const std::array specs{
        field<&DocumentRef::id>("id"),
        field<&DocumentRef::name>("name"),
        field<&DocumentRef::path>("path"),
        field<&DocumentRef::contentType, Intern>("contentType"),
    };
    return specs;
}

// Serves both the breadcrumb and the entries of a browse reply, since both lists hold BrowseEntry.
const auto &browseEntrySpecs()
{
    static const std::array specs{
        field<&BrowseEntry::id>("id"),
        field<&BrowseEntry::name>("name"),
        field<&BrowseEntry::kind, Intern>("kind"),
    };
    return specs;
}

// Folders and workspaces arrive in entries, documents in files; the two lists have different
// element types and must not be swapped.
const auto &documentBrowseReplySpecs()
{
    static const std::array specs{
        field<&DocumentBrowseReply::breadcrumb>("breadcrumb"),
        field<&DocumentBrowseReply::entries>("entries"),
        field<&DocumentBrowseReply::files>("files"),
    };
    return specs;
}

} // namespace

DocumentRef DocumentRef::fromJson(const QJsonObject &json)
{
    return parseRecord(json, documentRefSpecs());
}

QJsonObject DocumentRef::toJson() const
{
    return writeRecord(*this, documentRefSpecs(), extra);
}

BrowseEntry BrowseEntry::fromJson(const QJsonObject &json)
{
    return parseRecord(json, browseEntrySpecs());
}

QJsonObject BrowseEntry::toJson() const
{
    return writeRecord(*this, browseEntrySpecs(), extra);
}

DocumentBrowseReply DocumentBrowseReply::fromJson(const QJsonObject &json)
{
    return parseRecord(json, documentBrowseReplySpecs());
}

QJsonObject DocumentBrowseReply::toJson() const
{
    return writeRecord(*this, documentBrowseReplySpecs(), extra);
}

// An exact, case-sensitive comparison; any other kind, including an empty one, counts as a folder.
bool BrowseEntry::isWorkspace() const
{
    return kind == QLatin1String("workspace");
}

} // namespace calvex
