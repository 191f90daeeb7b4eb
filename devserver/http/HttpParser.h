#pragma once

// Incremental HTTP/1.1 request parser: feed it bytes as they arrive, take complete requests out.
// It never trusts the peer: line, header and body sizes are bounded, and every malformed input ends
// in an error status (400, 413, 431, 501, 505) instead of a guess.

#include "http/HttpMessage.h"

namespace devserver {

class HttpParser
{
public:
    enum class State { NeedMore, Complete, Error };

    struct Limits
    {
        int maxHeaderBytes = 64 * 1024;
        int maxHeaders = 100;
        qint64 maxBodyBytes = 32 * 1024 * 1024;
    };

    HttpParser() = default;
    explicit HttpParser(Limits limits) : m_limits(limits) {}

    // Appends bytes and parses as far as possible.
    State feed(const QByteArray &bytes);
    State state() const { return m_state; }
    // After Complete: the request; the parser then starts on the next one (bytes already fed that
    // belong to it are kept; call feed({}) to parse them).
    HttpRequest take();
    // After Error: the status and a short reason for the reply.
    int errorStatus() const { return m_errorStatus; }
    QString errorText() const { return m_errorText; }
    bool hasBufferedBytes() const { return !m_buffer.isEmpty(); }
    // True while the body of a request that sent "Expect: 100-continue" is still to come.
    bool awaitsContinue() const
    {
        return m_state == State::NeedMore && m_phase != Phase::Head &&
               m_request.header("expect").toLower() == "100-continue";
    }
    // The Content-Length of the request being read (0 when none was given).
    qint64 declaredBodyLength() const { return m_contentLength; }

    // Splits a request target into path and query; false when it is not an origin-form target.
    static bool splitTarget(const QByteArray &target, QString *path, QByteArray *rawPath,
                            QByteArray *rawQuery);

private:
    enum class Phase { Head, Body, ChunkSize, ChunkData, ChunkTrailer };
    State fail(int status, const QString &text);
    State parseHead();
    State parseBody();
    State parseChunks();

    Limits m_limits;
    QByteArray m_buffer;
    State m_state = State::NeedMore;
    Phase m_phase = Phase::Head;
    HttpRequest m_request;
    qint64 m_contentLength = 0;
    qint64 m_chunkRemaining = 0;
    int m_errorStatus = 0;
    QString m_errorText;
};

} // namespace devserver
