/*
 * Stores uploads as numbered files and serves documents over two routes. urlFor() puts a keyed
 * signature into each file address, and serve() recomputes it before sending bytes, so both must
 * build the signed message through signature(). documentPage() renders an HTML page around a
 * document and uses urlFor() for its image and download link. The key is drawn in the constructor,
 * so an address stops working once this store is gone.
 */
#include "files/FileStore.h"

#include "model/Workspace.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>

namespace devserver {

namespace {

// Types a browser renders without running anything; everything else is sent as a download.
bool isInlineSafe(const QString &type)
{
    // The match is exact, so a type with a parameter, such as "text/plain; charset=utf-8", is not
    // in the list and goes out as a download.
    static const QStringList safe{QStringLiteral("image/png"),      QStringLiteral("image/jpeg"),
                                  QStringLiteral("image/gif"),      QStringLiteral("image/webp"),
                                  QStringLiteral("text/plain"),     QStringLiteral("text/markdown"),
                                  QStringLiteral("application/pdf")};
    return safe.contains(type);
}

QString htmlEscape(const QString &text)
{
    return text.toHtmlEscaped();
}

QString humanSize(qint64 size)
{
    // French units in steps of 1024: 1536 bytes give 1.5, rounded to "2 Ko", and 1572864 bytes
    // give "1.5 Mo".
    if (size < 1024)
        return QStringLiteral("%1 o").arg(size);
    if (size < 1024 * 1024)
        return QStringLiteral("%1 Ko").arg(qRound(size / 1024.0));
    return QStringLiteral("%1 Mo").arg(size / (1024.0 * 1024.0), 0, 'f', 1);
}

} // namespace

FileStore::FileStore(Workspace *workspace) : m_workspace(workspace)
{
    m_key.resize(32);
    // Eight 32-bit words fill exactly the 32 bytes reserved above; the two numbers must change
    // together.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(m_key.data()), 8);
}

QString FileStore::save(const QByteArray &bytes)
{
    if (!m_dir.isValid())
        return {};
    // The counter goes up even when the write then fails, so a name is not used twice. The
    // client's own file name plays no part in the path.
    const QString path = m_dir.filePath(QStringLiteral("upload-%1").arg(++m_counter));
    QFile file(path);
    // A short write counts as a failure too, so the caller gets no path to a truncated file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray FileStore::signature(const QString &documentId, bool preview) const
{
    // The suffix ties the signature to one variant: the one for "d1|preview" does not open
    // "d1|file". The 32 hex digits kept from the digest's 64 carry 128 bits.
    const QByteArray message = documentId.toUtf8() + (preview ? "|preview" : "|file");
    return QMessageAuthenticationCode::hash(message, m_key, QCryptographicHash::Sha256).toHex().left(32);
}

QString FileStore::urlFor(const Document &d, bool preview) const
{
    // An image without separate preview content still gets a preview address, and serve() then
    // sends it under the image's own type.
    if (preview && d.previewContent.isEmpty() && !d.contentType.startsWith(QLatin1String("image/")))
        return {};
    const QString name = preview ? QStringLiteral("preview") : d.name;
    // Encoding keeps the name within one path segment: "a/b c.png" becomes "a%2Fb%20c.png". All
    // three values go into a single arg() call, which substitutes in one pass, so the "%2" in such
    // a name is not taken for a placeholder.
    return QStringLiteral("/files/%1/%2/%3")
        .arg(d.id, QString::fromLatin1(signature(d.id, preview)),
             QString::fromLatin1(QUrl::toPercentEncoding(name.isEmpty() ? QStringLiteral("file") : name)));
}

void FileStore::registerRoutes(HttpRouter &router)
{
    router.addRoute("GET", QStringLiteral("/files/:id/:signature/:name"),
                    [this](HttpRequest &request) { return serve(request); });
    router.addRoute("GET", QStringLiteral("/documents/files/:id"),
                    [this](HttpRequest &request) { return documentPage(request); });
}

HttpResponse FileStore::serve(const HttpRequest &request) const
{
    const QString id = request.params.value(QStringLiteral("id"));
    // The name alone does not select the preview, because a document may itself be called
    // "preview". Its file signature fails this test, and the request is then checked as an
    // ordinary file.
    const bool preview = request.params.value(QStringLiteral("name")) == QLatin1String("preview") &&
                         request.params.value(QStringLiteral("signature")).toLatin1() == signature(id, true);
    const Document *d = m_workspace->document(id);
    const QByteArray given = request.params.value(QStringLiteral("signature")).toLatin1();
    // An unknown id and a wrong signature get the same answer, so the reply does not tell which
    // ids exist.
    if (!d || (given != signature(id, preview)))
        return HttpResponse::error(404, QStringLiteral("Fichier introuvable"));
    HttpResponse response;
    response.body = m_workspace->documentBytes(*d, preview);
    // The preview's type applies only when there is preview content; otherwise the document's own
    // type describes the bytes.
    QString type = preview && !d->previewContent.isEmpty() ? d->previewContentType : d->contentType;
    if (type.isEmpty())
        type = QStringLiteral("application/octet-stream");
    response.setHeader("Content-Type", type.toUtf8());
    // "nosniff" holds the browser to the declared type, on which the inline or attachment choice
    // below depends. The sandbox policy keeps scripts from running if the file is opened as a
    // page.
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("Content-Security-Policy",
                       "sandbox; default-src 'none'; img-src 'self'; style-src 'unsafe-inline'");
    response.setHeader("Cache-Control", "private, max-age=3600");
    // Percent-encoding carries accented names in the filename* form and also turns quotes and line
    // breaks into plain ASCII, so a name cannot break the header apart.
    const QByteArray encodedName = QUrl::toPercentEncoding(d->name);
    response.setHeader("Content-Disposition", (isInlineSafe(type) ? "inline" : "attachment") +
                                                  QByteArray("; filename*=UTF-8''") + encodedName);
    return response;
}

HttpResponse FileStore::documentPage(const HttpRequest &request) const
{
    const Document *d = m_workspace->document(request.params.value(QStringLiteral("id")));
    if (!d)
        return HttpResponse::html(404,
                                  QStringLiteral("<!doctype html><html lang=\"fr\"><meta charset=\"utf-8\">"
                                                 "<title>Document introuvable</title>"
                                                 "<h1>Document introuvable</h1></html>"));
    // Text and JSON are shown in the page and images through their signed address. For other types
    // the body stays empty and the page offers just the download link.
    QString body;
    if (d->contentType.startsWith(QLatin1String("text/")) ||
        d->contentType == QLatin1String("application/json"))
        body = QStringLiteral("<pre>%1</pre>")
                   .arg(htmlEscape(QString::fromUtf8(m_workspace->documentBytes(*d, false))));
    else if (d->contentType.startsWith(QLatin1String("image/")))
        body = QStringLiteral("<img alt=\"%1\" src=\"%2\" style=\"max-width:100%\">")
                   .arg(htmlEscape(d->name), htmlEscape(urlFor(*d, false)));
    // The six values are substituted in one arg() call, so a "%2" inside the document's text stays
    // as it is. Names, path, type and address are escaped here; the body was escaped piecewise
    // above.
    const QString page =
        QStringLiteral("<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\"><title>%1</title>"
                       "<style>body{font-family:sans-serif;max-width:50em;margin:2em auto;color:#222}"
                       "pre{white-space:pre-wrap;background:#f6f6f8;padding:1em;border-radius:6px}"
                       ".meta{color:#666}</style></head><body><h1>%1</h1>"
                       "<p class=\"meta\">%2 · %3 · %4</p><p><a href=\"%5\" "
                       "download>Télécharger</a></p>%6</body></html>")
            .arg(htmlEscape(d->name), htmlEscape(d->path.isEmpty() ? d->name : d->path),
                 htmlEscape(d->contentType), humanSize(d->size), htmlEscape(urlFor(*d, false)), body);
    HttpResponse response = HttpResponse::html(200, page);
    // The page has its own style block and a style attribute on the image, hence 'unsafe-inline'
    // for styles; scripts stay blocked by default-src.
    response.setHeader("Content-Security-Policy",
                       "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'");
    response.setHeader("X-Content-Type-Options", "nosniff");
    return response;
}

} // namespace devserver
