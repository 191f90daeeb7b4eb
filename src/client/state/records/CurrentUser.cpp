#include "client/state/records/CurrentUser.h"

namespace calvex {

namespace {

// The first character, whole even when it is a surrogate pair.
QString firstLetter(const QString &text)
{
    return text.left(text.size() > 1 && text.at(0).isHighSurrogate() ? 2 : 1);
}

} // namespace

CurrentUser CurrentUser::fromProfile(const std::optional<UserProfile> &profile)
{
    CurrentUser user;
    if (!profile) {
        user.displayName = QStringLiteral("Utilisateur");
        return user;
    }
    user.id = profile->id;
    user.firstName = profile->firstName.value_or(QString());
    user.lastName = profile->lastName.value_or(QString());
    user.email = profile->email;
    user.avatarUrl = profile->avatarUrl.value_or(QString());
    if (profile->displayName && !profile->displayName->isEmpty())
        user.displayName = *profile->displayName;
    else if (!profile->email.isEmpty())
        user.displayName = profile->email;
    else
        user.displayName = QStringLiteral("Utilisateur");
    return user;
}

QString CurrentUser::initials() const
{
    const QString first = firstName.trimmed();
    const QString last = lastName.trimmed();
    // Either name alone gives its own letter: the display name stands in only when both are
    // missing.
    if (!first.isEmpty() || !last.isEmpty())
        return (firstLetter(first) + firstLetter(last)).toUpper();
    const QString display = displayName.trimmed();
    if (!display.isEmpty())
        return firstLetter(display).toUpper();
    return QStringLiteral("?");
}

} // namespace calvex
