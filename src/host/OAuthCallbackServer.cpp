#include "host/OAuthCallbackServer.h"

#include "host/HostOperations.h"

#include <QLoggingCategory>
#include <QStringDecoder>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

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

// One accepted connection's request, read as it arrives: the request line and the header lines,
// none kept beyond kMaxLine bytes (a longer one is skipped and captures nothing), all of it due
// before the deadline. A local process that connects and says nothing, or streams bytes without
// end, can then neither hold the listener nor grow our memory.
class PendingRequest
{
public:
    static constexpr std::size_t kMaxLine = 8192;

    PendingRequest(int fd, std::chrono::steady_clock::time_point deadline) : fd(fd), deadline(deadline) {}

    // Takes in what the socket has; true once the request is complete (blank line or peer's end).
    bool receive()
    {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return false;
            if (n <= 0) {
                // What arrived before the end still counts as the last, unterminated line.
                if (!m_skipping && !m_buffer.isEmpty())
                    takeLine(std::exchange(m_buffer, {}));
                return true;
            }
            m_buffer.append(chunk, n);
            if (consumeLines())
                return true;
        }
    }

    const int fd;
    const std::chrono::steady_clock::time_point deadline;
    bool sawRequestLine = false;
    std::optional<QByteArray> requestLine; // nothing when it was over the bound

private:
    // True at the blank line that ends the headers.
    bool consumeLines()
    {
        for (;;) {
            const qsizetype lf = m_buffer.indexOf('\n');
            if (lf < 0) {
                if (std::size_t(m_buffer.size()) > kMaxLine) {
                    if (!m_skipping && !sawRequestLine) {
                        sawRequestLine = true;
                        requestLine.reset();
                    }
                    m_skipping = true;
                    m_buffer.clear();
                }
                return false;
            }
            QByteArray line = m_buffer.left(lf);
            m_buffer.remove(0, lf + 1);
            if (std::exchange(m_skipping, false))
                continue;
            if (takeLine(line))
                return true;
        }
    }

    bool takeLine(const QByteArray &line)
    {
        if (!sawRequestLine) {
            sawRequestLine = true;
            requestLine = line;
            return false;
        }
        return line.trimmed().isEmpty();
    }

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

QByteArray notFoundResponse()
{
    const QByteArray page("Not Found\n");
    return QByteArrayLiteral("HTTP/1.1 404 Not Found\r\n"
                             "Content-Type: text/plain; charset=utf-8\r\n"
                             "Content-Length: ") +
           QByteArray::number(page.size()) + QByteArrayLiteral("\r\nConnection: close\r\n\r\n") + page;
}

void answerAndClose(int fd, const QByteArray &response)
{
    writeAll(fd, response);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

// Serves the listener's connections, several at a time, until the sign-in callback arrives: every
// other connection gets its answer (or, silent, is closed after the read time-out) and does not
// end the listening, so a stray local connection cannot make the browser's real redirect be
// refused. The callback is a request for kCallbackPath; once it is captured the listener closes
// at once, before the page is written, so that any later request to the port is refused.
void serveUntilCallback(int listener, quint16 port)
{
    constexpr std::size_t maxConnections = 16;
    static const QByteArray kCallbackPath = "/callback";
    std::vector<std::unique_ptr<PendingRequest>> pending;
    bool listening = true;
    while (listening || !pending.empty()) {
        std::vector<pollfd> fds;
        if (listening)
            fds.push_back({pending.size() < maxConnections ? listener : -1, POLLIN, 0});
        for (const auto &request : pending)
            fds.push_back({request->fd, POLLIN, 0});
        auto wait = std::chrono::milliseconds(1000);
        const auto now = std::chrono::steady_clock::now();
        for (const auto &request : pending)
            wait = std::min(wait,
                            std::chrono::duration_cast<std::chrono::milliseconds>(request->deadline - now) +
                                std::chrono::milliseconds(1));
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), int(std::max<qint64>(wait.count(), 0)));
        if (ready < 0 && errno != EINTR)
            break;
        std::unique_ptr<PendingRequest> accepted;
        std::size_t index = 0;
        if (listening) {
            if (fds[0].revents & (POLLERR | POLLNVAL)) {
                listening = false;
            } else if (fds[0].revents & POLLIN) {
                const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0)
                    accepted = std::make_unique<PendingRequest>(
                        connection,
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(g_readTimeoutMs.load()));
            }
            index = 1;
        }
        const auto later = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<PendingRequest>> open;
        for (std::size_t i = 0; i < fds.size() - index; ++i) {
            std::unique_ptr<PendingRequest> request = std::move(pending[i]);
            const bool complete = (fds[i + index].revents != 0) && request->receive();
            if (!complete && later < request->deadline) {
                open.push_back(std::move(request));
                continue;
            }
            if (!request->sawRequestLine) {
                ::close(request->fd); // silent until its time-out: nothing to answer
                continue;
            }
            const std::optional<QString> target =
                request->requestLine ? requestTarget(*request->requestLine) : std::nullopt;
            if (!target) {
                answerAndClose(request->fd, successResponse());
                continue;
            }
            const qsizetype query = target->indexOf(QLatin1Char('?'));
            if (listening &&
                target->left(query < 0 ? target->size() : query) == QLatin1String(kCallbackPath)) {
                storeCaptured(QStringLiteral("http://127.0.0.1:%1").arg(port) + *target);
                ::close(listener);
                listening = false;
                answerAndClose(request->fd, successResponse());
                continue;
            }
            answerAndClose(request->fd, notFoundResponse());
        }
        pending = std::move(open);
        if (accepted)
            pending.push_back(std::move(accepted));
        // Once the callback is in, connections still open beside it are strays: closed unanswered.
        if (!listening) {
            for (const auto &request : pending)
                ::close(request->fd);
            pending.clear();
        }
    }
    for (const auto &request : pending)
        ::close(request->fd);
    if (listening)
        ::close(listener);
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
        ::listen(listener, 16) < 0) {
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
        std::thread(serveUntilCallback, listener, port).detach();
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
