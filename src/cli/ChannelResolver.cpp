/*
 * Turns what the user typed into one channel, trying the most specific reading first. Ids are
 * compared before names, and names are then compared in three passes, each looser than the last.
 * The first pass with any hit decides: one hit is the answer, several are an error listing their
 * ids. Only when no pass finds anything is the text considered as an unknown id.
 */
#include "cli/ChannelResolver.h"

#include "cli/CliError.h"

#include <QRegularExpression>

namespace calvex::cli {

namespace {

// How strictly a name must match: as written, ignoring case, then ignoring case and accents
// (a shell user types "general" for "général").
enum class Match { Exact, NoCase, NoAccents };

// Canonical decomposition splits "é" into "e" and a combining accent, and dropping the non-spacing
// marks leaves "e". Letters with no such decomposition, such as "ø", stay as they are.
QString withoutAccents(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString plain;
    plain.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            plain.append(c);
    }
    return plain;
}

bool matches(const QString &channelName, const QString &wanted, Match how)
{
    switch (how) {
    case Match::Exact:
        return channelName == wanted;
    case Match::NoCase:
        return channelName.compare(wanted, Qt::CaseInsensitive) == 0;
    case Match::NoAccents:
        return withoutAccents(channelName).compare(withoutAccents(wanted), Qt::CaseInsensitive) == 0;
    }
    return false;
}

// Collects every hit instead of stopping at the first, because the caller must tell a unique name
// from a shared one.
QList<Channel> matching(const std::vector<Channel> &channels, const QString &name, Match how)
{
    QList<Channel> found;
    for (const Channel &channel : channels) {
        if (matches(channel.name, name, how))
            found.append(channel);
    }
    return found;
}

} // namespace

Channel resolveChannel(const std::vector<Channel> &channels, const QString &name)
{
    for (const Channel &channel : channels) {
        if (channel.id == name)
            return channel;
    }
    QString wanted = name;
    // Just one leading sign is removed, so "##dev" looks for "#dev".
    if (wanted.startsWith(QLatin1Char('#')) || wanted.startsWith(QLatin1Char('@')))
        wanted.remove(0, 1);
    if (wanted.isEmpty())
        throw CliError(ExitUsage, QStringLiteral("the channel name is empty"));

    // With channels "General" and "general", typing "general" finds one in the exact pass; typing
    // "GENERAL" finds none there and two in the next, and is refused.
    for (const Match how : {Match::Exact, Match::NoCase, Match::NoAccents}) {
        const QList<Channel> found = matching(channels, wanted, how);
        if (found.size() == 1)
            return found.first();
        if (found.size() > 1) {
            QStringList ids;
            for (const Channel &channel : found)
                ids.append(channel.id);
            throw CliError(ExitUsage, QStringLiteral("'%1' names %2 channels; use one of the ids: %3")
                                          .arg(wanted)
                                          .arg(found.size())
                                          .arg(ids.join(QStringLiteral(", "))));
        }
    }

    // Eight lower-case hex digits, a dash and 27 more characters make 36. The text is tested as
    // typed, so one with "#" in front does not qualify. The result carries nothing but the id.
    static const QRegularExpression idShape(QStringLiteral("^[0-9a-f]{8}-[0-9a-f-]{27}$"));
    if (idShape.match(name).hasMatch()) {
        Channel bare;
        bare.id = name;
        return bare;
    }
    throw CliError(ExitNotFound, QStringLiteral("no channel or conversation named '%1'").arg(wanted));
}

} // namespace calvex::cli
