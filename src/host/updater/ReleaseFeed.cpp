/*
 * Turns the feed setting into an address and the feed's JSON into a FeedRelease, and holds the
 * rules for which addresses may be fetched. FeedRelease::parse() reads the version first, then the
 * entry for one platform, and runs the package address through isAllowedUpdateUrl(). Malformed
 * feeds throw, while a missing platform entry is a normal result with an empty url that the caller
 * must test.
 */
#include "host/updater/ReleaseFeed.h"

#include "host/HostOperations.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>

namespace calvex::updater {

namespace {

// A value of another JSON type counts as missing and gives an empty string.
QString text(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool isAllowedUpdateUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

bool isAllowedRedirect(const QUrl &url)
{
    // Stricter than the rule for first addresses: even a loopback host may not be redirected to
    // over plain http.
    return url.isValid() && !url.host().isEmpty() && url.scheme().toLower() == QLatin1String("https");
}

QString currentPlatform()
{
    QString arch = QSysInfo::buildCpuArchitecture();
    if (arch == QLatin1String("i386"))
        arch = QStringLiteral("x86");
    return QStringLiteral("linux-") + arch;
}

QUrl releaseFeedUrl(const QString &setting)
{
    const QString base =
        setting.contains(QLatin1String("://")) ? setting : QStringLiteral("https://") + setting;
    QUrl url(base);
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/calvex/latest.json"));
    return url;
}

std::optional<QString> trustedCommentVersion(const QString &trustedComment)
{
    static const QRegularExpression fields(QStringLiteral("\\s+"));
    // The first matching field wins; mid(8) drops the eight characters of "version:".
    for (const QString &field : trustedComment.split(fields, Qt::SkipEmptyParts))
        if (field.startsWith(QLatin1String("version:")))
            return field.mid(8);
    return std::nullopt;
}

FeedRelease FeedRelease::parse(const QByteArray &json, const QString &platform)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (!document.isObject())
        throw HostError(QStringLiteral("the release feed is not a JSON object"));
    const QJsonObject feed = document.object();
    FeedRelease release;
    release.version = text(feed, "version");
    const auto semantic = SemanticVersion::parse(release.version);
    if (!semantic)
        throw HostError(QStringLiteral("the release feed's version '%1' is not a semantic version")
                            .arg(release.version.left(64)));
    release.semantic = *semantic;
    release.notes = text(feed, "notes");
    release.pubDate = text(feed, "pub_date");
    // A missing or mistyped level yields an empty object, so the chain needs no test at each step.
    const QJsonObject entry = feed.value(QLatin1String("platforms")).toObject().value(platform).toObject();
    if (entry.isEmpty())
        return release;
    // Strict parsing makes a malformed address invalid instead of repairing it, and the test below
    // then refuses it.
    release.url = QUrl(text(entry, "url"), QUrl::StrictMode);
    release.signature = text(entry, "signature");
    if (!isAllowedUpdateUrl(release.url))
        throw HostError(QStringLiteral("the release feed's package address is not https"));
    if (release.signature.isEmpty())
        throw HostError(QStringLiteral("the release feed gives no signature for the package"));
    return release;
}

} // namespace calvex::updater
