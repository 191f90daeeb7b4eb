#pragma once

// Where uploads live (a temporary directory removed at exit) and how stored files are addressed.
// File addresses carry an HMAC of the document id and variant under a per-process key: an image
// element or a browser can fetch them without a bearer token, and nobody can guess another's.

#include "http/HttpRouter.h"

#include <QByteArray>
#include <QTemporaryDir>

namespace devserver {

class Workspace;
struct Document;

class FileStore
{
public:
    explicit FileStore(Workspace *workspace);

    bool isValid() const { return m_dir.isValid(); }
    // Writes an upload's bytes to a new file; returns its path (empty on failure).
    QString save(const QByteArray &bytes);
    // "/files/<id>/<signature>/<name>", or "/files/<id>/<signature>/preview" for the preview of an
    // image (empty for other types).
    QString urlFor(const Document &document, bool preview) const;

    // GET /files/:id/:signature/:name (the file) and GET /documents/files/:id (the document page).
    void registerRoutes(HttpRouter &router);

private:
    QByteArray signature(const QString &documentId, bool preview) const;
    HttpResponse serve(const HttpRequest &request) const;
    HttpResponse documentPage(const HttpRequest &request) const;

    Workspace *m_workspace;
    QTemporaryDir m_dir;
    QByteArray m_key;
    quint64 m_counter = 0;
};

} // namespace devserver
