#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

// Runs the calvex-cli program ($CALVEX_BIN_DIR/calvex-cli) as a child process whose home and XDG
// directories all lie under one test directory, so the user's real data is never touched and the
// test process can point its own core at the same files.
class CliRunner
{
public:
    explicit CliRunner(QString root);

    QString root() const { return m_root; }
    QProcessEnvironment environment() const;
    // Sets the same directories in this process's environment, for a core running in the test.
    void applyToThisProcess() const;

    struct Result
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
        bool finished = false;
    };
    // Runs to completion (bounded), feeding `input` to its standard input.
    Result run(const QStringList &arguments, const QByteArray &input = {}, int timeoutMs = 60'000) const;
    // Starts the program and returns at once; the caller owns the process.
    std::unique_ptr<QProcess> start(const QStringList &arguments) const;

    // Signs in through `login --no-browser`: reads the authorization address the program prints on
    // stderr and plays the browser, following the server's redirect to the program's loopback
    // listener. Empty text on success, otherwise what went wrong.
    QString login(const QUrl &server, const QStringList &extra = {}) const;

    static QString program();

private:
    QString m_root;
};

// GETs an address the way a browser would, following redirects; answers the final status.
int browse(const QUrl &address, int timeoutMs = 30'000);

// POSTs a JSON object (a devserver control endpoint, say); answers the status and the reply body.
QPair<int, QByteArray> postJson(const QUrl &address, const QJsonObject &body, int timeoutMs = 30'000);
