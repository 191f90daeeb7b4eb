/*
 * Runs calvex-devserver as a child process and talks to it over HTTP on behalf of tests. start()
 * has to succeed first: it reads the port from the server's standard output, and baseUrl() builds
 * the address of each request from it. Requests go through send(), which blocks in a local event
 * loop until the reply or a timeout. accessTokenFor() walks the whole OAuth code flow with PKCE,
 * while the remaining calls read or change the server's own state through its /__devserver paths.
 * Most failures come back as empty values, so callers have to check what they get.
 */
#include "DevServer.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

#include <csignal>
#include <sys/prctl.h>

namespace {

QString programPath()
{
    // An unset and an empty variable both lead to the default, which is relative and so works only
    // from the directory that holds build.
    QString dir = qEnvironmentVariable("CALVEX_BIN_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral("build/bin");
    return dir + QStringLiteral("/calvex-devserver");
}

struct Reply
{
    // Stays 0 when no HTTP answer came, as after a refused connection or a timeout.
    int status = 0;
    QByteArray body;
    QByteArray location;
};

Reply send(const QByteArray &verb, const QUrl &url, const QByteArray &body = {},
           const QByteArray &contentType = {})
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    // Redirects are not followed, because accessTokenFor() needs the 302 itself to take the code
    // from its Location header.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply *reply = nam.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 30 seconds even if the reply never finishes; whatever has arrived by
    // then is returned.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.location = reply->rawHeader("Location");
    reply->abort();
    reply->deleteLater();
    return out;
}

QByteArray base64Url(const QByteArray &bytes)
{
    // The padding is dropped, as PKCE requires: 32 bytes give 43 characters instead of 44.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

DevServer::DevServer(QStringList extraArguments) : m_arguments(std::move(extraArguments))
{
    // The server's diagnostics go straight to the test's own stderr: they show up in ctest's output
    // next to the failure, and a chatty server can never fill a pipe nobody reads.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server goes with the program that started it, however that one ends (a failed check
    // that exits, a crash, a kill), instead of staying on with its port.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Once the port is known, later output is read and thrown away so that it does not pile up.
    // While m_port is 0 it must be left alone, since this also fires inside waitForReadyRead() and
    // would take the port line away from start().
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
        if (m_port != 0)
            m_process.readAllStandardOutput();
    });
}

DevServer::~DevServer()
{
    stop();
}

bool DevServer::start(int timeoutMs)
{
    // Starting again replaces a server that is still running; clearing m_port below also makes the
    // output handler leave the new port line to this function.
    stop();
    m_error.clear();
    m_stdout.clear();
    m_port = 0;
    // Port 0 lets the system pick a free port, so test programs running side by side do not
    // collide.
    QStringList args{QStringLiteral("--port"), QStringLiteral("0")};
    args += m_arguments;
    m_process.start(programPath(), args);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(programPath(), m_process.errorString());
        return false;
    }
    static const QRegularExpression portLine(QStringLiteral("listening on (\\d+)"));
    // The clock starts only after the process is up, so the whole call may take up to about twice
    // timeoutMs.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // The deadline can run out between the loop condition and this call, so the wait is kept
        // to at least 1 ms.
        if (!m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // A false result means either that time ran out or that the process ended; an ended
            // server will print nothing more, so the loop stops early.
            if (m_process.state() != QProcess::Running)
                break;
            continue;
        }
        // Output may come in pieces, such as "listen" and then "ing on 41873", so the match runs
        // over everything read so far.
        m_stdout += m_process.readAllStandardOutput();
        const auto match = portLine.match(QString::fromUtf8(m_stdout));
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            return true;
        }
    }
    m_error = QStringLiteral("no port line from calvex-devserver (its stderr is above); stdout: %1")
                  .arg(QString::fromUtf8(m_stdout));
    // A server that runs but never named its port is of no use to the caller, so it is not left
    // behind.
    stop();
    return false;
}

void DevServer::stop()
{
    // Makes repeated calls harmless, which start() and the destructor rely on.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A polite stop lets the server remove its upload directory; a stuck one is killed.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        // Waits for the killed process to be collected; with both waits a stuck server can hold
        // the caller for about ten seconds.
        m_process.waitForFinished(5000);
    }
}

bool DevServer::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QUrl DevServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QString DevServer::accessTokenFor(const QString &email)
{
    // Cleared up front, so a failed attempt does not leave the previous token reply in place.
    // Failures at the later steps return an empty string.
    m_lastTokenReply = {};
    QByteArray verifierBytes(32, Qt::Uninitialized);
    for (auto &b : verifierBytes)
        b = char(QRandomGenerator::system()->bounded(256));
    const QByteArray verifier = base64Url(verifierBytes);
    // The hash is taken over the encoded verifier text, not the 32 random bytes, because that text
    // is what the token request sends.
    const QByteArray challenge = base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));

    const Reply config = send("GET", baseUrl().resolved(QUrl("/calvex/api/v1/oauth_config")));
    const QString clientId = QJsonDocument::fromJson(config.body).object().value("clientId").toString();
    // Nothing needs to listen here, as the redirect is only read and not followed. The token
    // request repeats the same value, which OAuth requires to match.
    const QString redirectUri = QStringLiteral("http://127.0.0.1:9/callback");

    QUrlQuery query;
    query.addQueryItem("client_id", clientId);
    query.addQueryItem("redirect_uri", redirectUri);
    query.addQueryItem("response_type", "code");
    query.addQueryItem("scope", "read write");
    query.addQueryItem("code_challenge", QString::fromLatin1(challenge));
    query.addQueryItem("code_challenge_method", "S256");
    query.addQueryItem("state", "devserver-test");
    if (!email.isEmpty())
        query.addQueryItem("login_hint", email);
    QUrl authorize = baseUrl().resolved(QUrl("/oauth/authorize"));
    authorize.setQuery(query);
    Reply reply = send("GET", authorize);
    if (reply.status == 200) {
        // Consent page: answer it the way the browser would.
        static const QRegularExpression ticketField(QStringLiteral("name=\"ticket\" value=\"([^\"]+)\""));
        const auto ticket = ticketField.match(QString::fromUtf8(reply.body));
        if (!ticket.hasMatch())
            return {};
        QUrlQuery form;
        form.addQueryItem("ticket", ticket.captured(1));
        form.addQueryItem("decision", "allow");
        if (!email.isEmpty())
            form.addQueryItem("login", email);
        reply = send("POST", baseUrl().resolved(QUrl("/oauth/authorize")),
                     form.toString(QUrl::FullyEncoded).toUtf8(), "application/x-www-form-urlencoded");
    }
    // Both routes meet here: a server that redirects at once and one that first showed the consent
    // page.
    if (reply.status != 302)
        return {};
    const QString code = QUrlQuery(QUrl(QString::fromUtf8(reply.location))).queryItemValue("code");
    // A redirect that reports an error carries no code, so it ends here.
    if (code.isEmpty())
        return {};
    const QJsonObject body{{"grant_type", "authorization_code"},
                           {"code", code},
                           {"client_id", clientId},
                           {"redirect_uri", redirectUri},
                           {"code_verifier", QString::fromLatin1(verifier)}};
    const Reply token = send("POST", baseUrl().resolved(QUrl("/oauth/token")),
                             QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json");
    if (token.status != 200)
        return {};
    m_lastTokenReply = QJsonDocument::fromJson(token.body).object();
    return m_lastTokenReply.value("access_token").toString();
}

QJsonArray DevServer::requests()
{
    // A failed request also gives an empty array, the same as a server that has logged nothing.
    const Reply reply = send("GET", baseUrl().resolved(QUrl("/__devserver/requests")));
    return QJsonDocument::fromJson(reply.body).object().value("requests").toArray();
}

void DevServer::clearRequests()
{
    send("POST", baseUrl().resolved(QUrl("/__devserver/requests/clear")));
}

QJsonObject DevServer::control(const QByteArray &verb, const QString &path, const QJsonObject &body)
{
    // For other verbs an empty body still becomes "{}", so the content type below is left out only
    // for GET. The HTTP status is not passed on, and a reply that is not a JSON object gives an
    // empty one.
    const QByteArray json = verb == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    const Reply reply =
        send(verb, baseUrl().resolved(QUrl(path)), json, json.isEmpty() ? QByteArray() : "application/json");
    return QJsonDocument::fromJson(reply.body).object();
}

QJsonArray DevServer::cableLog()
{
    return control("GET", QStringLiteral("/__devserver/cable")).value("log").toArray();
}
