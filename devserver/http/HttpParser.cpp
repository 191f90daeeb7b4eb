/*
 * Parses HTTP/1.x requests piece by piece as bytes arrive. feed() appends to one buffer and
 * resumes in the current phase: head first, then either a body of known length or chunks. Each
 * step removes only complete units from the buffer and otherwise asks for more. Once a request is
 * complete, take() must be called before the next can be parsed; bytes that already followed it
 * stay buffered.
 */
#include "http/HttpParser.h"

#include <QUrl>

namespace devserver {

namespace {

// The characters that RFC 9110 allows in a token, used for methods and field names.
bool isTokenChar(char c)
{
    static const QByteArray extra("!#$%&'*+-.^_`|~");
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || extra.contains(c);
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

bool hasControlBytes(const QByteArray &text)
{
    for (char c : text) {
        // char may be signed, and a UTF-8 byte such as 0xC3 would then be negative and pass for a
        // control byte. Bytes from 0x80 up are accepted, and so is the tab.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f)
            return true;
    }
    return false;
}

bool parseDecimal(const QByteArray &text, qint64 *value)
{
    // Eighteen digits stay below the qint64 limit of about 9.2e18, so the loop cannot overflow.
    // Signs and blanks are refused, and on failure the output is left untouched.
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

} // namespace

bool HttpParser::splitTarget(const QByteArray &target, QString *path, QByteArray *rawPath,
                             QByteArray *rawQuery)
{
    // Only targets that start with "/" are accepted, so absolute URLs and "*" fail here.
    if (!target.startsWith('/') || target.contains('#'))
        return false;
    // The query is cut off before decoding, so "%3F" in a path does not start one: "/a%3Fb?x=1"
    // gives the path "/a?b" and the query "x=1". The raw path keeps the difference.
    const qsizetype q = target.indexOf('?');
    *rawPath = q < 0 ? target : target.left(q);
    *rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
    for (char c : *rawPath) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f)
            return false;
    }
    *path = QUrl::fromPercentEncoding(*rawPath);
    return true;
}

// Records the reason but does not set m_state itself; the parse functions return the result and
// feed() stores it.
HttpParser::State HttpParser::fail(int status, const QString &text)
{
    m_errorStatus = status;
    m_errorText = text;
    return State::Error;
}

HttpParser::State HttpParser::feed(const QByteArray &bytes)
{
    m_buffer += bytes;
    // After Complete or Error new bytes are only buffered, so a finished request cannot change
    // before take() collects it.
    if (m_state != State::NeedMore)
        return m_state;
    switch (m_phase) {
    case Phase::Head:
        m_state = parseHead();
        break;
    case Phase::Body:
        m_state = parseBody();
        break;
    // Covers the three chunk phases; parseChunks() tells them apart itself.
    default:
        m_state = parseChunks();
        break;
    }
    return m_state;
}

HttpParser::State HttpParser::parseHead()
{
    // Tolerate empty lines before a request line (RFC 9112 section 2.2).
    while (m_buffer.startsWith("\r\n"))
        m_buffer.remove(0, 2);
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        // Checked before the end of the head is seen, so a client that never sends the empty line
        // cannot grow the buffer without limit. The second check below catches a large head that
        // arrives complete in one go.
        if (m_buffer.size() > m_limits.maxHeaderBytes)
            return fail(431, QStringLiteral("request header too large"));
        return State::NeedMore;
    }
    if (end > m_limits.maxHeaderBytes)
        return fail(431, QStringLiteral("request header too large"));
    const QByteArray head = m_buffer.left(end);
    m_buffer.remove(0, end + 4);
    // Splitting at "\n" leaves "\r" at the end of each line but the last, whose line end belonged
    // to the cut-off terminator. A missing "\r" on an earlier line therefore means a bare line
    // feed.
    const QList<QByteArray> lines = head.split('\n');
    m_request = HttpRequest{};

    QByteArray requestLine = lines.first();
    if (!requestLine.endsWith('\r') && lines.size() > 1)
        return fail(400, QStringLiteral("bare line feed"));
    requestLine.chop(requestLine.endsWith('\r') ? 1 : 0);
    const QList<QByteArray> parts = requestLine.split(' ');
    // Exactly three parts are required; a doubled blank yields an empty extra part and is refused.
    if (parts.size() != 3 || !isToken(parts[0]))
        return fail(400, QStringLiteral("malformed request line"));
    m_request.method = parts[0];
    m_request.target = parts[1];
    m_request.version = parts[2];
    if (m_request.version != "HTTP/1.1" && m_request.version != "HTTP/1.0") {
        if (m_request.version.startsWith("HTTP/"))
            return fail(505, QStringLiteral("HTTP version not supported"));
        return fail(400, QStringLiteral("malformed request line"));
    }
    if (!splitTarget(m_request.target, &m_request.path, &m_request.rawPath, &m_request.rawQuery))
        return fail(400, QStringLiteral("malformed request target"));
    // Query strings are form-encoded: "+" is a blank there, "%2B" a plus sign.
    m_request.query =
        QUrlQuery(QString::fromUtf8(m_request.rawQuery).replace(QLatin1Char('+'), QStringLiteral("%20")));

    if (lines.size() - 1 > m_limits.maxHeaders)
        return fail(431, QStringLiteral("too many header fields"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (!line.endsWith('\r') && i + 1 < lines.size())
            return fail(400, QStringLiteral("bare line feed"));
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // Refuses both a line without a colon (-1) and one with an empty name (0).
        if (colon <= 0)
            return fail(400, QStringLiteral("malformed header field"));
        const QByteArray name = line.left(colon).toLower();
        // The name is not trimmed first, so "Host : x" fails on its blank, and so does a folded
        // continuation line, which starts with one.
        if (!isToken(name))
            return fail(400, QStringLiteral("malformed header field name"));
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (hasControlBytes(value))
            return fail(400, QStringLiteral("control characters in header field"));
        m_request.headers.append({name, value});
    }

    const bool hasLength = m_request.hasHeader("content-length");
    const QByteArray encoding = m_request.header("transfer-encoding").toLower();
    if (!encoding.isEmpty()) {
        // Both framings at once is the classic smuggling vector: refuse it (RFC 9112 section 6.1).
        if (hasLength)
            return fail(400, QStringLiteral("both Content-Length and Transfer-Encoding"));
        // Only plain "chunked" is handled; a list such as "gzip, chunked" gets 501.
        if (encoding != "chunked")
            return fail(501, QStringLiteral("unsupported transfer coding"));
        // The phase must be set before the call, because parseChunks() may run out of bytes and
        // the next feed() resumes from it.
        m_phase = Phase::ChunkSize;
        return parseChunks();
    }
    m_contentLength = 0;
    if (hasLength) {
        QByteArray length;
        for (const auto &h : m_request.headers) {
            if (h.first != "content-length")
                continue;
            // Repeated fields are accepted when they agree: "5" and "5" pass, "5" and "6" do not.
            if (!length.isNull() && length != h.second)
                return fail(400, QStringLiteral("conflicting Content-Length"));
            length = h.second;
        }
        if (!parseDecimal(length, &m_contentLength)) {
            m_contentLength = 0;
            return fail(400, QStringLiteral("malformed Content-Length"));
        }
        // Refused on the announced length, before waiting for the body.
        if (m_contentLength > m_limits.maxBodyBytes)
            return fail(413, QStringLiteral("request body too large"));
    }
    if (m_contentLength == 0)
        return State::Complete;
    m_phase = Phase::Body;
    // Part or all of the body may have arrived with the head, so it is tried at once instead of at
    // the next feed().
    return parseBody();
}

HttpParser::State HttpParser::parseBody()
{
    // The body is taken in one piece once all of it is buffered; what follows it belongs to the
    // next request.
    if (m_buffer.size() < m_contentLength)
        return State::NeedMore;
    m_request.body = m_buffer.left(m_contentLength);
    m_buffer.remove(0, m_contentLength);
    return State::Complete;
}

HttpParser::State HttpParser::parseChunks()
{
    // Runs until bytes run out, the request ends or an error occurs. For "5\r\nhello\r\n0\r\n\r\n"
    // it reads size 5, takes five bytes and their line end, reads size 0 and finishes at the empty
    // line.
    for (;;) {
        if (m_phase == Phase::ChunkSize) {
            const qsizetype eol = m_buffer.indexOf("\r\n");
            if (eol < 0)
                return m_buffer.size() > 1024 ? fail(400, QStringLiteral("malformed chunk size"))
                                              : State::NeedMore;
            QByteArray sizeText = m_buffer.left(eol);
            m_buffer.remove(0, eol + 2);
            // Chunk extensions are ignored: "1a;name=x" counts as hexadecimal 1a, or 26 bytes.
            const qsizetype ext = sizeText.indexOf(';');
            if (ext >= 0)
                sizeText.truncate(ext);
            sizeText = sizeText.trimmed();
            // Fifteen hex digits stay below 2^60, so adding the size to the body length further
            // down cannot overflow.
            if (sizeText.isEmpty() || sizeText.size() > 15)
                return fail(400, QStringLiteral("malformed chunk size"));
            bool ok = false;
            const qint64 size = sizeText.toLongLong(&ok, 16);
            if (!ok || size < 0)
                return fail(400, QStringLiteral("malformed chunk size"));
            // Checked on the running total before the chunk's data is awaited, so many small
            // chunks cannot exceed the limit either.
            if (m_request.body.size() + size > m_limits.maxBodyBytes)
                return fail(413, QStringLiteral("request body too large"));
            m_chunkRemaining = size;
            m_phase = size == 0 ? Phase::ChunkTrailer : Phase::ChunkData;
        } else if (m_phase == Phase::ChunkData) {
            // The two extra bytes are the line end after the data; waiting for them lets chunk and
            // line end be removed together.
            if (m_buffer.size() < m_chunkRemaining + 2)
                return State::NeedMore;
            if (m_buffer.mid(m_chunkRemaining, 2) != "\r\n")
                return fail(400, QStringLiteral("malformed chunk"));
            m_request.body += m_buffer.left(m_chunkRemaining);
            m_buffer.remove(0, m_chunkRemaining + 2);
            m_phase = Phase::ChunkSize;
        } else {
            // Trailer fields are read and dropped, up to the empty line.
            const qsizetype eol = m_buffer.indexOf("\r\n");
            if (eol < 0)
                return m_buffer.size() > m_limits.maxHeaderBytes
                           ? fail(431, QStringLiteral("trailer too large"))
                           : State::NeedMore;
            m_buffer.remove(0, eol + 2);
            // An empty line ends the trailer and with it the request; a non-empty one is dropped
            // and the loop goes on.
            if (eol == 0)
                return State::Complete;
        }
    }
}

HttpRequest HttpParser::take()
{
    HttpRequest out = std::move(m_request);
    // A moved-from request has no guaranteed content, so it is replaced by a fresh one. m_buffer
    // is deliberately left out of the reset: it may hold the start of the next request, which the
    // next feed() call parses, even one with no new bytes.
    m_request = HttpRequest{};
    m_state = State::NeedMore;
    m_phase = Phase::Head;
    m_contentLength = 0;
    m_chunkRemaining = 0;
    return out;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 422:
        return "Unprocessable Content";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Status";
    }
}

} // namespace devserver
