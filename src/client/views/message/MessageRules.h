#pragma once

#include "client/state/records/Message.h"
#include "client/state/records/TypingEntry.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include <vector>

namespace calvex {

// How messages are laid out in time: groups, day headings and repeated notices. Each rule compares
// a message only with the one before it, so a list is laid out in one pass and a change touches
// only its neighbours.
namespace timeline {

// Consecutive messages of one sender less than this apart form a group.
inline constexpr qint64 groupWindowMs = 300'000;

// `message` continues the group of `previous` (the previous displayed message): same sender,
// neither a system message, and less than five minutes later. A message dated before its
// predecessor is grouped too; the day does not matter.
bool isGroupedWith(const Message &message, const Message *previous);
// A day heading goes above `message`: it is the first, or its local calendar day differs.
bool needsDateSeparator(const Message &message, const Message *previous);
// `message` repeats the system notice right before it (same content, same sender) and is not shown.
bool isRepeatedNotice(const Message &message, const Message *immediatelyBefore);

// "Aujourd'hui", "Hier", or the long weekday, month and day, with the year only when it is not
// the current one.
QString dateSeparatorLabel(const QDate &date, const QDate &today, const QLocale &locale = QLocale::system());
// The local calendar day of a time in milliseconds since the epoch.
QDate localDate(qint64 epochMs);
// Two-digit hours and minutes in the locale's order ("09:05", "09:05 AM"), never seconds.
QString clockTime(const QTime &time, const QLocale &locale = QLocale::system());
// The same for a local time given in milliseconds since the epoch.
QString clockTime(qint64 epochMs, const QLocale &locale = QLocale::system());

// The typing line's text for the channel's entries, without the current user's; empty for none.
QString typingText(const std::vector<TypingEntry> &entries, const QString &currentUserId);

// "1 réponse" or "{{count}} réponses"; empty for none.
QString replyCountText(int count);

} // namespace timeline
} // namespace calvex
