#pragma once

#include "client/state/records/UserProfile.h"

#include <QString>

#include <optional>

namespace calvex {

// The workspace's view of the signed-in user, with its fallbacks filled in.
struct CurrentUser
{
    QString id; // empty when nobody is signed in
    QString firstName;
    QString lastName;
    QString displayName; // profile displayName, else its email, else "Utilisateur"
    QString email;
    QString avatarUrl;

    static CurrentUser fromProfile(const std::optional<UserProfile> &profile);

    // First letters of first and last name in upper case (either one alone when the other is
    // missing), else the first letter of the display name, else "?".
    QString initials() const;
};

} // namespace calvex
