// Documents and people of the Workspace.

#include "model/Workspace.h"

#include "EventHub.h"

#include <QFile>
#include <QRegularExpression>

namespace devserver {

// --- documents ---

const Document &Workspace::storeUpload(const QString &userId, const QString &name, const QString &contentType,
                                       const QString &filePath, qint64 size)
{
    // The record keeps just the path, and content stays empty, so documentBytes reads the file at
    // each request. The file must therefore stay in place as long as the document is served. The
    // size is the caller's figure and isn't compared with the file.
    Document d;
    d.id = newId();
    d.name = name;
    d.contentType = contentType;
    d.size = size;
    d.uploaderId = userId;
    d.createdAt = nowText();
    d.filePath = filePath;
    // The key is a copy of its own, so it doesn't depend on d, which the next line moves from.
    const QString id = d.id;
    return m_documents.emplace(id, std::move(d)).first->second;
}

// A snippet lives in memory: filePath stays empty, which is how documentBytes knows to return
// content instead of opening a file.
const Document &Workspace::createSnippet(const QString &userId, const QString &name, const QString &content)
{
    if (content.trimmed().isEmpty())
        throw ApiFailure::invalid(QStringLiteral("Le contenu de l'extrait est requis"));
    // This counts UTF-16 units, not bytes, so the stored size can exceed the limit: 1000000 "é"
    // pass and take 2000000 bytes in UTF-8.
    if (content.size() > 1000000)
        throw ApiFailure::invalid(QStringLiteral("L'extrait est trop long"));
    QString fileName = name.trimmed();
    if (fileName.isEmpty())
        fileName =
            QStringLiteral("extrait-%1.md").arg(m_now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // A name is a label, never a path.
    fileName.replace(QRegularExpression(QStringLiteral("[/\\\\\\x00-\\x1f]")), QStringLiteral("_"));
    Document d;
    d.id = newId();
    d.name = fileName;
    // A name without a dot counts as Markdown: "notes" and "notes.md" give text/markdown,
    // "notes.txt" gives text/plain.
    d.contentType = fileName.endsWith(QLatin1String(".md")) || !fileName.contains(QLatin1Char('.'))
                        ? QStringLiteral("text/markdown")
                        : QStringLiteral("text/plain");
    d.content = content.toUtf8();
    d.size = d.content.size();
    d.uploaderId = userId;
    d.createdAt = nowText();
    const QString id = d.id;
    return m_documents.emplace(id, std::move(d)).first->second;
}

QByteArray Workspace::documentBytes(const Document &d, bool preview) const
{
    // A preview request for a document without a preview falls through to the full bytes.
    if (preview && !d.previewContent.isEmpty())
        return d.previewContent;
    if (!d.filePath.isEmpty()) {
        QFile file(d.filePath);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
        // A file that can't be opened yields an empty array, which the caller can't tell from an
        // empty file.
        return {};
    }
    return d.content;
}

// --- people ---

void Workspace::setPresence(const QString &userId, const QString &status)
{
    User *u = user(userId);
    if (!u)
        throw ApiFailure::notFound(QStringLiteral("Utilisateur"));
    if (status != QLatin1String("online") && status != QLatin1String("away") &&
        status != QLatin1String("offline"))
        throw ApiFailure::invalid(QStringLiteral("Statut de présence inconnu : %1").arg(status));
    // Repeating the current status is silent, so clients get an event for real changes only.
    if (u->presence == status)
        return;
    u->presence = status;
    // Without a hub the new status is still stored; just the broadcast is skipped.
    if (m_hub)
        m_hub->publishToEveryone(QJsonObject{{QStringLiteral("type"), QStringLiteral("presence_update")},
                                             {QStringLiteral("userId"), userId},
                                             {QStringLiteral("status"), status}});
}

void Workspace::setCustomStatus(const QString &userId, const QString &emoji, const QString &text)
{
    User *u = user(userId);
    if (!u)
        throw ApiFailure::notFound(QStringLiteral("Utilisateur"));
    // Lengths are in UTF-16 units, and one visible emoji may take several. Two empty strings pass,
    // which clears the status.
    if (emoji.size() > 32 || text.size() > 200)
        throw ApiFailure::invalid(QStringLiteral("Statut trop long"));
    u->statusEmoji = emoji;
    u->statusText = text;
    if (m_hub)
        m_hub->publishToEveryone(QJsonObject{{QStringLiteral("type"), QStringLiteral("status_update")},
                                             {QStringLiteral("userId"), userId},
                                             {QStringLiteral("emoji"), emoji},
                                             {QStringLiteral("text"), text}});
}

} // namespace devserver
