/*
 * Converts messages and search hits between JSON and structs, and turns ISO 8601 times into epoch
 * milliseconds and back. A message can come from a parsed object or straight from text; both paths
 * use one key table and end by filling in an empty messageType, as a merge does. Times go first
 * through a fast parser for the common form, and what it declines goes on to QDateTime. Helpers in
 * the unnamed namespace report failure by -1 or nullopt, which only parseTimeMs turns into 0.
 */
#include "client/state/records/Message.h"

#include "client/state/records/RecordCodec.h"
#include "client/state/records/RecordEnums.h"

#include <QDateTime>

#include <type_traits>

namespace calvex {

using namespace records;

// Stores keep messages in sorted lists and move them on every insertion.
static_assert(std::is_nothrow_move_constructible_v<Message> && std::is_nothrow_move_assignable_v<Message>);

namespace {

// sendStatus and clientId have rows like the server's own fields, so a local patch can set them
// through merge.
const auto &messageSpecs()
{
    static const std::array specs{
        field<&Message::id>("id"),
        field<&Message::channelId, Intern>("channelId"),
        field<&Message::senderId, Intern>("senderId"),
        field<&Message::senderName, Intern>("senderName"),
        field<&Message::senderType, Intern>("senderType"),
        field<&Message::content>("content"),
        field<&Message::messageType, Intern>("messageType"),
        field<&Message::parentId>("parentId"),
        field<&Message::threadRepliesCount>("threadRepliesCount"),
        field<&Message::createdAt>("createdAt"),
        field<&Message::editedAt>("editedAt"),
        field<&Message::deletedAt>("deletedAt"),
        field<&Message::pinned>("pinned"),
        field<&Message::reactions>("reactions"),
        field<&Message::attachments>("attachments"),
        field<&Message::mentionedActorIds, Intern>("mentionedActorIds"),
        field<&Message::mentionedDocumentIds>("mentionedDocumentIds"),
        field<&Message::blocks>("blocks"),
        field<&Message::metadata>("metadata"),
        field<&Message::clientId>("clientId"),
        field<&Message::sendStatus, Intern>("sendStatus"),
    };
    return specs;
}

const auto &hitSpecs()
{
    static const std::array specs{
        field<&MessageSearchHit::id>("id"),
        field<&MessageSearchHit::content>("content"),
        field<&MessageSearchHit::senderName, Intern>("senderName"),
        field<&MessageSearchHit::channelName, Intern>("channelName"),
        field<&MessageSearchHit::channelId, Intern>("channelId"),
    };
    return specs;
}

// Digits at text[pos, pos + n); -1 when any is not a digit.
int digits(QStringView text, qsizetype pos, int n)
{
    // This bound lets parseCommonIso ask for fixed positions in a text of any length: a short text
    // gives -1 instead of an access past its end.
    if (pos + n > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text[pos + i];
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(int y, int m, int d)
{
    // Counts years from March, so that a leap day falls at the year's end. January 1970 becomes
    // month 10 of 1969.
    y -= m <= 2;
    // Eras are 400-year blocks of 146097 days. The -399 makes the division round down for negative
    // years.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = int(y - era * 400);
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01: era 4, year 369 of the era, day 306 of the year, so 584388 + 135080 - 719468
    // = 0.
    return era * 146097 + doe - 719468;
}

// The form servers and this client write: "YYYY-MM-DDTHH:MM:SS[.fff...][Z|±HH:MM]". Message order
// parses every createdAt, so this path avoids QDateTime's general parser.
std::optional<qint64> parseCommonIso(QStringView t)
{
    const int y = digits(t, 0, 4), mo = digits(t, 5, 2), d = digits(t, 8, 2);
    const int h = digits(t, 11, 2), mi = digits(t, 14, 2), s = digits(t, 17, 2);
    // The order matters: a seconds value that is not negative proves at least 19 characters, so
    // the separator tests after it index within the text. Second 60 is let through and counts into
    // the next minute.
    if (y < 0 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 ||
        s > 60 || t[4] != u'-' || t[7] != u'-' || (t[10] != u'T' && t[10] != u' ') || t[13] != u':' ||
        t[16] != u':')
        return std::nullopt;
    qsizetype pos = 19;
    int ms = 0;
    if (pos < t.size() && (t[pos] == u'.' || t[pos] == u',')) {
        ++pos;
        // The scale runs 100, 10, 1, then 0: ".25" gives 250 ms, and digits after the third are
        // read but add nothing.
        int scale = 100;
        const qsizetype start = pos;
        while (pos < t.size() && t[pos] >= u'0' && t[pos] <= u'9') {
            ms += (t[pos].unicode() - u'0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start)
            return std::nullopt;
    }
    qint64 offsetMinutes = 0;
    if (pos < t.size()) {
        if (t[pos] == u'Z' || t[pos] == u'z') {
            ++pos;
        } else if (t[pos] == u'+' || t[pos] == u'-') {
            const int oh = digits(t, pos + 1, 2);
            // Accepts the offset with or without a colon: "+05:30" and "+0530" both give 330
            // minutes. Hours alone, as in "+05", make the minutes -1 and leave the text to
            // QDateTime.
            const qsizetype minutePos = pos + 3 < t.size() && t[pos + 3] == u':' ? pos + 4 : pos + 3;
            const int om = digits(t, minutePos, 2);
            if (oh < 0 || om < 0)
                return std::nullopt;
            offsetMinutes = (t[pos] == u'-' ? -1 : 1) * (oh * 60 + om);
            pos = minutePos + 2;
        }
    }
    // Leftover characters mean another form, so the text is declined rather than half read.
    if (pos != t.size())
        return std::nullopt;
    const qint64 days = daysFromCivil(y, mo, d);
    // Local time minus offset is UTC: 02:00 at +02:00 gives minute 0 of that day. Starting from
    // the 64-bit day count keeps the products from overflowing int.
    return ((days * 24 + h) * 60 + mi - offsetMinutes) * 60'000 + qint64(s) * 1000 + ms;
}

} // namespace

Message Message::fromJson(const QJsonObject &json)
{
    Message m = parseRecord(json, messageSpecs());
    // The same default is set in readJsonText and merge; the three must stay alike, or a message's
    // type would depend on how it arrived.
    if (m.messageType.isEmpty())
        m.messageType = MessageType::Text;
    return m;
}

bool Message::readJsonText(Message &into, JsonTextReader &reader)
{
    if (!readRecordText(into, reader, messageSpecs(), into.extra))
        return false;
    if (into.messageType.isEmpty())
        into.messageType = MessageType::Text;
    return true;
}

std::optional<Message> Message::fromJsonText(QStringView json)
{
    JsonTextReader reader(json);
    std::optional<Message> m(std::in_place);
    // atEnd refuses text that goes on after the object; a partly filled message is dropped with
    // the nullopt.
    if (!readJsonText(*m, reader) || !reader.atEnd())
        return std::nullopt;
    return m;
}

QJsonObject Message::toJson() const
{
    return writeRecord(*this, messageSpecs(), extra);
}

void Message::merge(const QJsonObject &patch)
{
    mergeRecord(*this, patch, messageSpecs(), extra);
    // A patch may have emptied the type, so the default is applied again.
    if (messageType.isEmpty())
        messageType = MessageType::Text;
}

bool Message::isAgentMessage() const
{
    // Either sign is enough: an agent_response counts even without a senderType, as the absent
    // optional merely compares unequal.
    return messageType == MessageType::AgentResponse || senderType == ActorType::Agent;
}

bool Message::senderIsAgent() const
{
    return senderType && isAgentType(*senderType);
}

bool Message::isSystem() const
{
    return messageType == MessageType::System;
}

std::optional<QString> Message::visibleTo() const
{
    if (!metadata)
        return std::nullopt;
    // An empty value is treated like a missing one, so callers see a single form of "no
    // addressee".
    if (auto v = readEither<QString>(*metadata, QLatin1String("visibleTo"), QLatin1String("visible_to"));
        v && !v->isEmpty())
        return v;
    return std::nullopt;
}

QStringList Message::pendingAttachmentIds() const
{
    if (!metadata)
        return {};
    return readValue<QStringList>(*metadata, QLatin1String("pendingAttachmentIds"));
}

qint64 Message::createdAtMs() const
{
    return parseTimeMs(createdAt);
}

MessageSearchHit MessageSearchHit::fromJson(const QJsonObject &json)
{
    return parseRecord(json, hitSpecs());
}

QJsonObject MessageSearchHit::toJson() const
{
    return writeRecord(*this, hitSpecs(), extra);
}

qint64 parseTimeMs(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // A nullopt here only means the quick form did not match, not that the time is invalid.
    if (auto ms = parseCommonIso(text))
        return *ms;
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        return 0;
    // Text without an offset parses as local time. This keeps its clock digits and reads them as
    // UTC, as the fast path does; converting instead would shift them by the machine's zone.
    if (dt.timeSpec() == Qt::LocalTime)
        dt.setTimeSpec(Qt::UTC);
    return dt.toMSecsSinceEpoch();
}

QString formatTimeMs(qint64 epochMs)
{
    // Writes three fraction digits, a form parseCommonIso reads back: 0 becomes
    // "1970-01-01T00:00:00.000Z".
    return QDateTime::fromMSecsSinceEpoch(epochMs, Qt::UTC).toString(Qt::ISODateWithMs);
}

} // namespace calvex
