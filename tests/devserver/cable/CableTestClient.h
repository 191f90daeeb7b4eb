/*
 * Opens a WebSocket on construction and appends each text message, parsed as JSON, to one growing
 * list. The wait helpers run the Qt event loop and scan that list from a start index, so a frame
 * that came before the call still counts and a match removes nothing. A test that needs a later
 * frame passes an index, such as the list's size before its action. Commands go out as JSON
 * objects that name their stream by an identifier string.
 */
#pragma once

// A bare Action Cable client for the devserver's tests: a QWebSocket that keeps every frame it
// receives, with helpers to wait for one and to send the client's commands.

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTest>
#include <QUrl>
#include <QWebSocket>

#include <functional>

class CableTestClient
{
public:
    explicit CableTestClient(const QUrl &url)
    {
        // Text that isn't a JSON object is kept as an empty object, so list positions still match
        // the frames received one for one.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            frames.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
        socket.open(url);
    }

    static QString identifier(const QJsonObject &params)
    {
        return QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact));
    }
    // Waits compare this whole string with the identifier in a frame, so subscribing and waiting
    // must use the same text.
    static QString channelIdentifier(const QString &channelId)
    {
        return QStringLiteral("{\"channel\":\"Calvex::ChannelStreamChannel\",\"channel_id\":\"%1\"}")
            .arg(channelId);
    }
    static QString presenceIdentifier()
    {
        return QStringLiteral("{\"channel\":\"Calvex::PresenceChannel\"}");
    }

    void sendJson(const QJsonObject &command)
    {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)));
    }
    void subscribe(const QString &id) { sendJson({{"command", "subscribe"}, {"identifier", id}}); }
    void unsubscribe(const QString &id) { sendJson({{"command", "unsubscribe"}, {"identifier", id}}); }
    // The data is JSON inside a JSON string, so it is serialized twice: once here and once with
    // the command around it.
    void perform(const QString &id, const QJsonObject &data)
    {
        sendJson({{"command", "message"},
                  {"identifier", id},
                  {"data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}});
    }

    // Index of the first frame from `from` on that matches, or -1 after the wait.
    int waitFor(const std::function<bool(const QJsonObject &)> &match, int from = 0, int timeoutMs = 10000)
    {
        int found = -1;
        QTest::qWaitFor(
            [&] {
                // Each poll starts again at from, so match can see the same frame many times and
                // should have no side effects.
                for (int i = from; i < frames.size(); ++i) {
                    if (match(frames[i])) {
                        found = i;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }
    int waitType(const QString &type, int from = 0, int timeoutMs = 10000)
    {
        return waitFor([&](const QJsonObject &f) { return f.value("type").toString() == type; }, from,
                       timeoutMs);
    }
    // A message frame on `id` whose event has this type.
    int waitEvent(const QString &id, const QString &type, int from = 0, int timeoutMs = 10000)
    {
        return waitFor(
            [&](const QJsonObject &f) {
                return f.value("identifier").toString() == id &&
                       f.value("message").toObject().value("type").toString() == type;
            },
            from, timeoutMs);
    }
    // Looks at what has arrived so far without running the event loop, so frames still on their
    // way are not counted.
    int count(const std::function<bool(const QJsonObject &)> &match) const
    {
        return int(std::count_if(frames.cbegin(), frames.cend(), match));
    }
    // Returns at once if the socket has closed before, since the class doesn't reset the flag.
    bool waitClosed(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([this] { return closed; }, timeoutMs);
    }
    // Subscribes and waits for the answer: "confirm_subscription", "reject_subscription" or empty.
    QString subscribeAndWait(const QString &id)
    {
        // Taken before sending, so the answer to an earlier subscription with the same identifier
        // can't end this wait.
        const int from = int(frames.size());
        subscribe(id);
        const int at = waitFor(
            [&](const QJsonObject &f) {
                const QString type = f.value("type").toString();
                return f.value("identifier").toString() == id &&
                       (type == QLatin1String("confirm_subscription") ||
                        type == QLatin1String("reject_subscription"));
            },
            from);
        return at < 0 ? QString() : frames[at].value("type").toString();
    }

    QWebSocket socket;
    // The class only appends here, so an index returned by a wait stays valid.
    QList<QJsonObject> frames;
    bool closed = false;
};
