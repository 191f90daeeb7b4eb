/*
 * Decides how messages are grouped and separated by day, and words the labels that go with them.
 * The functions keep no state between calls beyond their compiled patterns, so results depend on
 * the arguments, the locale, the local time zone and the installed translations. Times arrive as
 * milliseconds since the epoch and are converted to local time before a day or hour is taken from
 * them.
 */
#include "MessageRules.h"

#include "client/i18n/TextCatalogue.h"

#include <QDateTime>
#include <QRegularExpression>

namespace calvex::timeline {

bool isGroupedWith(const Message &message, const Message *previous)
{
    if (!previous || message.senderId != previous->senderId || message.isSystem() || previous->isSystem())
        return false;
    // A gap of 299,999 ms still groups, 300,000 does not. A negative gap is below the limit too.
    return message.createdAtMs() - previous->createdAtMs() < groupWindowMs;
}

QDate localDate(qint64 epochMs)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs).toLocalTime().date();
}

// Calendar days are compared, not elapsed time: 23:59 and 00:01 are two minutes apart yet get a
// heading between them.
bool needsDateSeparator(const Message &message, const Message *previous)
{
    return !previous || localDate(message.createdAtMs()) != localDate(previous->createdAtMs());
}

bool isRepeatedNotice(const Message &message, const Message *immediatelyBefore)
{
    return immediatelyBefore && message.isSystem() && immediatelyBefore->isSystem() &&
           message.content == immediatelyBefore->content && message.senderId == immediatelyBefore->senderId;
}

QString dateSeparatorLabel(const QDate &date, const QDate &today, const QLocale &locale)
{
    if (date == today)
        return qtTrId("common.today");
    // Tested before the year, so on 1 January the day before still reads as yesterday.
    if (date == today.addDays(-1))
        return qtTrId("common.yesterday");
    QString format = locale.dateFormat(QLocale::LongFormat);
    if (date.year() == today.year()) {
        // The locale's long form without its year and the separator that joins it.
        static const QRegularExpression year(QStringLiteral("[,.\\s]*y+[.\\s]*"));
        // "dddd, MMMM d, yyyy" becomes "dddd, MMMM d". A format that opens with the year can leave
        // blanks at its edges, hence the trim.
        format.remove(year);
        format = format.trimmed();
    }
    return locale.toString(date, format);
}

QString clockTime(const QTime &time, const QLocale &locale)
{
    // The locale's short time form with two-digit hours and no seconds, whatever it writes by
    // default (some locales' short form has them).
    QString format = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression singleHour(QStringLiteral("(?<![hH])([hH])(?![hH])"));
    static const QRegularExpression seconds(QStringLiteral("[:.]s+"));
    // The lookarounds match an hour letter standing alone, and the captured letter keeps its case:
    // "h:mm AP" becomes "hh:mm AP", while "HH:mm" stays as it is.
    format.replace(singleHour, QStringLiteral("\\1\\1"));
    format.remove(seconds);
    return locale.toString(time, format);
}

QString clockTime(qint64 epochMs, const QLocale &locale)
{
    return clockTime(QDateTime::fromMSecsSinceEpoch(epochMs).toLocalTime().time(), locale);
}

namespace {
QString activityText(const TypingEntry &entry)
{
    const QString typing = qtTrId("common.typing");
    if (entry.status.isEmpty())
        return typing;
    // A status without a text of its own in the catalogue falls back to the plain typing text.
    return i18n::text(QStringLiteral("common.agentStatus.") + entry.status, typing);
}
} // namespace

QString typingText(const std::vector<TypingEntry> &entries, const QString &currentUserId)
{
    // Pointers into `entries`, which outlives them, spare copying the entries. The counts below
    // leave out the current user: four entries including theirs are announced as 3.
    std::vector<const TypingEntry *> others;
    for (const TypingEntry &e : entries)
        if (e.userId != currentUserId)
            others.push_back(&e);
    if (others.empty())
        return {};
    if (others.size() == 1)
        return others[0]->userName + QLatin1Char(' ') + activityText(*others[0]);
    if (others.size() == 2)
        return others[0]->userName + QStringLiteral(" & ") + others[1]->userName + QLatin1Char(' ') +
               qtTrId("common.typingMultiple");
    return QString::number(others.size()) + QLatin1Char(' ') + qtTrId("common.typingMultiple");
}

QString replyCountText(int count)
{
    if (count <= 0)
        return {};
    if (count == 1)
        return qtTrId("common.reply");
    return i18n::fill(qtTrId("common.replies"), {{QStringLiteral("count"), QString::number(count)}});
}

} // namespace calvex::timeline
