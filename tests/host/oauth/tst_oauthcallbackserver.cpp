#include "host/HostOperations.h"
#include "host/OAuthCallbackServer.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

#include <sys/socket.h>

using calvex::OAuthCallbackServer;

namespace {

// Sends `request` to the listener on `port` and returns everything it answers until it closes.
QByteArray exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return "connect failed: " + socket.errorString().toUtf8();
    socket.write(request);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(10000)) {
    }
    // End our side as a client that has nothing more to send would; the reply can still come.
    ::shutdown(int(socket.socketDescriptor()), SHUT_WR);
    QByteArray answer;
    QDeadlineTimer deadline(20000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(200);
        answer += socket.readAll();
    }
    answer += socket.readAll();
    return answer;
}

// Polls until the listener thread has stored something (the thread may still be writing the page).
QString pollSoon()
{
    QString captured;
    QDeadlineTimer deadline(10000);
    while (captured.isEmpty() && !deadline.hasExpired()) {
        captured = OAuthCallbackServer::instance().poll();
        if (captured.isEmpty())
            QTest::qWait(10);
    }
    return captured;
}

void verifySuccessPage(const QByteArray &answer)
{
    const qsizetype split = answer.indexOf("\r\n\r\n");
    QVERIFY2(split > 0, answer.left(200).constData());
    const QByteArray head = answer.left(split + 4);
    const QByteArray body = answer.mid(split + 4);
    QCOMPARE(head, QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                              "Content-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n"));
    const QString page = QString::fromUtf8(body);
    QVERIFY(page.contains(QStringLiteral("<html lang=\"fr\">")));
    QVERIFY(page.contains(QStringLiteral("<title>calvex</title>")));
    QVERIFY(page.contains(QStringLiteral("Connexion réussie")));
    QVERIFY(page.contains(QStringLiteral("Vous êtes connecté. Retournez à l'application calvex.")));
    QVERIFY(page.contains(QStringLiteral("Vous pouvez fermer cette fenêtre en toute sécurité.")));
    for (const char *colour : {"#667eea", "#764ba2", "#22c55e"})
        QVERIFY(page.contains(QLatin1String(colour)));
    QVERIFY(!page.contains(QStringLiteral("<script")));
}

} // namespace

class TestOAuthCallbackServer : public QObject
{
    Q_OBJECT

private slots:
    void init() { OAuthCallbackServer::instance().poll(); }

    void capturesTheTargetOnceAndAnswersThePage()
    {
        const quint16 port = OAuthCallbackServer::instance().start();
        QVERIFY(port > 0);
        const QByteArray answer =
            exchange(port, "GET /callback?code=X&state=Y HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n");
        verifySuccessPage(answer);
        QCOMPARE(pollSoon(), QStringLiteral("http://127.0.0.1:%1/callback?code=X&state=Y").arg(port));
        QCOMPARE(OAuthCallbackServer::instance().poll(), QString());

        // The listener served its one connection: the site-icon request is refused.
        QTcpSocket second;
        second.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!second.waitForConnected(5000));
        QCOMPARE(second.error(), QAbstractSocket::ConnectionRefusedError);
        QCOMPARE(OAuthCallbackServer::instance().poll(), QString());
    }

    void requestLines_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("target"); // empty: nothing captured

        QTest::newRow("post") << QByteArray("POST /callback?code=p%20q&state=s HTTP/1.1\r\n"
                                            "Content-Length: 5\r\n\r\nhello")
                              << QStringLiteral("/callback?code=p%20q&state=s");
        QTest::newRow("tabs and runs of blanks")
            << QByteArray("GET \t  /callback?x=1   HTTP/1.1\n\n") << QStringLiteral("/callback?x=1");
        QTest::newRow("method only") << QByteArray("GET\n") << QString();
        QTest::newRow("empty line") << QByteArray("\r\n\r\n") << QString();
        QTest::newRow("not utf-8") << QByteArray("GET /callback?\xff\xfe HTTP/1.1\r\n\r\n") << QString();
        QTest::newRow("oversized request line")
            << QByteArray("GET /callback?code=" + QByteArray(64 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n")
            << QString();
        QTest::newRow("oversized header line")
            << QByteArray("GET /callback?code=h HTTP/1.1\r\nX-Big: " + QByteArray(64 * 1024, 'b') +
                          "\r\n\r\n")
            << QStringLiteral("/callback?code=h");
        QTest::newRow("peer closes without blank line")
            << QByteArray("GET /callback?code=c HTTP/1.1\r\nHost: x\r\n")
            << QStringLiteral("/callback?code=c");
    }

    void requestLines()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, target);
        const quint16 port = OAuthCallbackServer::instance().start();
        const QByteArray answer = exchange(port, request);
        verifySuccessPage(answer);
        if (target.isEmpty())
            QCOMPARE(OAuthCallbackServer::instance().poll(), QString());
        else
            QCOMPARE(pollSoon(), QStringLiteral("http://127.0.0.1:%1").arg(port) + target);
    }

    void secondStartEmptiesTheSlotButTheFirstListenerStillFillsIt()
    {
        auto &server = OAuthCallbackServer::instance();
        const quint16 first = server.start();
        const quint16 earlier = server.start();
        verifySuccessPage(exchange(earlier, "GET /callback?code=old HTTP/1.1\r\n\r\n"));
        const quint16 second = server.start(); // discards the untaken "old" capture
        QVERIFY(first != second && earlier != second && first != earlier);
        QCOMPARE(server.poll(), QString());

        // The first listener was never used: it still waits, and what it captures lands in the slot.
        verifySuccessPage(exchange(first, "GET /callback?code=late HTTP/1.1\r\n\r\n"));
        QCOMPARE(pollSoon(), QStringLiteral("http://127.0.0.1:%1/callback?code=late").arg(first));
        verifySuccessPage(exchange(second, "GET /callback?code=new HTTP/1.1\r\n\r\n"));
        QCOMPARE(pollSoon(), QStringLiteral("http://127.0.0.1:%1/callback?code=new").arg(second));
    }

    void silentConnectionIsClosedAndFreesTheListener()
    {
        OAuthCallbackServer::setReadTimeoutMs(300);
        const quint16 port = OAuthCallbackServer::instance().start();
        QTcpSocket silent;
        silent.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(silent.waitForConnected(10000));
        QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, 20000);
        QCOMPARE(silent.readAll(), QByteArray());
        QCOMPARE(OAuthCallbackServer::instance().poll(), QString());

        // A partial line that never ends is closed the same way.
        const quint16 other = OAuthCallbackServer::instance().start();
        QTcpSocket partial;
        partial.connectToHost(QHostAddress::LocalHost, other);
        QVERIFY(partial.waitForConnected(10000));
        partial.write("GET /callback?code=never-finished");
        QTRY_COMPARE_WITH_TIMEOUT(partial.state(), QAbstractSocket::UnconnectedState, 20000);
        QCOMPARE(OAuthCallbackServer::instance().poll(), QString());
        OAuthCallbackServer::setReadTimeoutMs(5000);
    }

    // Connections before the browser's redirect that are not the callback (silent, another path,
    // no target) are answered or closed one by one, while the listener goes on waiting: the real
    // callback is served at once even with a silent one open beside it.
    void strayConnectionsDoNotEndTheSignIn()
    {
        OAuthCallbackServer::setReadTimeoutMs(3000);
        const quint16 port = OAuthCallbackServer::instance().start();
        QTcpSocket silent;
        silent.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(silent.waitForConnected(10000));
        QVERIFY(exchange(port, "GET /favicon.ico HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 404 Not Found\r\n"));
        verifySuccessPage(exchange(port, "GET\n"));
        QCOMPARE(OAuthCallbackServer::instance().poll(), QString());

        QElapsedTimer elapsed;
        elapsed.start();
        verifySuccessPage(exchange(port, "GET /callback?code=X&state=Y HTTP/1.1\r\n\r\n"));
        QVERIFY2(elapsed.elapsed() < 2000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(pollSoon(), QStringLiteral("http://127.0.0.1:%1/callback?code=X&state=Y").arg(port));
        // The silent one is closed unanswered, and the port takes nothing more.
        QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(silent.readAll(), QByteArray());
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!late.waitForConnected(5000));
        QCOMPARE(late.error(), QAbstractSocket::ConnectionRefusedError);
        OAuthCallbackServer::setReadTimeoutMs(5000);
    }

    // More silent connections than the listener holds at once: the surplus waits its turn, the
    // held ones are closed after their time-out, and the callback still gets through.
    void connectionsAtOnceAreBounded()
    {
        OAuthCallbackServer::setReadTimeoutMs(400);
        const quint16 port = OAuthCallbackServer::instance().start();
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < 24; ++i) {
            silent.push_back(std::make_unique<QTcpSocket>());
            silent.back()->connectToHost(QHostAddress::LocalHost, port);
        }
        verifySuccessPage(exchange(port, "GET /callback?code=late HTTP/1.1\r\n\r\n"));
        QCOMPARE(pollSoon(), QStringLiteral("http://127.0.0.1:%1/callback?code=late").arg(port));
        for (const auto &socket : silent) {
            // One the kernel queued past the listener's backlog only learns that it is gone when
            // it sends something.
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write("x");
            QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, 10000);
            QCOMPARE(socket->readAll(), QByteArray());
        }
        OAuthCallbackServer::setReadTimeoutMs(5000);
    }
};

QTEST_GUILESS_MAIN(TestOAuthCallbackServer)
#include "tst_oauthcallbackserver.moc"
