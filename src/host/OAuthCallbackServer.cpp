#include "host/OAuthCallbackServer.h"

#include "host/HostOperations.h"

#include <QLoggingCategory>
#include <QStringDecoder>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace calvex {

namespace {

// The page the browser shows once the redirect has reached us. Self-contained: no script and
// nothing loaded from elsewhere.
constexpr char kSuccessPage[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"fr\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>calvex</title>\n"
    "<style>\n"
    "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
    "font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,sans-serif;"
    "background:linear-gradient(135deg,#667eea 0%,#764ba2 100%);}\n"
    ".card{background:#fff;border-radius:16px;box-shadow:0 10px 40px rgba(0,0,0,0.2);"
    "padding:48px 40px;max-width:400px;text-align:center;}\n"
    ".icon{width:64px;height:64px;margin:0 auto 24px;}\n"
    "h1{margin:0 0 12px;font-size:24px;color:#1f2937;}\n"
    "p{margin:0 0 8px;font-size:16px;color:#4b5563;line-height:1.5;}\n"
    "p.small{margin-top:16px;font-size:13px;color:#9ca3af;}\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<div class=\"card\">\n"
    "<svg class=\"icon\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"#22c55e\" stroke-width=\"2\" "
    "stroke-linecap=\"round\" stroke-linejoin=\"round\" aria-hidden=\"true\">"
    "<circle cx=\"12\" cy=\"12\" r=\"10\"/><path d=\"M8 12.5l2.5 2.5L16 9.5\"/></svg>\n"
    "<h1>Connexion réussie</h1>\n"
    "<p>Vous êtes connecté. Retournez à l'application calvex.</p>\n"
    "<p class=\"small\">Vous pouvez fermer cette fenêtre en toute sécurité.</p>\n"
    "</div>\n"
    "</body>\n"
    "</html>\n";

// The callback slot, shared by the command handler and every listener thread.
std::mutex g_slotMutex;
std::optional<QString> g_slot;
std::atomic<int> g_readTimeoutMs{5000};

void storeCaptured(const QString &address)
{
    std::lock_guard lock(g_slotMutex);
    g_slot = address;
}

QString errnoText(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Reads one connection's request with two bounds: no line is kept beyond kMaxLine bytes, and the
// whole request (line and headers) must arrive before the deadline. A local process that connects
// and says nothing, or streams bytes without end, can then neither hold the listener nor grow
// our memory.
class RequestReader
{
public:
    static constexpr std::size_t kMaxLine = 8192;

    enum class Status { Line, TooLong, Closed, TimedOut };

    RequestReader(int fd, std::chrono::steady_clock::time_point deadline) : m_fd(fd), m_deadline(deadline) {}

    // The next line without its line feed. TooLong: the line passed the bound; its remaining
    // bytes are skipped up to the next line feed by the following call.
    Status readLine(QByteArray *line)
    {
        line->clear();
        for (;;) {
            const qsizetype lf = m_buffer.indexOf('\n');
            if (lf >= 0) {
                const bool wasSkipping = m_skipping;
                m_skipping = false;
                *line = m_buffer.left(lf);
                m_buffer.remove(0, lf + 1);
                if (wasSkipping)
                    continue;
                return Status::Line;
            }
            if (m_skipping) {
                m_buffer.clear();
            } else if (std::size_t(m_buffer.size()) > kMaxLine) {
                m_buffer.clear();
                m_skipping = true;
                return Status::TooLong;
            }
            const Status status = fill();
            if (status != Status::Line) {
                // What arrived before the end still counts as the last, unterminated line.
                if (status == Status::Closed && !m_skipping && !m_buffer.isEmpty()) {
                    *line = m_buffer;
                    m_buffer.clear();
                    return Status::Line;
                }
                return status;
            }
        }
    }

private:
    Status fill()
    {
        char chunk[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  m_deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return Status::TimedOut;
            pollfd p{m_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, int(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return Status::Closed;
            if (ready == 0)
                return Status::TimedOut;
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return Status::Closed;
            m_buffer.append(chunk, n);
            return Status::Line;
        }
    }

    int m_fd;
    std::chrono::steady_clock::time_point m_deadline;
    QByteArray m_buffer;
    bool m_skipping = false;
};

// The request target of a request line, or nothing when the line has fewer than two pieces or
// is not valid UTF-8.
std::optional<QString> requestTarget(const QByteArray &raw)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString line = decoder.decode(raw);
    if (decoder.hasError())
        return std::nullopt;
    QStringList pieces;
    QString piece;
    for (const QChar c : line) {
        if (c.isSpace()) {
            if (!piece.isEmpty())
                pieces.append(std::exchange(piece, {}));
            if (pieces.size() == 2)
                break;
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty() && pieces.size() < 2)
        pieces.append(piece);
    if (pieces.size() < 2)
        return std::nullopt;
    return pieces.at(1);
}

void writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    std::size_t left = std::size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::send(fd, data, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        left -= std::size_t(n);
    }
}

QByteArray successResponse()
{
    const QByteArray page(kSuccessPage);
    return QByteArrayLiteral("HTTP/1.1 200 OK\r\n"
                             "Content-Type: text/html; charset=utf-8\r\n"
                             "Content-Length: ") +
           QByteArray::number(page.size()) + QByteArrayLiteral("\r\nConnection: close\r\n\r\n") + page;
}

void serveOne(int listener, quint16 port)
{
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // One connection per listener: closing it now makes any later request to this port (the
    // site icon, a reload) refused at once rather than queued behind this one.
    ::close(listener);
    if (connection < 0)
        return;

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(g_readTimeoutMs.load());
    RequestReader reader(connection, deadline);
    QByteArray line;
    const RequestReader::Status first = reader.readLine(&line);
    if (first == RequestReader::Status::TimedOut) {
        ::close(connection);
        return;
    }
    if (first == RequestReader::Status::Line) {
        if (const auto target = requestTarget(line))
            storeCaptured(QStringLiteral("http://127.0.0.1:%1").arg(port) + *target);
    }
    if (first != RequestReader::Status::Closed) {
        for (;;) {
            const RequestReader::Status status = reader.readLine(&line);
            if (status == RequestReader::Status::Closed || status == RequestReader::Status::TimedOut)
                break;
            if (status == RequestReader::Status::Line && line.trimmed().isEmpty())
                break;
        }
    }
    writeAll(connection, successResponse());
    ::shutdown(connection, SHUT_WR);
    ::close(connection);
}

} // namespace

OAuthCallbackServer &OAuthCallbackServer::instance()
{
    static OAuthCallbackServer server;
    return server;
}

quint16 OAuthCallbackServer::start()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        throw HostError(errnoText("socket"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0 ||
        ::listen(listener, 1) < 0) {
        const HostError error(errnoText("bind"));
        ::close(listener);
        throw error;
    }
    socklen_t length = sizeof address;
    if (::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) < 0) {
        const HostError error(errnoText("getsockname"));
        ::close(listener);
        throw error;
    }
    const quint16 port = ntohs(address.sin_port);
    {
        std::lock_guard lock(g_slotMutex);
        g_slot.reset();
    }
    try {
        std::thread(serveOne, listener, port).detach();
    } catch (const std::system_error &error) {
        qFatal("could not start the sign-in listener thread: %s", error.what());
    }
    return port;
}

QString OAuthCallbackServer::poll()
{
    std::lock_guard lock(g_slotMutex);
    QString taken = g_slot.value_or(QString());
    g_slot.reset();
    return taken;
}

void OAuthCallbackServer::setReadTimeoutMs(int ms)
{
    g_readTimeoutMs = ms;
}

} // namespace calvex
