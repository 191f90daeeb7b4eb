#pragma once

// A devserver of its own and a session signed in to it through the real flow (authorization page,
// loopback listener, token exchange), with the app's own process parts and a data directory of
// its own: the benchmarks that start from a stored session build on it.

#include "composition/ProcessParts.h"

#include "client/session/AuthStore.h"
#include "client/session/SessionService.h"

#include <QCoroTask>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace bench {

inline QString binary(const char *name)
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("../bin/%1").arg(QLatin1String(name)));
}

inline QByteArray wait(QNetworkReply *reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    reply->deleteLater();
    return reply->readAll();
}

struct SignedInSession
{
    QProcess server;
    QTemporaryDir data;
    QString address;
    std::unique_ptr<calvex::ProcessParts> process;
    bool ready = false;

    // `serverArguments` are added to the devserver's command line (a seed option).
    explicit SignedInSession(const QStringList &serverArguments = {})
    {
        server.start(binary("calvex-devserver"),
                     QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                 QStringLiteral("--auto-approve"), QStringLiteral("--sim-speed"),
                                 QStringLiteral("0")} +
                         serverArguments);
        if (!server.waitForStarted(10000))
            return;
        QByteArray out;
        while (!out.contains('\n') && server.waitForReadyRead(10000))
            out += server.readAllStandardOutput();
        const qsizetype at = out.indexOf("listening on ");
        if (at < 0)
            return;
        address =
            QStringLiteral("127.0.0.1:") + QString::fromLatin1(out.mid(at + 13).split(' ').first().trimmed());
        ready = signIn();
    }
    ~SignedInSession()
    {
        process.reset();
        server.kill();
        server.waitForFinished(5000);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

private:
    bool signIn()
    {
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        calvex::ProcessPartsOptions options;
        options.desktop.openUrl = [](const QUrl &url) {
            // The browser: load the page and follow the redirect to the loopback listener.
            auto *network = new QNetworkAccessManager;
            wait(network->get(QNetworkRequest(url)));
            network->deleteLater();
            return true;
        };
        process = std::make_unique<calvex::ProcessParts>(std::move(options));
        calvex::SessionService &session = process->session();
        bool done = false;
        QObject::connect(&session, &calvex::SessionService::signedIn, [&] { done = true; });
        QObject::connect(&session, &calvex::SessionService::callbackFailed, [&] { done = true; });
        if (!QCoro::waitFor(session.signIn(address)))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (!done && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Let the last vault saves finish before an app process reads the snapshot.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return process->auth().isAuthenticated();
    }
};

} // namespace bench
