// The devserver's HTTP layer: the request parser (with a bounded fuzz run), routing, multipart
// bodies, and the server over real loopback sockets (keep-alive, WebSocket hand-over, faults).

#include "api/Multipart.h"
#include "http/HttpParser.h"
#include "http/HttpRouter.h"
#include "http/HttpServer.h"
#include "model/ApiFailure.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

using namespace devserver;

namespace {

// Hands over the whole input in a single feed(), as the counterpart of the byte-by-byte loop in
// the test below.
HttpParser::State parseAll(HttpParser &parser, const QByteArray &bytes)
{
    return parser.feed(bytes);
}

// Sends the request, then runs the event loop until the expected number of status lines has
// arrived and the last reply is complete. On a timeout or a closed connection it returns whatever
// came in, possibly nothing, so callers must check the content themselves.
QByteArray exchange(QTcpSocket &socket, const QByteArray &request, int expectedResponses = 1)
{
    socket.write(request);
    QByteArray received;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        // Replies are counted by their status line, which works as long as no body contains the
        // text "HTTP/1.1 ".
        if (received.count("HTTP/1.1 ") >= expectedResponses) {
            // Wait for the last body to complete.
            const qsizetype head = received.lastIndexOf("HTTP/1.1 ");
            const qsizetype end = received.indexOf("\r\n\r\n", head);
            if (end > 0) {
                const QByteArray headers = received.mid(head, end - head).toLower();
                const qsizetype cl = headers.indexOf("content-length: ");
                // The number 16 is the length of "content-length: "; the head was lowercased so
                // that the search ignores case. A reply without this header counts as having no
                // body.
                const int length =
                    cl < 0 ? 0 : headers.mid(cl + 16, headers.indexOf("\r\n", cl) - cl - 16).toInt();
                // The 4 is the blank line's "\r\n\r\n". For "HTTP/1.1 200 OK", "Content-Length: 2"
                // and the body "ok", end is 34, so 34 + 4 + 2 = 40 bytes are needed.
                if (received.size() >= end + 4 + length)
                    return received;
            }
        }
        // The server runs on this thread: let the event loop serve it while waiting.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        received += socket.readAll();
        // A closed connection brings nothing more, so waiting for the timeout would be useless.
        // The second condition lets bytes that are still unread be collected first.
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
    }
    return received;
}

} // namespace

// Tests the HTTP layer in two ways: the parser, router and multipart code are called directly, and
// the server is reached through real sockets on the same thread. There are no members, so each
// test builds its own objects and does not depend on the order of the others.
class TestHttp : public QObject
{
    Q_OBJECT

private slots:
    // Supplies the rows; Qt Test runs parsesWellFormedRequests() once for each of them, with these
    // columns as its input.
    void parsesWellFormedRequests_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("get") << QByteArray("GET /calvex/api/v1/me HTTP/1.1\r\nHost: x\r\n\r\n")
                             << QByteArray("GET") << "/calvex/api/v1/me" << QByteArray();
        // The four encoded bytes are the UTF-8 form of one emoji, so the path must be decoded as
        // UTF-8 and not byte by byte. The query is not part of the path.
        QTest::newRow("query and encoded path")
            << QByteArray("DELETE /a/%F0%9F%91%8D?x=1&y=%20 HTTP/1.1\r\n\r\n") << QByteArray("DELETE")
            << QString::fromUtf8("/a/👍") << QByteArray();
        QTest::newRow("content length") << QByteArray("POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello")
                                        << QByteArray("POST") << "/p" << QByteArray("hello");
        // Chunk sizes 3 and 2 give "abc" and "de", joined to "abcde". The extension after the
        // semicolon and the trailer header after the zero chunk must be read past without ending
        // up in the body.
        QTest::newRow("chunked") << QByteArray("POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               "3;ext=1\r\nabc\r\n2\r\nde\r\n0\r\nX-Trailer: 1\r\n\r\n")
                                 << QByteArray("POST") << "/p" << QByteArray("abcde");
        // An empty line before the request line is skipped, and HTTP/1.0 is accepted as a version.
        QTest::newRow("leading empty line")
            << QByteArray("\r\nGET / HTTP/1.0\r\n\r\n") << QByteArray("GET") << "/" << QByteArray();
    }
    void parsesWellFormedRequests()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        // Whole, and one byte at a time: the result must not depend on how the bytes arrive.
        for (bool byteByByte : {false, true}) {
            HttpParser parser;
            HttpParser::State state = HttpParser::State::NeedMore;
            if (byteByByte) {
                // Single bytes split line ends, percent codes and chunk sizes across calls, so the
                // parser has to keep partial input between feeds. Only the state after the last
                // byte is compared.
                for (char c : raw)
                    state = parser.feed(QByteArray(1, c));
            } else {
                state = parseAll(parser, raw);
            }
            QCOMPARE(state, HttpParser::State::Complete);
            const HttpRequest request = parser.take();
            QCOMPARE(request.method, method);
            QCOMPARE(request.path, path);
            QCOMPARE(request.body, body);
        }
    }

    void pipelinedRequestsComeOutOneByOne()
    {
        HttpParser parser;
        // One feed carries two whole requests and the start of a third. The parser reports
        // Complete for the first and must keep the rest for later.
        QCOMPARE(
            parser.feed("GET /one HTTP/1.1\r\n\r\nPOST /two HTTP/1.1\r\nContent-Length: 2\r\n\r\nokGET /th"),
            HttpParser::State::Complete);
        QCOMPARE(parser.take().path, QStringLiteral("/one"));
        // Feeding nothing makes the parser go on with the bytes it already holds. This has to
        // follow take(), which hands out the finished request.
        QCOMPARE(parser.feed({}), HttpParser::State::Complete);
        const HttpRequest second = parser.take();
        QCOMPARE(second.path, QStringLiteral("/two"));
        QCOMPARE(second.body, QByteArray("ok"));
        QCOMPARE(parser.feed({}), HttpParser::State::NeedMore);
        // The kept "GET /th" and this "ree" join into "/three", so the unfinished tail survived
        // both earlier calls to take().
        QCOMPARE(parser.feed("ree HTTP/1.1\r\n\r\n"), HttpParser::State::Complete);
        QCOMPARE(parser.take().path, QStringLiteral("/three"));
    }

    // Each row pairs a broken request with its expected status: 400 for bad syntax, 413 and 431
    // for size limits, 501 for an unsupported coding and 505 for an unsupported version.
    void refusesMalformedRequests_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("status");
        QTest::newRow("garbage") << QByteArray("\x16\x03\x01 tls\r\n\r\n") << 400;
        QTest::newRow("two words") << QByteArray("GET /\r\n\r\n") << 400;
        QTest::newRow("absolute target") << QByteArray("GET http://x/ HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("http 2") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505;
        QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nBroken\r\n\r\n") << 400;
        QTest::newRow("space in name") << QByteArray("GET / HTTP/1.1\r\nBad Name: v\r\n\r\n") << 400;
        // The literal is split because a hex escape takes in as many hex digits as follow it:
        // "\x01b" would be one character instead of a control byte and a "b".
        QTest::newRow("control in value") << QByteArray("GET / HTTP/1.1\r\nX: a\x01"
                                                        "b\r\n\r\n")
                                          << 400;
        QTest::newRow("negative length")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 400;
        // Two different lengths, or a length together with chunked coding in the next row, leave
        // the end of the body ambiguous, so the request is refused rather than guessed at.
        QTest::newRow("conflicting lengths")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n") << 400;
        QTest::newRow("length and chunked")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n")
            << 400;
        QTest::newRow("gzip coding") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n")
                                     << 501;
        QTest::newRow("bad chunk size")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << 400;
        // The size 1 covers just the "a", so a line end must come next; the parser finds "b" there
        // instead.
        QTest::newRow("chunk without crlf")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n") << 400;
        // No body follows the head, so the refusal must come from the announced length alone and
        // not from counting received bytes.
        QTest::newRow("body too large")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n") << 413;
        // Sizes are hexadecimal: nine F digits mean 68719476735 bytes. As above, the size line
        // must be enough to refuse the request, before any chunk data arrives.
        QTest::newRow("chunks too large")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFF\r\n") << 413;
        // The head is never finished, so the parser has to give up while still waiting for its
        // end; otherwise it would ask for more input and keep storing it.
        QTest::newRow("header too large")
            << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(70000, 'a')) << 431;
    }
    void refusesMalformedRequests()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, status);
        HttpParser parser;
        QCOMPARE(parser.feed(raw), HttpParser::State::Error);
        QCOMPARE(parser.errorStatus(), status);
        QVERIFY(!parser.errorText().isEmpty());
        // An errored parser stays errored.
        QCOMPARE(parser.feed("GET / HTTP/1.1\r\n\r\n"), HttpParser::State::Error);
    }

    // Damages valid requests at random and feeds them in random pieces. Any outcome is fine, be it
    // a request, an error or a wait for more, as long as the parser keeps its promises about what
    // it returns.
    void fuzzedInputNeverBreaksTheParser()
    {
        const QList<QByteArray> seeds{
            "GET /calvex/api/v1/channels?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer t\r\n\r\n",
            "POST /calvex/api/v1/channels HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: "
            "14\r\n\r\n"
            "{\"name\":\"abc\"}",
            "POST /u HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n",
        };
        // Characters that matter to the parser's syntax, so that inserted bytes often hit a
        // delimiter. The explicit length is needed because the text contains a zero byte, at which
        // a plain C string would end.
        const QByteArray alphabet("\r\n:; \t%0aZ/?#\x00\xff-chunked", 24);
        QRandomGenerator random(20261220); // fixed seed: a failure reproduces
        // The limits are lowered for this run, and the body limit is checked again on each request
        // that comes out.
        HttpParser::Limits limits;
        limits.maxHeaderBytes = 2048;
        limits.maxBodyBytes = 4096;
        for (int round = 0; round < 20000; ++round) {
            QByteArray input = seeds[random.bounded(int(seeds.size()))];
            const int edits = 1 + random.bounded(6);
            for (int e = 0; e < edits; ++e) {
                // The position may equal the size, which means appending for the two insert cases.
                // Removing and overwriting need an existing byte, hence their extra check.
                const int at = random.bounded(int(input.size()) + 1);
                switch (random.bounded(4)) {
                case 0:
                    input.insert(at, alphabet.at(random.bounded(int(alphabet.size()))));
                    break;
                case 1:
                    if (at < input.size())
                        input.remove(at, 1 + random.bounded(3));
                    break;
                case 2:
                    if (at < input.size())
                        input[at] = char(random.bounded(256));
                    break;
                default:
                    // Copies a slice of up to 39 bytes to another place, which can repeat headers
                    // or line ends. The input cannot be empty here: six edits remove at most 18
                    // bytes and the shortest seed has 62, so bounded() gets a positive limit.
                    input.insert(at, input.mid(random.bounded(int(input.size())), random.bounded(40)));
                }
            }
            HttpParser parser(limits);
            int offset = 0;
            HttpParser::State state = HttpParser::State::NeedMore;
            int completed = 0;
            while (offset < input.size() && state != HttpParser::State::Error) {
                // Pieces of 1 to 64 bytes move the split points around; mid() shortens the last
                // one at the end of the input.
                const int piece = 1 + random.bounded(64);
                state = parser.feed(input.mid(offset, piece));
                offset += piece;
                // Takes out the requests that are already complete before more bytes are fed. The
                // cap of 100 per round ends the loop even if the parser kept reporting Complete
                // without using up input.
                while (state == HttpParser::State::Complete && completed < 100) {
                    const HttpRequest request = parser.take();
                    QVERIFY(!request.method.isEmpty());
                    QVERIFY(request.path.startsWith('/'));
                    QVERIFY(request.body.size() <= limits.maxBodyBytes);
                    ++completed;
                    state = parser.feed({});
                }
            }
            if (state == HttpParser::State::Error) {
                // The failing input is printed percent-encoded, so control and zero bytes stay
                // visible and the case can be copied from the output.
                QVERIFY2(parser.errorStatus() >= 400 && parser.errorStatus() < 600,
                         input.toPercentEncoding().constData());
                QVERIFY(!parser.errorText().isEmpty());
            }
        }
    }

    // Calls dispatch() without a socket to check captured segments, the mapping of exceptions to
    // statuses, and the answers for a wrong method or an unknown path.
    void routerMatchesCapturesAndRefuses()
    {
        HttpRouter router;
        router.addRoute("GET", "/c/:id/m/:mid", [](HttpRequest &r) {
            return HttpResponse::json(
                QJsonObject{{"id", r.params.value("id")}, {"mid", r.params.value("mid")}});
        });
        router.addRoute("DELETE", "/c/:id/r/:emoji", [](HttpRequest &r) {
            return HttpResponse::json(QJsonObject{{"emoji", r.params.value("emoji")}});
        });
        // The return type is written out because a body that only throws would be deduced as void.
        // An ApiFailure carries its own status, here 422, while any other standard exception, as
        // in the next route, becomes 500.
        router.addRoute("POST", "/boom",
                        [](HttpRequest &) -> HttpResponse { throw ApiFailure::invalid("non"); });
        router.addRoute("POST", "/crash",
                        [](HttpRequest &) -> HttpResponse { throw std::runtime_error("bug"); });
        // Builds the request through the parser's own splitTarget(), so the raw and the decoded
        // path agree as they would for a parsed request.
        auto call = [&](const QByteArray &method, const QByteArray &target) {
            HttpRequest r;
            r.method = method;
            QString path;
            HttpParser::splitTarget(target, &path, &r.rawPath, &r.rawQuery);
            r.path = path;
            return router.dispatch(r);
        };
        QCOMPARE(QJsonDocument::fromJson(call("GET", "/c/a1/m/b2").body).object().value("mid").toString(),
                 QStringLiteral("b2"));
        QCOMPARE(QJsonDocument::fromJson(call("DELETE", "/c/a1/r/%F0%9F%91%8D").body)
                     .object()
                     .value("emoji")
                     .toString(),
                 QString::fromUtf8("👍"));
        // An encoded slash stays inside its segment.
        QCOMPARE(QJsonDocument::fromJson(call("GET", "/c/a%2Fb/m/x").body).object().value("id").toString(),
                 QStringLiteral("a/b"));
        // The path matches a route registered for another method, so the answer is 405 with that
        // method in Allow. The shorter path below matches no route and gets 404.
        const HttpResponse notAllowed = call("POST", "/c/a1/m/b2");
        QCOMPARE(notAllowed.status, 405);
        QCOMPARE(notAllowed.header("Allow"), QByteArray("GET"));
        QCOMPARE(call("GET", "/c/a1").status, 404);
        QCOMPARE(call("POST", "/boom").status, 422);
        QCOMPARE(call("POST", "/crash").status, 500);
        // No HEAD route is registered: the GET route answers, and the router drops the body.
        QCOMPARE(call("HEAD", "/c/a1/m/b2").status, 200);
        QVERIFY(call("HEAD", "/c/a1/m/b2").body.isEmpty());
    }

    void multipartBodies()
    {
        // The second part's data contains a line end of its own, which must be kept. The line end
        // just before the next delimiter belongs to the delimiter, so the data is "line1\r\nline2"
        // with nothing after it.
        const QByteArray body =
            "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nbonjour\r\n"
            "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a b.txt\"\r\n"
            "Content-Type: text/plain\r\n\r\nline1\r\nline2\r\n--XyZ--\r\n";
        const auto parts = parseMultipart("multipart/form-data; boundary=XyZ", body);
        QVERIFY(parts.has_value());
        QCOMPARE(parts->size(), 2);
        QCOMPARE(parts->at(1).name, QStringLiteral("file"));
        QCOMPARE(parts->at(1).fileName, QStringLiteral("a b.txt"));
        QCOMPARE(parts->at(1).data, QByteArray("line1\r\nline2"));
        // Without a boundary in the content type, or without a proper end to the part as in the
        // next check, the result is empty rather than a partial list.
        QVERIFY(!parseMultipart("multipart/form-data", body).has_value());
        QVERIFY(!parseMultipart("multipart/form-data; boundary=XyZ", "--XyZ\r\nnothing").has_value());
        // Only the last path component is kept, whether the separator is a slash or a backslash.
        // For ".." no usable name is left, so a fixed default takes its place.
        QCOMPARE(safeFileName("../../etc/passwd"), QStringLiteral("passwd"));
        QCOMPARE(safeFileName("C:\\temp\\x.png"), QStringLiteral("x.png"));
        QCOMPARE(safeFileName(".."), QStringLiteral("fichier"));
    }

    void serverKeepsConnectionsAliveAndAppliesFaults()
    {
        HttpRouter router;
        // Counts the handler's runs, which tells replies made by the route apart from those the
        // server gives on its own.
        int calls = 0;
        router.addRoute("GET", "/calvex/api/v1/ping", [&calls](HttpRequest &) {
            ++calls;
            return HttpResponse::json(QJsonObject{{"pong", true}});
        });
        HttpServer server(&router);
        // Port 0 lets the system pick a free one, so test runs do not collide; the real number is
        // read back with port().
        QVERIFY(server.listen(0));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        // Client and server share this thread, so the wait has to run the event loop; a blocking
        // wait would keep the server from working.
        QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::ConnectedState, 10000);
        // Two pipelined requests on one connection, answered in order.
        const QByteArray two = exchange(
            socket, "GET /calvex/api/v1/ping HTTP/1.1\r\n\r\nGET /calvex/api/v1/ping HTTP/1.1\r\n\r\n", 2);
        QVERIFY2(two.count("HTTP/1.1 200 OK") == 2, two.constData());
        QVERIFY(two.contains("Connection: keep-alive"));
        QCOMPARE(calls, 2);

        // Both faults are armed at once and each is used up by one request: the 500 comes first,
        // then the 401, then normal service returns.
        server.faults().failNextWith500 = 1;
        server.faults().failNextWith401 = 1;
        QVERIFY(exchange(socket, "GET /calvex/api/v1/ping HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 500"));
        QVERIFY(exchange(socket, "GET /calvex/api/v1/ping HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 401"));
        QVERIFY(exchange(socket, "GET /calvex/api/v1/ping HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 200"));
        // Of the three requests since the last check only the third reached the handler, so the
        // count goes from 2 to 3. The log holds 2 + 3 = 5 entries, because requests answered by a
        // fault are logged too.
        QCOMPARE(calls, 3);
        QCOMPARE(server.requestLog().size(), 5);

        // A malformed request gets its JSON error and the connection is closed.
        const QByteArray bad = exchange(socket, "BROKEN\r\n\r\n");
        QVERIFY(bad.startsWith("HTTP/1.1 400"));
        QVERIFY(bad.contains("application/json"));
        QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 10000);
    }

    void expectContinueIsAnswered()
    {
        HttpRouter router;
        router.addRoute("POST", "/echo", [](HttpRequest &r) {
            return HttpResponse::json(QJsonObject{{"got", QString(r.body)}});
        });
        HttpServer server(&router);
        QVERIFY(server.listen(0));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::ConnectedState, 10000);
        // The body is held back on purpose. The interim reply must arrive from the head alone, and
        // exchange() returns as soon as it does.
        QVERIFY(exchange(socket, "POST /echo HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n")
                    .startsWith("HTTP/1.1 100 Continue"));
        // Sends the two announced body bytes on the same connection; the server must still be
        // waiting for them as part of the first request.
        const QByteArray reply = exchange(socket, "ok");
        QVERIFY2(reply.contains("HTTP/1.1 200 OK") && reply.contains("{\"got\":\"ok\"}"), reply.constData());
    }

    // Checks that a WebSocket request goes to the upgrade handler with its bytes still in the
    // socket, while the same path without the upgrade headers goes to the router.
    void cableUpgradeIsHandedOverUnread()
    {
        HttpRouter router;
        HttpServer server(&router);
        QVERIFY(server.listen(0));
        QTcpSocket *handed = nullptr;
        QByteArray seen;
        // The handler takes over the socket, so the test must delete it later. It uses peek(),
        // which leaves the bytes in place for whoever performs the handshake.
        server.setUpgradeHandler([&](QTcpSocket *socket) {
            handed = socket;
            seen = socket->peek(4096);
        });
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.port());
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QAbstractSocket::ConnectedState, 10000);
        const QByteArray upgrade =
            "GET /cable?token=abc HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
            "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
            "Sec-WebSocket-Version: 13\r\n\r\n";
        // Sent in two pieces: the server waits for the whole head before deciding.
        client.write(upgrade.left(30));
        // Pushes the first piece out before the second is written; otherwise both would be
        // buffered and sent together.
        client.flush();
        client.write(upgrade.mid(30));
        QTRY_VERIFY_WITH_TIMEOUT(handed != nullptr, 10000);
        // The whole request must still be readable after the hand-over. Had the server consumed
        // part of it, a WebSocket library could not complete the handshake on this socket.
        QTRY_COMPARE_WITH_TIMEOUT(handed->peek(4096), upgrade, 10000);
        // An upgrade does not count as an HTTP exchange and leaves no entry in the request log.
        QVERIFY(server.requestLog().isEmpty());
        delete handed;

        // A plain GET of /cable is an ordinary request.
        QTcpSocket plain;
        plain.connectToHost(QHostAddress::LocalHost, server.port());
        QTRY_VERIFY_WITH_TIMEOUT(plain.state() == QAbstractSocket::ConnectedState, 10000);
        // The router has no routes, so 404 shows that the request got there and was not treated as
        // an upgrade.
        QVERIFY(exchange(plain, "GET /cable HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 404"));
    }
};

// Provides the QCoreApplication whose event loop exchange() and the QTRY macros run to move data
// between the sockets.
QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
