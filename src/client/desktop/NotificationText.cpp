/*
 * Turns a message's content into the title and body of a desktop notification; a mention of the
 * current user changes the title, never the body.
 */
#include "client/desktop/NotificationText.h"

#include "client/i18n/TextCatalogue.h"

#include <QRegularExpression>

namespace calvex {

namespace {

constexpr qsizetype maxBodyLength = 120;

QString genericTitle()
{
    return qtTrId("ui.notifications.newMessage");
}

} // namespace

QString notificationBody(const QString &content)
{
    static const QRegularExpression mention(QStringLiteral("[@+#]\\[([^\\]]*)\\]\\([0-9a-f-]+\\)"));
    static const QRegularExpression marks(QStringLiteral("[*_~`#>\\[\\]()]"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString text = content;
    // Must run before the marks go, because the pattern needs the brackets and parentheses they
    // include: "*Hi* #[Ana](1f)" becomes "*Hi* @Ana" here, then "Hi @Ana".
    text.replace(mention, QStringLiteral("@\\1"));
    text.remove(marks);
    text = text.replace(space, QStringLiteral(" ")).trimmed();
    return text.left(maxBodyLength);
}

bool mentionsUser(const QString &content, const QString &userId)
{
    // Without the check on userId, an empty id would search for "]()" and match any link with an
    // empty target.
    return !content.isEmpty() && !userId.isEmpty() &&
           content.contains(QStringLiteral("](") + userId + QLatin1Char(')'));
}

QString notificationTitle(const QString &senderName, const QString &content, const QString &currentUserId)
{
    const QString name = senderName.isEmpty() ? genericTitle() : senderName;
    if (!mentionsUser(content, currentUserId))
        return name;
    return i18n::fill(qtTrId("ui.notifications.mentionedYou"), {{QStringLiteral("name"), name}});
}

} // namespace calvex
