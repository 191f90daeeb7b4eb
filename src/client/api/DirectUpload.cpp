/*
 * Sends one HTTP/1.1 POST over its own socket and parses the reply by hand. send() calls begin()
 * and waits; from then on signals drive the exchange: connected or encrypted leads to sendHead(),
 * bytesWritten to pump(), readyRead to take(). The reader is a state machine without a socket:
 * take() feeds it whatever bytes have arrived and acts on its outcome. Success, failure, time-out
 * and abort() all end in settle(), where the first call wins and m_settled turns later signals
 * into no-ops.
 */
#include "client/api/DirectUpload.h"

#include "client/api/ApiError.h"
#include "client/api/Origin.h"
#include "client/util/Clock.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslSocket>
#include <QTcpSocket>

#include <cctype>
#include <cstring>
#include <optional>

namespace calvex {

namespace {

// The body goes out in pieces this large, and no more than kBufferedBytes wait in the socket.
constexpr qint64 kPieceBytes = 256 * 1024;
constexpr qint64 kBufferedBytes = 1024 * 1024;
// A reply's status line and headers together, and one chunk-size line.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr qsizetype kMaxChunkLineBytes = 4 * 1024;

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

// A CR or LF would end the header line early and send the rest as a line of its own.
bool isHeaderSafe(const QByteArray &text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

} // namespace

// Reads one HTTP/1.1 reply from the bytes of a connection, strictly: anything that is not a
// well-formed reply is an error rather than a guess. Interim (1xx) replies are skipped. The body is
// kept up to a bound: a 2xx body over `maxReplyBytes` is an error of its own; of any other status
// the first ApiError::maxBodyChars bytes are the body and the rest is not waited for.
class HttpReplyReader
{
public:
    // Each value but Reading is final: once it is set, feed(), close() and malformed() no longer
    // change it.
    enum class Outcome { Reading, Complete, Malformed, TooLarge };

    explicit HttpReplyReader(qint64 maxReplyBytes) : m_maxReplyBytes(maxReplyBytes) {}

    Outcome outcome() const { return m_outcome; }
    QString problem() const { return m_problem; }
    int status() const { return m_status; }
    // The name must be given in lower case, as readHead() stores it. Of repeated headers the first
    // counts; an absent one gives an empty array.
    QByteArray header(const QByteArray &lowerName) const
    {
        for (const auto &[name, value] : m_headers)
            if (name == lowerName)
                return value;
        return {};
    }
    // Moves the body out, so it can be taken once.
    QByteArray takeBody() { return std::move(m_body); }

    // Bytes may come in pieces of any size, split anywhere, even inside a CRLF. An empty array is
    // harmless, which closed() relies on.
    void feed(const QByteArray &bytes)
    {
        if (m_outcome != Outcome::Reading)
            return;
        m_in += bytes;
        // One step may finish a stage without using up the input, so stepping goes on until a
        // stage lacks bytes or the outcome is decided.
        while (m_outcome == Outcome::Reading && step()) {
        }
    }

    // The connection has closed: a body read until the close ends here, anything else is cut off.
    void close()
    {
        if (m_outcome != Outcome::Reading)
            return;
        // Without an announced length the close is the only end of the body. With "Content-Length:
        // 10" and 7 bytes received the stage is still Length, so the reply is cut off.
        if (m_stage == Stage::UntilClose)
            m_outcome = Outcome::Complete;
        else
            malformed(m_stage == Stage::Head && m_in.isEmpty() && !m_sawInterim
                          ? QStringLiteral("the connection closed without a reply")
                          : QStringLiteral("the connection closed before the reply was complete"));
    }

private:
    // Head repeats after each interim reply, then leads to Length, ChunkSize or UntilClose. Chunks
    // cycle through ChunkSize, ChunkData and ChunkEnd until a size of 0 leads to Trailers.
    enum class Stage { Head, Length, ChunkSize, ChunkData, ChunkEnd, Trailers, UntilClose };

    // Takes what it can from m_in; false when it needs more bytes.
    bool step()
    {
        switch (m_stage) {
        case Stage::Head:
            return readHead();
        case Stage::Length:
            if (!takeCounted())
                return false;
            // keep() may have decided the outcome already, and that must not be overwritten.
            if (m_left == 0 && m_outcome == Outcome::Reading)
                m_outcome = Outcome::Complete;
            return true;
        case Stage::ChunkSize: {
            const std::optional<QByteArray> line = takeLine(kMaxChunkLineBytes);
            if (!line)
                return false;
            // A chunk extension after ';' is dropped: "1A;x=y" gives the digits "1A", a chunk of
            // 26 bytes.
            const qsizetype extension = line->indexOf(';');
            const QByteArray digits = (extension < 0 ? *line : line->left(extension)).trimmed();
            // 15 hex digits are at most 60 bits, so the value fits a qint64. Checking each
            // character also refuses a sign or "0x" prefix, which a number conversion could
            // accept.
            bool ok = !digits.isEmpty() && digits.size() <= 15;
            for (char c : digits)
                ok = ok && std::isxdigit(static_cast<unsigned char>(c));
            if (!ok)
                return malformed(QStringLiteral("a chunk size that is not a number"));
            m_left = digits.toLongLong(nullptr, 16);
            m_stage = m_left == 0 ? Stage::Trailers : Stage::ChunkData;
            return true;
        }
        case Stage::ChunkData:
            if (!takeCounted())
                return false;
            if (m_left == 0)
                m_stage = Stage::ChunkEnd;
            return true;
        case Stage::ChunkEnd:
            // The CRLF may be split between two reads, so nothing is judged until both bytes are
            // there.
            if (m_in.size() < 2)
                return false;
            if (!m_in.startsWith("\r\n"))
                return malformed(QStringLiteral("a chunk not ended by CRLF"));
            m_in.remove(0, 2);
            m_stage = Stage::ChunkSize;
            return true;
        case Stage::Trailers: {
            const std::optional<QByteArray> line = takeLine(kMaxHeadBytes);
            if (!line)
                return false;
            // takeLine() bounds a single line; this sum bounds all of them together, so many short
            // trailers cannot go on without end.
            m_trailerBytes += line->size();
            if (m_trailerBytes > kMaxHeadBytes)
                return malformed(QStringLiteral("trailers over %1 KiB").arg(kMaxHeadBytes / 1024));
            // The empty line ends the trailers, and with them the reply. Their contents are not
            // kept.
            if (line->isEmpty())
                m_outcome = Outcome::Complete;
            return true;
        }
        case Stage::UntilClose:
            if (m_in.isEmpty())
                return false;
            keep(m_in);
            m_in.clear();
            return true;
        }
        return false;
    }

    // Up to m_left bytes of the body; false when none are there yet.
    bool takeCounted()
    {
        // m_left is above 0 in both stages that call this, since a zero length or chunk size is
        // handled earlier. So n is 0 just when m_in is empty.
        const qint64 n = qMin<qint64>(m_left, m_in.size());
        if (n == 0)
            return false;
        keep(m_in.first(n));
        m_in.remove(0, n);
        m_left -= n;
        return true;
    }

    bool readHead()
    {
        // Until the blank line arrives nothing is consumed, and the next call searches again from
        // the start of m_in.
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_in.size() > kMaxHeadBytes)
                return malformed(QStringLiteral("a reply head over %1 KiB").arg(kMaxHeadBytes / 1024));
            return false;
        }
        // Needed besides the check above: one large read can bring an oversized head together with
        // its end. The 4 counts the closing blank line.
        if (end + 4 > kMaxHeadBytes)
            return malformed(QStringLiteral("a reply head over %1 KiB").arg(kMaxHeadBytes / 1024));
        const QByteArray head = m_in.first(end);
        m_in.remove(0, end + 4);
        QList<QByteArray> lines;
        for (qsizetype from = 0;;) {
            const qsizetype at = head.indexOf("\r\n", from);
            lines.append(head.mid(from, at < 0 ? -1 : at - from));
            if (at < 0)
                break;
            from = at + 2;
        }
        // Lines were split at CRLF, so a CR or LF that is left stands alone, and other parsers
        // might see a line break there.
        for (const QByteArray &line : lines)
            if (line.contains('\r') || line.contains('\n'))
                return malformed(QStringLiteral("a bare CR or LF in the reply head"));
        // "HTTP/1.x NNN[ reason]"
        const QByteArray &statusLine = lines.front();
        // "HTTP/1.1 200" is exactly 12 characters, with the status at positions 9 to 11. Anything
        // longer needs a space at position 12, so "HTTP/1.1 2000" is refused.
        const bool shaped = (statusLine.startsWith("HTTP/1.1 ") || statusLine.startsWith("HTTP/1.0 ")) &&
                            statusLine.size() >= 12 && (statusLine.size() == 12 || statusLine[12] == ' ');
        bool numeric = shaped;
        const int status = shaped ? statusLine.mid(9, 3).toInt(&numeric) : 0;
        // numeric is false for a misshapen line, and being tested first it keeps statusLine[9]
        // from being read on a line that is too short.
        if (!numeric || status < 100 || status > 599 ||
            !std::isdigit(static_cast<unsigned char>(statusLine[9])))
            return malformed(QStringLiteral("a status line that is not HTTP/1.x (%1)")
                                 .arg(QString::fromLatin1(statusLine.left(40))));
        // Headers of an interim reply must not count towards the reply that follows it.
        m_headers.clear();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray &line = lines[i];
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
            bool token = !name.isEmpty();
            // Spaces are not allowed in a name, so both "Name : value" and a continuation line
            // that starts with a blank are refused.
            for (char c : name)
                token = token && c > ' ' && c < 127 && !std::strchr("()<>@,;:\\\"/[]?={}", c);
            if (!token)
                return malformed(QStringLiteral("a header line that is not \"name: value\""));
            m_headers.append({name.toLower(), line.mid(colon + 1).trimmed()});
        }
        if (status < 200) {
            // 100 Continue and the like come before the reply itself; 101 would switch protocols,
            // which was not asked for.
            if (status == 101)
                return malformed(QStringLiteral("a protocol switch that was not asked for"));
            // Lets close() tell a server that sent an interim reply and then closed from one that
            // sent nothing at all.
            m_sawInterim = true;
            // The stage is still Head, so the next step reads another head from what is left in
            // m_in.
            return true;
        }
        m_status = status;
        return frameBody();
    }

    bool frameBody()
    {
        // keep() measures against this limit, so it has to be set before the first body byte is
        // taken.
        m_limit = isSuccessStatus(m_status) ? m_maxReplyBytes : qint64(ApiError::maxBodyChars);
        // These statuses have no body, whatever their headers say; waiting for one would last
        // until the close or the time-out.
        if (m_status == 204 || m_status == 304) {
            m_outcome = Outcome::Complete;
            return true;
        }
        // Repeated headers are joined: "gzip" and "chunked" become "gzip,chunked", which is then
        // refused as not plain chunked.
        QByteArray transfer;
        QList<QByteArray> lengths;
        for (const auto &[name, value] : m_headers) {
            if (name == "transfer-encoding")
                transfer += (transfer.isEmpty() ? "" : ",") + value;
            else if (name == "content-length")
                lengths.append(value);
            else if (name == "content-encoding" && value.compare("identity", Qt::CaseInsensitive) != 0)
                return malformed(QStringLiteral("a content encoding that was not asked for (%1)")
                                     .arg(QString::fromLatin1(value.left(40))));
        }
        // Chunked framing is looked at first, so a Content-Length sent along with it is ignored.
        if (!transfer.isEmpty()) {
            if (transfer.trimmed().compare("chunked", Qt::CaseInsensitive) != 0)
                return malformed(QStringLiteral("a transfer encoding other than chunked (%1)")
                                     .arg(QString::fromLatin1(transfer.left(40))));
            m_stage = Stage::ChunkSize;
            return true;
        }
        if (!lengths.isEmpty()) {
            qint64 length = -1;
            for (const QByteArray &value : lengths) {
                // 18 decimal digits fit a qint64. Repeated headers must agree: 5 and 5 pass, 5 and
                // 6 are an error.
                bool ok = !value.isEmpty() && value.size() <= 18;
                for (char c : value)
                    ok = ok && std::isdigit(static_cast<unsigned char>(c));
                const qint64 n = ok ? value.toLongLong() : -1;
                if (!ok || (length >= 0 && n != length))
                    return malformed(QStringLiteral("an invalid Content-Length"));
                length = n;
            }
            // Refused on the announcement alone, before any of the body is taken. A long error
            // body is let through here, and keep() cuts it.
            if (isSuccessStatus(m_status) && length > m_limit) {
                m_outcome = Outcome::TooLarge;
                return false;
            }
            m_left = length;
            m_stage = Stage::Length;
            if (length == 0)
                m_outcome = Outcome::Complete;
            return true;
        }
        // Neither length nor chunks were announced, so the body runs until close() is called.
        m_stage = Stage::UntilClose;
        return true;
    }

    // Takes one line without its CRLF. No value means either that more bytes are needed or that
    // the line is too long; the second case has already set Malformed, so callers just return
    // false.
    std::optional<QByteArray> takeLine(qsizetype max)
    {
        const qsizetype end = m_in.indexOf("\r\n");
        if (end < 0) {
            if (m_in.size() > max)
                malformed(QStringLiteral("a line over %1 bytes").arg(max));
            return std::nullopt;
        }
        if (end > max) {
            malformed(QStringLiteral("a line over %1 bytes").arg(max));
            return std::nullopt;
        }
        QByteArray line = m_in.first(end);
        m_in.remove(0, end + 2);
        return line;
    }

    // Keeps m_body within m_limit. For an error status with 16000 bytes held and 1000 more coming,
    // 384 are added to reach 16384 and the reply counts as complete.
    void keep(QByteArrayView bytes)
    {
        if (m_body.size() + bytes.size() <= m_limit) {
            m_body += bytes;
            return;
        }
        // Reached by chunked bodies and those that end at the close, whose size is not known in
        // advance.
        if (isSuccessStatus(m_status)) {
            m_body.clear();
            m_outcome = Outcome::TooLarge;
            return;
        }
        // Only a prefix of an error body is ever shown; the rest is not worth receiving.
        m_body += bytes.first(m_limit - m_body.size());
        m_outcome = Outcome::Complete;
    }

    // Returns false so that a parsing step can report and stop in one statement. The first problem
    // is the one that stays.
    bool malformed(const QString &what)
    {
        if (m_outcome == Outcome::Reading) {
            m_outcome = Outcome::Malformed;
            m_problem = what;
        }
        return false;
    }

    qint64 m_maxReplyBytes;
    // The bound on m_body, known once the status has been read.
    qint64 m_limit = 0;
    Outcome m_outcome = Outcome::Reading;
    Stage m_stage = Stage::Head;
    QString m_problem;
    // Bytes received but not yet parsed.
    QByteArray m_in;
    int m_status = 0;
    bool m_sawInterim = false;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    // Bytes still due of the Content-Length body or of the current chunk.
    qint64 m_left = 0;
    qint64 m_trailerBytes = 0;
    QByteArray m_body;
};

bool directUploadApplies(const QNetworkAccessManager &network, const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (url.host().isEmpty() || !(scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        return false;
    // Without TLS support the handshake could not even start, so the caller has to use another
    // way.
    if (scheme == QLatin1String("https") && !QSslSocket::supportsSsl())
        return false;
    // The choice QNetworkAccessManager makes for the same address.
    const QNetworkProxyQuery query(url);
    QList<QNetworkProxy> proxies;
    if (QNetworkProxyFactory *factory = network.proxyFactory())
        proxies = factory->queryProxy(query);
    else if (network.proxy().type() != QNetworkProxy::DefaultProxy)
        proxies = {network.proxy()};
    else
        proxies = QNetworkProxyFactory::proxyForQuery(query);
    // Just the first choice counts, as begin() connects directly and has no fallback to the later
    // entries.
    return proxies.isEmpty() || proxies.front().type() == QNetworkProxy::NoProxy;
}

// The reader's limit comes from m_request because the parameter has been moved from by then. This
// needs m_request to be declared before m_reader.
DirectUpload::DirectUpload(Request request, QObject *parent)
    : QObject(parent), m_request(std::move(request)),
      m_reader(std::make_unique<HttpReplyReader>(m_request.maxReplyBytes))
{}

DirectUpload::~DirectUpload()
{
    if (m_socket) {
        // Signals are cut first: abort() can emit disconnected, which would call closed() on an
        // object being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QCoro::Task<HttpReply> DirectUpload::send()
{
    begin();
    // begin() may have settled already, for instance when there is no body. The wait is then ready
    // at once and the coroutine does not suspend.
    Settled settled{this};
    co_await settled;
    if (m_error)
        std::rethrow_exception(m_error);
    co_return std::move(m_reply);
}

// Has no effect once the exchange has settled.
void DirectUpload::abort(const QString &why)
{
    settle(std::make_exception_ptr(TransportError(why)));
}

QString DirectUpload::where() const
{
    // The result goes into error texts, so the user information and query are left out.
    return m_request.url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

// Over TLS, bytes wait in two places: as plain text and, once encrypted, as output for the
// network. Both count as not yet sent. Needs m_socket to be set.
qint64 DirectUpload::buffered() const
{
    qint64 n = m_socket->bytesToWrite();
    if (auto *tls = qobject_cast<QSslSocket *>(m_socket))
        n += tls->encryptedBytesToWrite();
    return n;
}

void DirectUpload::begin()
{
    const QUrl &url = m_request.url;
    for (const auto &[name, value] : m_request.headers)
        if (!isHeaderSafe(name) || !isHeaderSafe(value) || name.contains(':'))
            return abort(QStringLiteral("request failed: %1: the header %2 cannot be sent as it is")
                             .arg(where(), QString::fromLatin1(name.left(40))));
    if (!m_request.body || !m_request.body->isReadable())
        return abort(QStringLiteral("request failed: %1: no body to send").arg(where()));
    // Read once: Content-Length, the end of the pump and the progress total all use this same
    // number.
    m_total = m_request.body->size();

    m_timer = (m_request.clock ? m_request.clock : Clock::system())->createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this,
            [this] { settle(std::make_exception_ptr(timeoutAfter(m_request.timeoutMs, where()))); });
    // Started once and not renewed by progress, so the time covers connecting, sending and the
    // whole reply. A slow upload needs a time-out that allows for its size.
    m_timer->start(m_request.timeoutMs);

    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    if (tls) {
        // The default configuration, never weakened: the system's authorities, the peer verified
        // against the host name. An error in sslErrors() is not ignored, so the handshake fails.
        auto *socket = new QSslSocket(this);
        connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            QStringList texts;
            for (const QSslError &e : errors)
                texts.append(e.errorString());
            m_tlsErrors = texts.join(QStringLiteral("; "));
        });
        // Waits for encrypted, not connected, so that no request header leaves before the
        // handshake has succeeded.
        connect(socket, &QSslSocket::encrypted, this, &DirectUpload::sendHead);
        m_socket = socket;
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QAbstractSocket::connected, this, &DirectUpload::sendHead);
    }
    // Overrides any application-wide proxy, which a socket would use by default.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QIODevice::bytesWritten, this, &DirectUpload::pump);
    connect(m_socket, &QIODevice::readyRead, this, &DirectUpload::take);
    connect(m_socket, &QAbstractSocket::disconnected, this, &DirectUpload::closed);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &DirectUpload::failed);
    if (tls)
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(url.host(), port);
    else
        m_socket->connectToHost(url.host(), port);
}

void DirectUpload::sendHead()
{
    // The head must go out once, ahead of any body byte.
    if (m_settled || m_headSent)
        return;
    const QUrl &url = m_request.url;
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 address needs brackets, or its colons would run into the port: "::1" with port 8080
    // becomes "[::1]:8080".
    if (host.contains(':'))
        host = '[' + host + ']';
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // The port is named when it is not the scheme's default, so https on 443 sends the bare host.
    if (url.port() != -1 && url.port() != (tls ? 443 : 80))
        host += ':' + QByteArray::number(url.port());
    QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &[name, value] : m_request.headers)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(m_total) + "\r\nConnection: close\r\n\r\n";
    // pump() does nothing until this is set.
    m_headSent = true;
    m_socket->write(head);
    pump();
}

void DirectUpload::pump()
{
    if (m_settled || !m_headSent)
        return;
    // Reports what has left the queue: with 1048576 bytes written and 262144 waiting, 786432. The
    // waiting bytes can include the head or TLS overhead, so early on the difference may fall
    // below 0 and is clamped.
    if (m_request.onProgress)
        m_request.onProgress(qMax<qint64>(0, m_sent - buffered()), m_total);
    // A piece is added whenever less than 1 MiB waits, so the queue can reach nearly 1.25 MiB.
    // Each bytesWritten signal comes back here to refill it.
    while (m_sent < m_total && buffered() < kBufferedBytes) {
        // A new array for each piece: the socket keeps it as it is instead of copying it.
        const qint64 n = qMin(kPieceBytes, m_total - m_sent);
        QByteArray piece(n, Qt::Uninitialized);
        // A short read ends the exchange too, as the Content-Length already sent can no longer be
        // met.
        if (m_request.body->read(piece.data(), n) != n)
            return abort(QStringLiteral("request failed: %1: the body could not be read: %2")
                             .arg(where(), m_request.body->errorString()));
        if (m_socket->write(piece) != n)
            return abort(QStringLiteral("request failed: %1: %2").arg(where(), m_socket->errorString()));
        m_sent += n;
    }
}

void DirectUpload::take()
{
    if (m_settled)
        return;
    // Also called from closed() and failed(), to pick up bytes that arrived just before the
    // connection ended.
    m_reader->feed(m_socket->readAll());
    switch (m_reader->outcome()) {
    case HttpReplyReader::Outcome::Reading:
        return;
    case HttpReplyReader::Outcome::Complete:
        return replyComplete();
    case HttpReplyReader::Outcome::Malformed:
        return abort(QStringLiteral("request failed: %1: the server's reply is malformed: %2")
                         .arg(where(), m_reader->problem()));
    case HttpReplyReader::Outcome::TooLarge:
        return settle(std::make_exception_ptr(replyTooLarge(where(), m_request.maxReplyBytes)));
    }
}

void DirectUpload::closed()
{
    if (m_settled)
        return;
    // Unread bytes are parsed first, as they may complete the reply. If not, close() decides the
    // outcome, and the second take() acts on it although there is nothing more to feed.
    take();
    if (m_settled)
        return;
    m_reader->close();
    take();
}

void DirectUpload::failed(QAbstractSocket::SocketError error)
{
    if (m_settled)
        return;
    // A server may answer (413, say) and close before the body is all sent; its reply counts.
    take();
    if (m_settled)
        return;
    // The peer closing is a normal end for a reply without a length, so the reader decides whether
    // it was complete.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return closed();
    // The collected certificate errors are more exact than the socket's own text, so they are
    // preferred when there are any.
    if (error == QAbstractSocket::SslHandshakeFailedError || !m_tlsErrors.isEmpty())
        return abort(QStringLiteral("request failed: %1: TLS error: %2")
                         .arg(where(), m_tlsErrors.isEmpty() ? m_socket->errorString() : m_tlsErrors));
    abort(QStringLiteral("request failed: %1: %2").arg(where(), m_socket->errorString()));
}

void DirectUpload::replyComplete()
{
    const int status = m_reader->status();
    // A success cannot speak for a body that was not all handed to the socket. An early error
    // status such as 413 passes and is returned as the reply.
    if (isSuccessStatus(status) && m_sent < m_total)
        return abort(QStringLiteral("request failed: %1: the server answered %2 before the whole request was "
                                    "sent")
                         .arg(where())
                         .arg(status));
    if (status >= 300 && status <= 399) {
        const QByteArray location = m_reader->header("location");
        // Resolved against the request's address, so a relative Location such as "/x" keeps the
        // origin. Such a redirect, or one without a Location, is returned as an ordinary 3xx
        // reply.
        const QUrl next = m_request.url.resolved(QUrl::fromEncoded(location));
        if (!location.isEmpty() && !sameOrigin(m_request.url, next))
            return settle(std::make_exception_ptr(redirectRefused(where(), originOf(next))));
    }
    m_reply = HttpReply{status, m_reader->takeBody()};
    settle(nullptr);
}

// Ends the exchange; a null error means that m_reply holds the result.
void DirectUpload::settle(std::exception_ptr error)
{
    if (m_settled)
        return;
    // Set before the socket is touched, so that anything triggered from here on finds the exchange
    // over.
    m_settled = true;
    m_error = std::move(error);
    // Timer and socket do not exist yet when begin() refused the request.
    if (m_timer)
        m_timer->stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    // Resumed from the event loop, not from inside a socket's signal: the awaiting coroutine may
    // destroy this object straight away.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The waiter is empty if send() did not have to suspend. It is cleared before
            // resuming, and no member is used afterwards, because the object may be gone by then.
            if (std::coroutine_handle<> h = std::exchange(m_waiter, {}))
                h.resume();
        },
        Qt::QueuedConnection);
}

} // namespace calvex
