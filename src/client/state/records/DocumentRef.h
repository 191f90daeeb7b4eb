#pragma once

#include <QJsonObject>
#include <QString>
#include <vector>

#include <optional>

namespace calvex {

// A document from document search, browse or the mentionable-documents list.
struct DocumentRef
{
    QString id;
    QString name;
    std::optional<QString> path;
    std::optional<QString> contentType;
    QJsonObject extra;

    static DocumentRef fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

// A workspace or folder of the document browser (also the breadcrumb's steps).
struct BrowseEntry
{
    QString id;
    QString name;
    QString kind; // "workspace" or a folder
    QJsonObject extra;

    static BrowseEntry fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool isWorkspace() const;
};

struct DocumentBrowseReply
{
    std::vector<BrowseEntry> breadcrumb;
    std::vector<BrowseEntry> entries;
    std::vector<DocumentRef> files;
    QJsonObject extra;

    static DocumentBrowseReply fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

// Where to browse: a folder wins over a workspace; neither lists the top level.
struct BrowseLocation
{
    std::optional<QString> folderId;
    std::optional<QString> workspaceId;
};

} // namespace calvex
