/*
 * Finds a newer release in the feed, downloads its package and puts it in place of the installed
 * program. check() keeps an accepted release in m_releases under a fresh handle,
 * downloadAndInstall() takes that handle, and restart() starts the program at installedPath. Both
 * network steps go through get(), wait for the reply's finished signal and sort out failures with
 * failureOf(). Each arriving chunk goes to a QSaveFile and to a MinisignVerifier, and the file is
 * committed only after the verifier's finish() returns.
 */
#include "host/updater/Updater.h"

#include "host/updater/Minisign.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>

#include <memory>

namespace calvex::updater {

namespace {

// 1,048,576 bytes: a feed of exactly that size still passes, one byte more stops the transfer.
constexpr qint64 maxFeedBytes = 1 << 20;

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        // Disconnected first, because abort() can emit signals whose handlers use locals of the
        // coroutine that is ending.
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// Why a finished reply failed, or an empty text when it brought a complete 200 answer.
QString failureOf(QNetworkReply *reply)
{
    // The two properties are read before error(): both go with an abort() made here, which Qt
    // reports as a cancelled operation, and that text would hide the real reason.
    if (const QUrl refused = reply->property("calvexRefusedRedirect").toUrl(); !refused.isEmpty())
        return QStringLiteral("refused a redirect to %1: updates are fetched over https only")
            .arg(refused.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    if (reply->property("calvexTooLarge").toBool())
        return QStringLiteral("the release feed is larger than a feed can be");
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Other success codes are refused too: a 206, for one, carries only part of a file.
    if (status != 200)
        return QStringLiteral("the server answered HTTP %1").arg(status);
    return {};
}

[[noreturn]] void fail(const char *operation, const QString &why)
{
    throw HostError(QStringLiteral("%1: %2").arg(QLatin1String(operation), why));
}

} // namespace

Updater::Updater(UpdaterSettings settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_network(new QNetworkAccessManager(this))
{}

Updater::~Updater() = default;

QNetworkReply *Updater::get(const QUrl &url)
{
    QNetworkRequest request(url);
    // Under this policy a redirect waits for redirectAllowed(), so the handler below decides on
    // each hop.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(m_settings.timeoutMs);
    // The bytes as published: a compressed transfer would be unpacked on the way, and the sizes
    // and the signature are those of the file itself.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &to) {
        if (isAllowedRedirect(to)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        // Noted before abort(), which finishes the reply, so that failureOf() can name the refused
        // target.
        reply->setProperty("calvexRefusedRedirect", to);
        reply->abort();
    });
    return reply;
}

QCoro::Task<std::optional<UpdateInfo>> Updater::check()
{
    // The settings are tested before the network is used, so a bad key, version or address costs
    // no request.
    if (m_settings.publicKey.trimmed().isEmpty())
        fail("update_check", QStringLiteral("this build has no update key, so it cannot accept updates"));
    const MinisignPublicKey key = MinisignPublicKey::parse(m_settings.publicKey);
    const auto current = SemanticVersion::parse(m_settings.currentVersion);
    if (!current)
        fail("update_check", QStringLiteral("the running version is not a semantic version"));
    if (!isAllowedUpdateUrl(m_settings.feedUrl))
        fail("update_check", QStringLiteral("the release feed's address is not https"));

    QPointer<Updater> self(this);
    ReplyPtr reply(get(m_settings.feedUrl));
    QNetworkReply *raw = reply.get();
    connect(raw, &QNetworkReply::downloadProgress, raw, [raw](qint64 received, qint64) {
        // Tested while the data arrives, so an oversized answer is cut off instead of piling up in
        // memory.
        if (received > maxFeedBytes) {
            raw->setProperty("calvexTooLarge", true);
            raw->abort();
        }
    });
    co_await qCoro(raw, &QNetworkReply::finished);
    if (!self)
        co_return std::nullopt;
    if (const QString why = failureOf(raw); !why.isEmpty())
        fail("update_check", why);
    const FeedRelease release = FeedRelease::parse(raw->readAll(), m_settings.platform);
    // Equal and older versions end here: 0.8.0 is not offered 0.7.0, but 0.7.0-rc.1 is.
    if (!(*current < release.semantic))
        co_return std::nullopt;
    if (release.url.isEmpty()) {
        qInfo().noquote() << "[AutoUpdate] version" << release.version << "has no package for"
                          << m_settings.platform;
        co_return std::nullopt;
    }
    // Refused now rather than after the download: a signature by another key, or one that was
    // made for another version than the feed announces.
    const MinisignSignature signature = MinisignSignature::parse(release.signature);
    if (signature.keyId != key.keyId)
        fail("update_check", QStringLiteral("the package was signed with another key"));
    // A comment without a version field gives nullopt, which equals no version and is refused. The
    // comparison is textual, so "v0.7.0" does not match "0.7.0". The comment itself is proven only
    // after the download, by the verifier's finish().
    if (trustedCommentVersion(signature.trustedComment) != release.version)
        fail("update_check",
             QStringLiteral("the package's signature is not for version %1").arg(release.version));

    // Only the latest answer can be installed.
    const quint64 handle = m_nextHandle++;
    m_releases.clear();
    m_releases.insert_or_assign(handle, release);
    co_return UpdateInfo{release.version, m_settings.currentVersion, release.pubDate, release.notes, handle};
}

QCoro::Task<> Updater::downloadAndInstall(quint64 handle, std::function<void(const UpdateEvent &)> onEvent)
{
    const auto found = m_releases.find(handle);
    if (found == m_releases.end())
        fail("update_download_and_install", QStringLiteral("no such update: check for updates first"));
    if (m_installing)
        fail("update_download_and_install", QStringLiteral("an update is already being installed"));
    // A copy, because a check() made during the download clears m_releases.
    const FeedRelease release = found->second;
    const auto emitEvent = [&onEvent](const UpdateEvent &event) {
        if (onEvent)
            onEvent(event);
    };

    const QFileInfo installed(m_settings.installedPath);
    if (!installed.isFile())
        fail("update_download_and_install",
             QStringLiteral("the installed program %1 was not found").arg(m_settings.installedPath));
    // The new program is written next to the old one, so that the final rename stays on one file
    // system and replaces it in one step.
    auto target = std::make_unique<QSaveFile>(installed.absoluteFilePath());
    // Without the fallback, open() fails when no temporary file can be created beside the program,
    // instead of writing into the program directly.
    target->setDirectWriteFallback(false);
    if (!target->open(QIODevice::WriteOnly))
        fail("update_download_and_install",
             QStringLiteral("the installation in %1 is not writable (%2): it was installed by the system's "
                            "package manager or for another user, so update it the way it was installed")
                 .arg(installed.absolutePath(), target->errorString()));
    // Built before the request, so differing key ids fail before any byte is fetched.
    MinisignVerifier verifier(MinisignPublicKey::parse(m_settings.publicKey),
                              MinisignSignature::parse(release.signature));

    // Set after the steps above that can throw; from here the guard clears it on return and
    // exception alike. Nothing is awaited between the test of m_installing and this line, so a
    // second call cannot slip in between.
    m_installing = true;
    const auto done = qScopeGuard([self = QPointer<Updater>(this)] {
        if (self)
            self->m_installing = false;
    });

    QPointer<Updater> self(this);
    ReplyPtr reply(get(release.url));
    QNetworkReply *raw = reply.get();
    bool started = false;
    std::optional<qint64> announced;
    qint64 received = 0;
    QString writeError;
    const auto start = [&] {
        // Called for each chunk and once more after the end, but only the first call reads the
        // length and sends Started.
        if (std::exchange(started, true))
            return;
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() >= 0)
            announced = length.toLongLong();
        emitEvent({UpdateEvent::Kind::Started, announced, 0});
    };
    connect(raw, &QNetworkReply::readyRead, raw, [&] {
        // The body of an error page must reach neither the file nor the verifier.
        if (raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return; // failureOf() names the status once the reply ends
        start();
        const QByteArray chunk = raw->readAll();
        if (chunk.isEmpty())
            return;
        received += chunk.size();
        // With 1000 bytes announced and 990 received, a chunk of 20 makes 1010 and stops the
        // download before that chunk is written. The reason is stored before abort(), since that
        // finishes the reply.
        if (announced && received > *announced) {
            writeError =
                QStringLiteral("the server sent more than the %1 bytes it announced").arg(*announced);
            raw->abort();
            return;
        }
        if (target->write(chunk) != chunk.size()) {
            writeError = target->errorString();
            raw->abort();
            return;
        }
        // The verifier gets the same chunk that was just written, in the same order, so its
        // verdict applies to the file's content.
        verifier.update(chunk.constData(), chunk.size());
        emitEvent({UpdateEvent::Kind::Progress, std::nullopt, chunk.size()});
    });
    co_await qCoro(raw, &QNetworkReply::finished);
    if (!self)
        fail("update_download_and_install", QStringLiteral("the updater was shut down"));
    // Comes before failureOf(), which would report only the cancelled operation that follows from
    // abort().
    if (!writeError.isEmpty())
        fail("update_download_and_install", writeError);
    if (const QString why = failureOf(raw); !why.isEmpty())
        fail("update_download_and_install", QStringLiteral("the download failed: %1").arg(why));
    // Covers an empty body, for which no chunk called start(). It must precede the length test
    // because it fills in announced; without an announced length, a cut-off file is left to the
    // signature check.
    start();
    if (announced && received != *announced)
        fail("update_download_and_install",
             QStringLiteral("the download ended after %1 of %2 bytes").arg(received).arg(*announced));
    // Finished marks the end of the download only; the signature check and the replacement can
    // still fail after it.
    emitEvent({UpdateEvent::Kind::Finished, std::nullopt, 0});

    try {
        // The error is thrown again through fail() so that it carries the operation's name like
        // the others.
        verifier.finish();
    } catch (const HostError &e) {
        fail("update_download_and_install", e.message());
    }
    // Executable whatever the old file's mode was; the rest of its mode is kept.
    target->setPermissions(installed.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    // Until this succeeds the installed program is untouched: a QSaveFile destroyed without
    // commit() discards its temporary file.
    if (!target->commit())
        fail("update_download_and_install",
             QStringLiteral("the new version could not replace the old one: %1").arg(target->errorString()));
    // Reached only on success, so after a failure the same handle can be tried again unless a
    // newer check() has replaced it.
    m_releases.erase(handle);
    qInfo().noquote() << "[AutoUpdate] installed version" << release.version << "at"
                      << installed.absoluteFilePath();
}

QCoro::Task<> Updater::restart()
{
    const bool started = m_settings.startProgram
                             ? m_settings.startProgram(m_settings.installedPath, m_settings.arguments)
                             : QProcess::startDetached(m_settings.installedPath, m_settings.arguments);
    // When the successor does not start, this throws before quitting, and the running program
    // carries on.
    if (!started)
        fail("process_restart", QStringLiteral("could not start %1").arg(m_settings.installedPath));
    // The default exit is queued, so it runs from the event loop after this coroutine has returned
    // to its caller.
    if (m_settings.quit)
        m_settings.quit();
    else
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    // Nothing is awaited here, so this statement is what makes the function a coroutine.
    co_return;
}

} // namespace calvex::updater
