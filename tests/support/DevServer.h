#pragma once

// Starts a real calvex-devserver process for a test and stops it again.
//
//   #include "support/DevServer.h"   (tests link calvex_test_support already)
//   DevServer server({"--auto-approve"});
//   QVERIFY2(server.start(), qPrintable(server.errorText()));
//   QUrl url = server.baseUrl(); // http://127.0.0.1:<port>
//
// The program is looked up in $CALVEX_BIN_DIR (ctest sets it). A test that uses this class must
// make sure the server is built first: add `add_dependencies(<your test> calvex-devserver)` next to
// its calvex_add_test in your CMakeLists.txt.
//
// The server binds 127.0.0.1 on a free port and prints "calvex-devserver listening on <port>" once
// it accepts connections; start() waits for that line. The destructor kills the process. The
// server's stderr is forwarded to the test's stderr.

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QUrl>

class DevServer
{
public:
    explicit DevServer(QStringList extraArguments = {});
    ~DevServer();
    DevServer(const DevServer &) = delete;
    DevServer &operator=(const DevServer &) = delete;

    // Starts the process and waits (up to timeoutMs) for its port line. False on failure; see
    // errorText().
    bool start(int timeoutMs = 30000);
    void stop();

    bool isRunning() const;
    quint16 port() const { return m_port; }
    QUrl baseUrl() const;
    QString errorText() const { return m_error; }

    // Conveniences over the loopback control endpoints and the OAuth flow, blocking (they spin a
    // local event loop). accessTokenFor signs in as the seeded user with that e-mail (the seed's first
    // user when empty) through /oauth/authorize with auto consent and /oauth/token, and returns the
    // access token, or an empty text on failure. The full token reply is in lastTokenReply().
    QString accessTokenFor(const QString &email = {});
    QJsonObject lastTokenReply() const { return m_lastTokenReply; }
    // The request log kept by the server (GET /__devserver/requests): objects with method, path,
    // query, body and authorization (bool). clearRequests() empties it.
    QJsonArray requests();
    void clearRequests();
    // Any control endpoint, blocking: GET without a body, POST with `body` as JSON. The reply's
    // JSON object (empty when it is none).
    QJsonObject control(const QByteArray &verb, const QString &path, const QJsonObject &body = {});
    // The cable's log (GET /__devserver/cable, its "log").
    QJsonArray cableLog();

private:
    QStringList m_arguments;
    QProcess m_process;
    QByteArray m_stdout;
    quint16 m_port = 0;
    QString m_error;
    QJsonObject m_lastTokenReply;
};
