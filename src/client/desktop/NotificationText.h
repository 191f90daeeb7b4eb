#pragma once

#include <QString>

namespace calvex {

// The body of a notification for a message's content text: mention tokens shown as "@" and their
// label, markdown marks dropped, white space collapsed, at most 120 UTF-16 code units.
QString notificationBody(const QString &content);

// The content mentions `userId` as an actor: it holds the tail "](<id>)" of a mention token.
bool mentionsUser(const QString &content, const QString &userId);

// The title of a message notification: the sender's name (or the generic title), and the mention
// form when the content mentions the current user.
QString notificationTitle(const QString &senderName, const QString &content, const QString &currentUserId);

} // namespace calvex
