/*
 * Checks how the WebSocket address is chosen from a server's base URL and the cableUrl it may
 * configure. One table drives the choice directly, without a network; a second sends
 * resolveCableAddress to a loopback HTTP server with a canned reply, so that request, parsing and
 * choice run together. Whatever goes wrong, be it a refused address, an error status, an
 * unreadable body or no server at all, the result must be the default: the base with a ws or wss
 * scheme and the path /cable.
 */
#include "client/realtime/workspace/CableAddress.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <optional>

using namespace calvex;

namespace {

// Answers every connection with one canned HTTP reply and remembers the request line it got.
class CannedHttpServer : public QObject
{
public:
    // Port 0 lets the system pick a free port, which baseUrl() reads back. The lambdas need no
    // Q_OBJECT, so the class can do without it.
    explicit CannedHttpServer(QByteArray reply) : m_reply(std::move(reply))
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, hence the loop.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in pieces, so they are collected until the blank line
                    // that ends the headers; a GET has no body to wait for. The buffer is shared
                    // by all connections, so use one server per request.
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    socket->write(m_reply);
                    // Closes only after the pending reply bytes have been written.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QByteArray requestLine() const { return m_request.left(m_request.indexOf("\r\n")); }

private:
    QTcpServer m_server;
    QByteArray m_reply;
    QByteArray m_request;
};

// The length is counted from the body's bytes, so a row can change the body freely. The reason
// phrase is a dummy; the status number is what differs between rows.
QByteArray httpReply(int status, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(status) +
           " X\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Turns the coroutine into a blocking call by running the event loop until the callback has stored
// a result. The text returned on a timeout can't equal a real address, so the caller's comparison
// fails and shows why.
QString runResolve(QNetworkAccessManager &network, const QString &baseUrl)
{
    std::optional<QString> result;
    QCoro::connect(resolveCableAddress(network, baseUrl, 5'000), &network,
                   [&](QString address) { result = address; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 10'000))
        return QStringLiteral("<no answer>");
    return *result;
}

} // namespace

class TestCableAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void address_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("cableUrl");
        QTest::addColumn<QString>("expected");
        QTest::newRow("https default") << "https://chat.example.org:8443"
                                       << ""
                                       << "wss://chat.example.org:8443/cable";
        QTest::newRow("http default") << "http://127.0.0.1:3000"
                                      << ""
                                      << "ws://127.0.0.1:3000/cable";
        QTest::newRow("path with slash") << "https://h.example"
                                         << "/cable"
                                         << "wss://h.example/cable";
        // A relative path gets its slash added, so both spellings give the same address.
        QTest::newRow("path without slash") << "https://h.example"
                                            << "cable"
                                            << "wss://h.example/cable";
        // A configured path replaces /cable as a whole; it is not appended to it.
        QTest::newRow("nested path") << "http://h.example"
                                     << "/rt/cable"
                                     << "ws://h.example/rt/cable";
        // The token goes with the address: a configured address is used only where it stays as
        // safe as the server's own.
        QTest::newRow("wss on another host from https") << "https://h.example"
                                                        << "wss://rt.example/cable?x=1"
                                                        << "wss://rt.example/cable?x=1";
        // An http-style scheme is accepted and translated, here https to wss.
        QTest::newRow("https cableUrl on another host") << "https://h.example"
                                                        << "https://rt.example/cable"
                                                        << "wss://rt.example/cable";
        // Moving from http up to wss is fine on the same host, even on another port.
        QTest::newRow("wss on the same host from http") << "http://h.example"
                                                        << "wss://h.example:9443/cable"
                                                        << "wss://h.example:9443/cable";
        // Plain ws is accepted here because both ends are loopback; the port may differ.
        QTest::newRow("ws from a loopback http server") << "http://127.0.0.1:3000"
                                                        << "ws://127.0.0.1:3001/cable"
                                                        << "ws://127.0.0.1:3001/cable";
        // A step down from https to ws is refused. Nothing of the configured address survives, so
        // the path is /cable and not /c.
        QTest::newRow("ws from an https server") << "https://h.example"
                                                 << "ws://h.example/c"
                                                 << "wss://h.example/cable";
        QTest::newRow("ws on another host from https") << "https://h.example"
                                                       << "ws://10.0.0.2:9/c"
                                                       << "wss://h.example/cable";
        // The same host is not enough for plain ws: outside loopback the address is refused, and
        // its port 9 goes with it.
        QTest::newRow("ws from a non-loopback http server") << "http://192.168.1.5"
                                                            << "ws://192.168.1.5:9/c"
                                                            << "ws://192.168.1.5/cable";
        QTest::newRow("ws to another host from loopback") << "http://127.0.0.1:3000"
                                                          << "ws://evil.example/cable"
                                                          << "ws://127.0.0.1:3000/cable";
        // Encryption alone does not help either: the same kind of target is accepted from an https
        // base but refused from an http one, because the host differs.
        QTest::newRow("wss on another host from http") << "http://h.example"
                                                       << "wss://rt.example/cable"
                                                       << "ws://h.example/cable";
        QTest::newRow("http cableUrl on another host from http") << "http://h.example"
                                                                 << "http://rt.example/cable"
                                                                 << "ws://h.example/cable";
        QTest::newRow("localhost name counts as loopback") << "http://localhost:3000"
                                                           << "ws://localhost:4000/cable"
                                                           << "ws://localhost:4000/cable";
        // The base's trailing slash must not lead to a double slash before the path.
        QTest::newRow("base with slash") << "https://h.example/"
                                         << "/cable"
                                         << "wss://h.example/cable";
        QTest::newRow("base with slash default") << "https://h.example/"
                                                 << ""
                                                 << "wss://h.example/cable";
    }
    void address()
    {
        QFETCH(QString, base);
        QFETCH(QString, cableUrl);
        QFETCH(QString, expected);
        // Picks out the refused rows: a full address was configured, yet the default is expected.
        // ignoreMessage also fails the test if the warning never comes, and it has to be set up
        // before the call. A path such as /cable may give the default too, but has no "://" and
        // expects no warning. A new row that spells out the default address in full would be taken
        // for a refused one.
        if (expected == defaultCableAddress(base) && cableUrl.contains(QLatin1String("://")))
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^\\[CALVEX-RT\\] the configured "
                                                                   "cable address .* is not used")));
        QCOMPARE(cableAddressFor(base, cableUrl), expected);
        // Holds the default function to the literal as well, since the check above relies on it.
        if (cableUrl.isEmpty())
            QCOMPARE(defaultCableAddress(base), expected);
    }

    void resolve_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("path"); // expected address after the ws base
        QTest::newRow("configured path")
            << httpReply(200, "{\"clientId\":\"c\",\"cableUrl\":\"/live\"}") << "/live";
        // Accepted although the base is plain http, because the host is the same; this row's
        // expected value is a full address.
        QTest::newRow("configured wss")
            << httpReply(200, "{\"cableUrl\":\"wss://127.0.0.1:9/cable\"}") << "wss://127.0.0.1:9/cable";
        QTest::newRow("no cableUrl") << httpReply(200, "{\"clientId\":\"c\"}") << "/cable";
        QTest::newRow("empty cableUrl") << httpReply(200, "{\"cableUrl\":\"\"}") << "/cable";
        // The body names a usable path on purpose: an error status must keep it from being read.
        QTest::newRow("server error") << httpReply(500, "{\"cableUrl\":\"/nope\"}") << "/cable";
        QTest::newRow("not json") << httpReply(200, "<html>hi</html>") << "/cable";
    }
    void resolve()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, path);
        CannedHttpServer server(reply);
        QNetworkAccessManager network;
        const QString address = runResolve(network, server.baseUrl());
        const QString wsBase = QString(server.baseUrl()).replace(0, 4, QStringLiteral("ws"));
        // An expected value with a leading slash is relative to this run's port; any other is
        // compared as it stands.
        QCOMPARE(address, path.startsWith(QLatin1Char('/')) ? wsBase + path : path);
        QCOMPARE(server.requestLine(), QByteArray("GET /calvex/api/v1/oauth_config HTTP/1.1"));
    }

    void resolveUnreachableFallsBack()
    {
        // Listening briefly yields a port number that was free a moment ago, so the request meets
        // a closed port instead of some other service.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close(); // nobody listens there any more: the connection is refused
        QNetworkAccessManager network;
        QCOMPARE(runResolve(network, base), defaultCableAddress(base));
    }
};

QTEST_GUILESS_MAIN(TestCableAddress)
#include "tst_cableaddress.moc"
