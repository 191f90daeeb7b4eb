#include "client/realtime/dispatch/EventText.h"

#include "client/util/JsonTextReader.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace calvex {

namespace {

using Kind = JsonTextReader::Kind;

// The value at the reader as QJsonDocument would give it.
bool readValue(JsonTextReader &reader, QJsonValue &out)
{
    switch (reader.peek()) {
    case Kind::String: {
        QString text;
        if (!reader.readString(text))
            return false;
        out = text;
        return true;
    }
    case Kind::Number: {
        double number = 0;
        if (!reader.readNumber(number))
            return false;
        // The parsed document holds integral numbers as integers.
        constexpr double exactLimit = 9007199254740992.0; // 2^53
        if (std::floor(number) == number && std::abs(number) < exactLimit &&
            !(number == 0 && std::signbit(number)))
            out = qint64(number);
        else
            out = number;
        return true;
    }
    case Kind::Bool: {
        bool b = false;
        if (!reader.readBool(b))
            return false;
        out = b;
        return true;
    }
    case Kind::Null:
        out = QJsonValue(QJsonValue::Null);
        return reader.readNull();
    case Kind::Object:
    case Kind::Array: {
        QStringView span;
        if (!reader.skipValue(&span))
            return false;
        const QJsonDocument doc = QJsonDocument::fromJson(span.toUtf8());
        out = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        return true;
    }
    case Kind::Invalid:
        break;
    }
    return false;
}

} // namespace

std::optional<RealtimeEvent> readNewMessageEvent(QStringView text)
{
    JsonTextReader reader(text);
    if (!reader.enterObject())
        return std::nullopt;
    // Live messages of a channel stream carry a "seq" and nothing else besides: their fields are a
    // copy of one shared object with the number put in, which costs far less than building them.
    static const QJsonObject sequenced{{QLatin1String("seq"), 0},
                                       {QLatin1String("type"), QLatin1String("new_message")}};
    std::optional<QJsonValue> seq;
    QJsonObject others;
    std::optional<Message> message;
    bool typed = false;
    QStringView key;
    while (reader.nextKey(key)) {
        if (key == u"message") {
            // A second "message" would replace the first in the parsed document: left to it.
            if (message || reader.peek() != Kind::Object)
                return std::nullopt;
            message.emplace();
            if (!Message::readJsonText(*message, reader))
                return std::nullopt;
        } else if (key == u"type") {
            // Any other event reads its fields from the parsed object, as it always has.
            QStringView type;
            if (typed || !reader.readStringView(type) || type != u"new_message")
                return std::nullopt;
            typed = true;
        } else if (key == u"seq") {
            QJsonValue value;
            if (seq || !readValue(reader, value))
                return std::nullopt;
            seq = value;
        } else {
            const QString name = key.toString();
            QJsonValue value;
            if (others.contains(name) || !readValue(reader, value))
                return std::nullopt;
            others.insert(name, value);
        }
    }
    if (reader.failed() || !reader.atEnd() || !message || !typed)
        return std::nullopt;
    QJsonObject fields = sequenced;
    if (seq)
        fields.insert(QLatin1String("seq"), *seq);
    else
        fields.remove(QLatin1String("seq"));
    for (auto it = others.begin(); it != others.end(); ++it)
        fields.insert(it.key(), it.value());
    return RealtimeEvent(fields, std::move(*message));
}

} // namespace calvex
