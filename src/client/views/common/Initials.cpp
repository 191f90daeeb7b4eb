#include "Initials.h"

namespace calvex {

namespace {

// The first character of the trimmed text, upper-cased; empty when there is none.
QString leading(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

} // namespace

QString Initials::of(const QString &firstName, const QString &lastName, const QString &displayName)
{
    const QString letters = leading(firstName) + leading(lastName);
    if (!letters.isEmpty())
        return letters;
    return firstLetter(displayName);
}

QString Initials::firstLetter(const QString &text)
{
    const QString letter = leading(text);
    return letter.isEmpty() ? QStringLiteral("?") : letter;
}

} // namespace calvex
