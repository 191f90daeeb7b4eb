#include "client/realtime/cable/CableProtocol.h"

#include "client/util/JsonTextReader.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace calvex {

QString cableJsonText(const QJsonValue &value)
{
    // QJsonDocument writes only arrays and objects; a one-element array is the cheapest wrapper.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.constData() + 1, text.size() - 2);
}

QString cableOrderedObject(const QString &firstKey, const QString &firstValue, const CableParams &rest)
{
    QString text;
    text.reserve(64);
    text += QLatin1Char('{');
    text += cableJsonText(firstKey);
    text += QLatin1Char(':');
    text += cableJsonText(firstValue);
    for (const auto &[key, value] : rest) {
        text += QLatin1Char(',');
        text += cableJsonText(key);
        text += QLatin1Char(':');
        text += cableJsonText(value);
    }
    text += QLatin1Char('}');
    return text;
}

QString cableIdentifier(const QString &channel, const CableParams &params)
{
    return cableOrderedObject(QStringLiteral("channel"), channel, params);
}

QString cableCommand(const QString &command, const QString &identifier)
{
    return cableOrderedObject(QStringLiteral("command"), command,
                              {{QStringLiteral("identifier"), identifier}});
}

QString cablePerformCommand(const QString &identifier, const QString &action, const CableParams &data)
{
    return cableOrderedObject(
        QStringLiteral("command"), QStringLiteral("message"),
        {{QStringLiteral("identifier"), identifier},
         {QStringLiteral("data"), cableOrderedObject(QStringLiteral("action"), action, data)}});
}

std::optional<CableMessageFrame> readCableMessageFrame(QStringView frame)
{
    JsonTextReader reader(frame);
    if (!reader.enterObject())
        return std::nullopt;
    std::optional<QString> identifier;
    std::optional<QStringView> message;
    QStringView key;
    while (reader.nextKey(key)) {
        if (key == u"identifier") {
            // A connection's frames name a handful of subscriptions, one after the other: the one
            // named last is kept, so that its frames do not copy the name out each time.
            thread_local QString last;
            QStringView text;
            if (identifier || !reader.readStringView(text))
                return std::nullopt;
            if (text != last)
                last = text.toString();
            identifier = last;
        } else if (key == u"message") {
            // Its receivers read the message, and so check it.
            QStringView span;
            if (message || !reader.skipValueUnchecked(span))
                return std::nullopt;
            message = span;
        } else if (key == u"type" || !reader.skipValue()) {
            return std::nullopt;
        }
    }
    if (reader.failed() || !reader.atEnd() || !identifier || !message)
        return std::nullopt;
    return CableMessageFrame{std::move(*identifier), *message};
}

} // namespace calvex
