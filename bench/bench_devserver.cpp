// Throughput of the devserver for the request a client makes most: the channel snapshot (the
// newest 50 messages), over one keep-alive loopback connection, the server in its own process as
// in every test and benchmark that uses it.
//
//   figure devserver_snapshot_rps <n> req/s goal >= 2000

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// One parsed HTTP answer. A default-constructed Reply, with status 0, is what Connection::call
// returns when no complete answer arrived, so a comparison with 200 or 201 also catches a timeout
// or a dropped connection.
struct Reply
{
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// A minimal blocking HTTP/1.1 client on one keep-alive connection: the server is another process,
// so blocking here costs it nothing.
class Connection
{
public:
    bool open(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(10000);
    }
    // Sends one request and blocks until its whole answer is in m_buffer. Requests go strictly one
    // after another: the answer is matched to the request only by order on the connection.
    Reply call(const QByteArray &method, const QByteArray &target, const QByteArray &token = {},
               const QByteArray &body = {})
    {
        QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // An empty token or body leaves its headers out altogether, which is how the two OAuth
        // calls go without authorization.
        if (!token.isEmpty())
            request += "Authorization: Bearer " + token + "\r\n";
        if (!body.isEmpty())
            request +=
                "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                "\r\n";
        request += "\r\n" + body;
        m_socket.write(request);
        Reply reply;
        // Both stay -1 until the blank line ending the head has been seen; after that the head is
        // not searched for again, and its offset stays valid because the buffer only grows at its
        // end.
        qsizetype headEnd = -1;
        qint64 length = -1;
        while (true) {
            if (headEnd < 0) {
                headEnd = m_buffer.indexOf("\r\n\r\n");
                if (headEnd >= 0) {
                    reply.head = m_buffer.left(headEnd);
                    // The status follows the nine characters of "HTTP/1.1 ", so "HTTP/1.1 200 OK"
                    // gives 200.
                    reply.status = reply.head.mid(9, 3).toInt();
                    static const QRegularExpression re(QStringLiteral("(?i)content-length: *(\\d+)"));
                    // Without a Content-Length the capture is empty and converts to 0, so such an
                    // answer counts as complete at the end of its head, with an empty body.
                    length = re.match(QString::fromLatin1(reply.head)).captured(1).toLongLong();
                }
            }
            // The 4 is the blank line's "\r\n\r\n". With a head of 120 bytes and a body of 300,
            // the answer is complete once 424 bytes are buffered.
            if (headEnd >= 0 && m_buffer.size() >= headEnd + 4 + length) {
                reply.body = m_buffer.mid(headEnd + 4, length);
                // Only this answer is cut off; the next call parses from the start of what
                // remains.
                m_buffer.remove(0, headEnd + 4 + length);
                return reply;
            }
            // The ten seconds bound each wait for more data, not the whole answer. On failure an
            // empty Reply goes back even if the head was already parsed.
            if (!m_socket.waitForReadyRead(10000))
                return {};
            m_buffer += m_socket.readAll();
        }
    }

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
};

// Everything the benchmark needs from setUp. Members are destroyed in reverse order, so the
// connection closes before the QProcess goes away.
struct Fixture
{
    QProcess server;
    quint16 port = 0;
    QByteArray token;
    QByteArray snapshotTarget;
    Connection connection;
};

// Benchmark functions receive only a State, so main hands them its fixture through this pointer,
// set once setUp has succeeded.
Fixture *g_fixture = nullptr;
double g_rps = 0;

QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Starts the server, obtains a token by the authorization code flow, fills a public channel and
// checks that a snapshot has the expected size. It returns false at the first failure that stops
// it and leaves the process to main, which kills it.
bool setUp(Fixture &f)
{
    QString dir = qEnvironmentVariable("CALVEX_BIN_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    // Port 0 lets the system choose a free port, so the real one has to be read from the server's
    // output below.
    f.server.start(dir + QStringLiteral("/calvex-devserver"), {"--port", "0", "--auto-approve"});
    if (!f.server.waitForStarted(10000))
        return false;
    QByteArray out;
    static const QRegularExpression portLine(QStringLiteral("listening on (\\d+)"));
    QDeadlineTimer deadline(20000);
    // Short waits of 200 ms let the deadline be checked again even if the server prints nothing.
    // The match runs over all the output so far, not just the latest chunk.
    while (!deadline.hasExpired() && f.port == 0) {
        f.server.waitForReadyRead(200);
        out += f.server.readAllStandardOutput();
        const auto m = portLine.match(QString::fromUtf8(out));
        if (m.hasMatch())
            f.port = quint16(m.captured(1).toUInt());
    }
    if (f.port == 0 || !f.connection.open(f.port))
        return false;

    // A SHA-512 digest of 64 bytes becomes 86 unpadded characters, within the 43 to 128 that PKCE
    // allows for a verifier.
    const QByteArray verifier =
        base64Url(QCryptographicHash::hash("bench-verifier", QCryptographicHash::Sha512));
    // S256 hashes the verifier's text as sent, not the digest it was made from.
    const QByteArray challenge = base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));
    QUrlQuery q;
    q.addQueryItem("client_id", "calvex-desktop");
    // Nothing has to listen there: the client follows no redirect and only reads the code from the
    // answer's head. The exchange below must repeat the same URI.
    q.addQueryItem("redirect_uri", "http://127.0.0.1:9/callback");
    q.addQueryItem("response_type", "code");
    q.addQueryItem("scope", "read");
    q.addQueryItem("code_challenge", QString::fromLatin1(challenge));
    q.addQueryItem("code_challenge_method", "S256");
    const Reply redirect =
        f.connection.call("GET", "/oauth/authorize?" + q.toString(QUrl::FullyEncoded).toLatin1());
    static const QRegularExpression codeRe(QStringLiteral("code=([A-Za-z0-9_-]+)"));
    // No status check is needed here: a missing code becomes an empty string, and the exchange is
    // judged by whether it yields a token.
    const QString code = codeRe.match(QString::fromLatin1(redirect.head)).captured(1);
    const QJsonObject exchange{{"grant_type", "authorization_code"},
                               {"code", code},
                               {"client_id", "calvex-desktop"},
                               {"redirect_uri", "http://127.0.0.1:9/callback"},
                               {"code_verifier", QString::fromLatin1(verifier)}};
    const Reply token =
        f.connection.call("POST", "/oauth/token", {}, QJsonDocument(exchange).toJson(QJsonDocument::Compact));
    f.token = QJsonDocument::fromJson(token.body).object().value("access_token").toString().toLatin1();
    if (f.token.isEmpty())
        return false;

    const Reply channels = f.connection.call("GET", "/calvex/api/v1/channels", f.token);
    QByteArray channelId;
    // There is no break, so the last public channel listed is the one used.
    for (const QJsonValue &c : QJsonDocument::fromJson(channels.body).object().value("channels").toArray())
        if (c.toObject().value("channelType").toString() == QLatin1String("public"))
            channelId = c.toObject().value("id").toString().toLatin1();
    // Fill the channel well past one snapshot, with the sort of text people write.
    for (int i = 0; i < 60; ++i) {
        const QJsonObject message{
            {"content", QStringLiteral("Message %1 : **point d'étape** sur la feuille de route, "
                                       "avec une liste\n\n- un\n- deux\n- trois")
                            .arg(i)}};
        if (f.connection
                .call("POST", "/calvex/api/v1/channels/" + channelId + "/messages", f.token,
                      QJsonDocument(message).toJson(QJsonDocument::Compact))
                .status != 201)
            return false;
    }
    f.snapshotTarget = "/calvex/api/v1/channels/" + channelId;
    const Reply snapshot = f.connection.call("GET", f.snapshotTarget, f.token);
    // 60 messages were posted, so exactly 50 shows that the limit applies and every measured
    // request carries a full page.
    return snapshot.status == 200 &&
           QJsonDocument::fromJson(snapshot.body).object().value("messages").toArray().size() == 50;
}

void BM_ChannelSnapshot(benchmark::State &state)
{
    Fixture &f = *g_fixture;
    qint64 bytes = 0;
    // The token, target and open connection come from setUp, so the loop times one request and its
    // answer, including the client's own parsing.
    for (auto _ : state) {
        const Reply reply = f.connection.call("GET", f.snapshotTarget, f.token);
        if (reply.status != 200) {
            state.SkipWithError("snapshot request failed");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        bytes += reply.body.size();
    }
    // One item per request, which makes the library's items_per_second counter the requests per
    // second that FigureReporter picks up.
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}
// Wall time is needed because this process mostly waits: its own CPU time would leave out the
// server's work and inflate the rate.
BENCHMARK(BM_ChannelSnapshot)->UseRealTime()->MinTime(2.0);

// Prints the usual console table and keeps the rate for the figure line that main prints last.
class FigureReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // Aggregates such as means are passed over, and so is a run without the counter; if
        // nothing qualifies, g_rps stays 0.
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && run.counters.count("items_per_second"))
                g_rps = run.counters.at("items_per_second").value;
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Fixture fixture;
    if (!setUp(fixture)) {
        std::fprintf(stderr, "bench_devserver: could not start or prepare calvex-devserver\n");
        // Waiting after the kill lets the process end before the fixture's QProcess is destroyed.
        fixture.server.kill();
        fixture.server.waitForFinished(5000);
        return 1;
    }
    g_fixture = &fixture;
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fixture.server.kill();
    fixture.server.waitForFinished(5000);
    std::printf("figure devserver_snapshot_rps %.0f req/s goal >= 2000\n", g_rps);
    return 0;
}
