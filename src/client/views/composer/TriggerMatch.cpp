#include "TriggerMatch.h"

namespace calvex::composer {

std::optional<TriggerMatch> findTrigger(QStringView run, QChar trigger, bool runStartsBlock)
{
    if (trigger == QLatin1Char('/')) {
        if (!runStartsBlock || run.isEmpty() || run.front() != trigger)
            return std::nullopt;
        const QStringView query = run.mid(1);
        for (QChar c : query) {
            if (c.isSpace() || c == QLatin1Char('/'))
                return std::nullopt; // the caret is past the end of the command's word
        }
        return TriggerMatch{trigger, 0, query.toString()};
    }
    // Matches run from each trigger up to a white space that is followed by the trigger again;
    // the last of them is the one at the caret.
    std::optional<qsizetype> last;
    for (qsizetype i = run.indexOf(trigger); i >= 0 && i < run.size();) {
        last = i;
        qsizetype end = run.size();
        for (qsizetype j = i + 1; j + 1 < run.size(); ++j) {
            if (run[j].isSpace() && run[j + 1] == trigger) {
                end = j;
                break;
            }
        }
        if (end == run.size())
            break;
        i = run.indexOf(trigger, end);
    }
    if (!last)
        return std::nullopt;
    // "name@example.org" is no mention.
    if (*last > 0 && run[*last - 1] != QLatin1Char(' '))
        return std::nullopt;
    return TriggerMatch{trigger, *last, run.mid(*last + 1).toString()};
}

std::optional<TriggerMatch> findAnyTrigger(QStringView run, QStringView triggers, bool runStartsBlock)
{
    std::optional<TriggerMatch> best;
    for (QChar trigger : triggers) {
        std::optional<TriggerMatch> m = findTrigger(run, trigger, runStartsBlock);
        if (m && (!best || m->start > best->start))
            best = std::move(m);
    }
    return best;
}

} // namespace calvex::composer
