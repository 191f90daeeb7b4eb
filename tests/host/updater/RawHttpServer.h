#pragma once

// An HTTP server on 127.0.0.1 that answers each path with exactly the bytes it is given (status
// line, headers and body, or a part of them) and then closes the connection: what a broken or
// lying server sends, byte for byte.

#include <QByteArray>
#include <QHash>
#include <QObject>

class QTcpServer;

class RawHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit RawHttpServer(QObject *parent = nullptr);

    QString url(const QString &path) const;
    // A well-formed 200 answer.
    void serve(const QByteArray &path, const QByteArray &body);
    // Exactly these bytes.
    void serveRaw(const QByteArray &path, const QByteArray &bytes);
    QStringList requestedPaths;

private:
    QTcpServer *m_server;
    QHash<QByteArray, QByteArray> m_answers;
};
