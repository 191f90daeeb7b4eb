#include "client/realtime/dispatch/EventText.h"

#include "client/util/JsonTextReader.h"

#include <optional>

namespace calvex {

namespace {

using Kind = JsonTextReader::Kind;

// A plain integer of up to 15 digits ("seq"): exact as a double, and held as an integer by the
// parsed document too.
std::optional<qint64> shortInteger(QStringView text)
{
    const qsizetype digitsStart = text.startsWith(u'-') ? 1 : 0;
    const qsizetype digits = text.size() - digitsStart;
    if (digits < 1 || digits > 15)
        return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = digitsStart; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return digitsStart ? -value : value;
}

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
        QStringView span;
        if (!reader.skipValue(&span))
            return false;
        if (const std::optional<qint64> n = shortInteger(span)) {
            out = *n;
            return true;
        }
        return JsonTextReader::parseValueText(span, out);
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
    case Kind::Array:
        return reader.readParsedValue(out);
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
