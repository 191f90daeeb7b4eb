#include "cli/TailPrinter.h"

#include "cli/Console.h"

namespace calvex::cli {

namespace {
// Seqs this far below the highest one are forgotten: no catch-up page reaches back that far, and
// a tail left running for days must not grow without bound.
constexpr qint64 rememberedSeqs = 20'000;
} // namespace

bool TailPrinter::print(const QString &channelId, const QJsonObject &event)
{
    const QJsonValue seqValue = event.value(QLatin1String("seq"));
    // Only a seq a double holds exactly is one; anything else (huge, fractional junk, not a number)
    // is printed as an event without one rather than converted out of range.
    constexpr double largestExact = 9007199254740992.0; // 2^53
    const double number = seqValue.toDouble();
    const qint64 seq = seqValue.isDouble() && number >= 1 && number <= largestExact ? qint64(number) : 0;
    if (seq > 0) {
        QSet<qint64> &printed = m_printed[channelId];
        qint64 &highest = m_highest[channelId];
        if (printed.contains(seq) || seq <= highest - rememberedSeqs)
            return false;
        printed.insert(seq);
        if (seq > highest) {
            highest = seq;
            if (printed.size() > 2 * rememberedSeqs)
                printed.removeIf([&](qint64 old) { return old <= highest - rememberedSeqs; });
        }
    }
    QJsonObject line = event;
    if (!line.contains(QLatin1String("channelId")))
        line.insert(QStringLiteral("channelId"), channelId);
    console::outJson(line);
    return true;
}

} // namespace calvex::cli
