/*
 * Parses semantic versions with one regular expression and orders them. parse() splits the
 * pre-release part into identifiers, and compare() walks the three numbers, then the presence of a
 * pre-release, then the identifiers through compareIdentifiers().
 */
#include "host/updater/SemanticVersion.h"

#include <QRegularExpression>

namespace calvex::updater {

namespace {

bool isNumeric(const QString &identifier)
{
    for (QChar c : identifier)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    return !identifier.isEmpty();
}

int compareIdentifiers(const QString &a, const QString &b)
{
    const bool na = isNumeric(a);
    const bool nb = isNumeric(b);
    // "9" against "10" is decided by length, 1 < 2, where a text comparison would put "9" last.
    // The pattern in parse() rejects leading zeros, which this relies on.
    if (na && nb) {
        // Without leading zeros, the longer number is the larger one; this needs no overflow check.
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        return a.compare(b);
    }
    if (na != nb)
        return na ? -1 : 1;
    return a.compare(b);
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^v?(0|[1-9]\\d*)\\.(0|[1-9]\\d*)\\.(0|[1-9]\\d*)"
        "(?:-((?:0|[1-9]\\d*|\\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\\.(?:0|[1-9]\\d*|\\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?"
        "(?:\\+([0-9a-zA-Z-]+(?:\\.[0-9a-zA-Z-]+)*))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    SemanticVersion version;
    bool ok[3];
    version.major = match.captured(1).toULongLong(&ok[0]);
    version.minor = match.captured(2).toULongLong(&ok[1]);
    version.patch = match.captured(3).toULongLong(&ok[2]);
    // The pattern sets no limit on digits, so a number beyond 64 bits is caught here and rejects
    // the whole version.
    if (!ok[0] || !ok[1] || !ok[2])
        return std::nullopt;
    if (match.hasCaptured(4))
        version.preRelease = match.captured(4).split(QLatin1Char('.'));
    return version;
}

int SemanticVersion::compare(const SemanticVersion &other) const
{
    for (auto [a, b] : {std::pair{major, other.major}, {minor, other.minor}, {patch, other.patch}})
        if (a != b)
            return a < b ? -1 : 1;
    // 1.0.0 against 1.0.0-rc.1 gives 1; two plain releases give 0.
    if (preRelease.isEmpty() || other.preRelease.isEmpty())
        return preRelease.isEmpty() == other.preRelease.isEmpty() ? 0 : (preRelease.isEmpty() ? 1 : -1);
    for (qsizetype i = 0; i < qMin(preRelease.size(), other.preRelease.size()); ++i)
        if (const int c = compareIdentifiers(preRelease[i], other.preRelease[i]); c != 0)
            return c < 0 ? -1 : 1;
    if (preRelease.size() == other.preRelease.size())
        return 0;
    // With all shared identifiers equal, the shorter list is lower: rc sorts before rc.1.
    return preRelease.size() < other.preRelease.size() ? -1 : 1;
}

} // namespace calvex::updater
