/*
 * Runs the command-line program in a private directory tree and plays the browser for its sign-in.
 * The constructor creates the tree, environment() points the home and XDG variables at it, and
 * start() gives that environment to the child, so successive run() and login() calls on one root
 * share their stored state. login() picks the address out of the child's stderr, fetches it with
 * browse(), then waits for the child to exit. browse() and postJson() block on a local event loop
 * until the reply or a timeout, so a QCoreApplication must exist.
 */
#include "CliRunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

CliRunner::CliRunner(QString root) : m_root(std::move(root))
{
    // mkpath() also succeeds on a directory that exists, so a second runner on the same root picks
    // up what the first one left.
    for (const char *dir : {"home", "data", "config", "cache", "state", "runtime"})
        QDir().mkpath(m_root + QLatin1Char('/') + QLatin1String(dir));
    // The XDG rules want the runtime directory open to its owner only (0700); mkpath() leaves the
    // mode to the umask.
    QFile::setPermissions(m_root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString CliRunner::program()
{
    QString dir = qEnvironmentVariable("CALVEX_BIN_DIR");
    // The fallback is relative, so it holds only when the tests run from the directory above
    // build/bin.
    if (dir.isEmpty())
        dir = QStringLiteral("build/bin");
    return dir + QStringLiteral("/calvex-cli");
}

QProcessEnvironment CliRunner::environment() const
{
    // Starts from the inherited variables so that PATH and library paths still work; the inserts
    // below replace the user's own directories.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_root + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root + QStringLiteral("/runtime"));
    // Keeps a value set in the developer's shell from reaching the child, whose stderr the tests
    // compare.
    env.remove(QStringLiteral("CALVEX_CLI_VERBOSE"));
    return env;
}

void CliRunner::applyToThisProcess() const
{
    // The values come from environment(), but the names are listed again: a directory variable
    // added there must be added here too.
    const QProcessEnvironment env = environment();
    for (const char *name :
         {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, env.value(QLatin1String(name)).toUtf8());
}

std::unique_ptr<QProcess> CliRunner::start(const QStringList &arguments) const
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(program(), arguments);
    return process;
}

CliRunner::Result CliRunner::run(const QStringList &arguments, const QByteArray &input, int timeoutMs) const
{
    std::unique_ptr<QProcess> process = start(arguments);
    Result result;
    // A failed start returns the defaults, exitCode -1 and finished false, which no check for 0
    // mistakes for success.
    if (!process->waitForStarted(timeoutMs))
        return result;
    if (!input.isEmpty())
        process->write(input);
    // Signals end of input once the written bytes are out; a child that reads its input to the end
    // would otherwise wait until the deadline.
    process->closeWriteChannel();
    QDeadlineTimer deadline(timeoutMs);
    while (process->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process->waitForFinished(50);
        QCoreApplication::processEvents(); // keeps a devserver or browser of this process responsive
    }
    if (process->state() != QProcess::NotRunning) {
        // After a kill, finished and exitCode keep their defaults, but the output gathered so far
        // is still returned.
        process->kill();
        process->waitForFinished(5'000);
    } else {
        result.finished = process->exitStatus() == QProcess::NormalExit;
        result.exitCode = process->exitCode();
    }
    result.out = process->readAllStandardOutput();
    result.err = process->readAllStandardError();
    return result;
}

int browse(const QUrl &address, int timeoutMs)
{
    QNetworkAccessManager network;
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply *reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Without any HTTP response the attribute is invalid and reads as 0, so a timeout or refused
    // connection gives status 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->abort();
    reply->deleteLater();
    return status;
}

QPair<int, QByteArray> postJson(const QUrl &address, const QJsonObject &body, int timeoutMs)
{
    QNetworkAccessManager network;
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Must come before abort(), which closes the reply and discards unread data.
    const QByteArray data = reply->readAll();
    reply->abort();
    reply->deleteLater();
    return {status, data};
}

QString CliRunner::login(const QUrl &server, const QStringList &extra) const
{
    std::unique_ptr<QProcess> process = start(
        QStringList{QStringLiteral("login"), server.toString(), QStringLiteral("--no-browser")} + extra);
    if (!process->waitForStarted(30'000))
        return QStringLiteral("cli did not start");
    // MultilineOption lets ^ and $ match at line ends, so the address is found among other stderr
    // lines.
    static const QRegularExpression addressLine(QStringLiteral("^(https?://\\S+/oauth/authorize\\?\\S+)$"),
                                                QRegularExpression::MultilineOption);
    QByteArray err;
    QDeadlineTimer deadline(60'000);
    QString address;
    while (address.isEmpty() && !deadline.hasExpired() && process->state() == QProcess::Running) {
        process->waitForReadyRead(100);
        err += process->readAllStandardError();
        const auto match = addressLine.match(QString::fromUtf8(err));
        if (match.hasMatch())
            address = match.captured(1);
    }
    if (address.isEmpty()) {
        process->kill();
        process->waitForFinished(5'000);
        return QStringLiteral("no authorization address on stderr: ") + QString::fromUtf8(err);
    }
    // The child serves the end of the redirect chain from its own process, so blocking here does
    // not stall it.
    const int status = browse(QUrl(address));
    if (status != 200)
        return QStringLiteral("browser ended on status %1").arg(status);
    if (!process->waitForFinished(60'000)) {
        process->kill();
        process->waitForFinished(5'000);
        return QStringLiteral("cli did not finish after the redirect");
    }
    err += process->readAllStandardError();
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        return QStringLiteral("login exited %1: %2").arg(process->exitCode()).arg(QString::fromUtf8(err));
    return {};
}
