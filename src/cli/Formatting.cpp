/*
 * Turns channel, message and user JSON records into the text shown when JSON output is not asked
 * for. The public functions read fields through str(), which returns them escaped for one line, or
 * through raw() where line breaks must survive. A missing field reads as empty text or zero, so an
 * incomplete record still gives a line.
 */
#include "cli/Formatting.h"

#include "cli/Console.h"

#include <QDateTime>
#include <QStringList>

namespace calvex::cli {

namespace {

QString raw(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// A field on one line of a listing: its own line breaks and other control characters are shown
// as escapes, so a name cannot break the table or drive the terminal.
QString str(const QJsonObject &object, const char *key)
{
    return console::terminalSafe(raw(object, key), false);
}

// Text that neither ISO format can parse comes back unchanged, so an odd timestamp is still shown.
QString localTime(const QString &iso)
{
    QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(iso, Qt::ISODate);
    if (!time.isValid())
        return iso;
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

// Only the type "direct" gets "@"; any other type, a missing one included, gets "#".
QString channelLabel(const QJsonObject &channel)
{
    const QString type = str(channel, "channelType");
    const QString name = str(channel, "name");
    return (type == QLatin1String("direct") ? QStringLiteral("@") : QStringLiteral("#")) + name;
}

QString formatChannelTable(const QJsonArray &channels)
{
    // Starts at 4, the length of the heading NAME, so the heading fits even when the list is
    // empty.
    int nameWidth = 4;
    for (const QJsonValue &value : channels)
        nameWidth = qMax(nameWidth, int(channelLabel(value.toObject()).size()));
    // The cap limits only the padding. leftJustified does not cut longer text, so a label of 50
    // characters is printed whole and pushes its own row 10 places to the right. With "#general"
    // and "@Bo" the width is 8.
    nameWidth = qMin(nameWidth, 40);

    QString text =
        QStringLiteral("%1  %2  %3  %4  %5\n")
            .arg(QStringLiteral("TYPE").leftJustified(7), QStringLiteral("NAME").leftJustified(nameWidth),
                 QStringLiteral("UNREAD"), QStringLiteral("MENTIONS"), QStringLiteral("ID"));
    for (const QJsonValue &value : channels) {
        const QJsonObject channel = value.toObject();
        // The five texts go into one arg() call, which replaces the placeholders in a single pass.
        // Chained calls would treat a "%2" inside a channel name as a placeholder.
        text +=
            QStringLiteral("%1  %2  %3  %4  %5\n")
                .arg(str(channel, "channelType").leftJustified(7),
                     channelLabel(channel).leftJustified(nameWidth),
                     QString::number(channel.value(QLatin1String("unreadCount")).toInt()).rightJustified(6),
                     QString::number(channel.value(QLatin1String("mentionCount")).toInt()).rightJustified(8),
                     str(channel, "id"));
    }
    return text;
}

QString formatMessages(const QJsonArray &messages)
{
    QString text;
    for (const QJsonValue &value : messages) {
        const QJsonObject message = value.toObject();
        QString sender = str(message, "senderName");
        if (sender.isEmpty())
            sender = str(message, "senderId");
        // The content is read raw because str() would turn its line breaks into visible escapes
        // before the split. split() gives at least one element even for empty content, so
        // takeFirst() below has something to take. Content "a" and "b" on two lines prints "a"
        // after the sender and "b" indented by four spaces.
        QStringList lines = console::terminalSafe(raw(message, "content"), true).split(QLatin1Char('\n'));
        text += QStringLiteral("%1  %2: %3\n")
                    .arg(localTime(str(message, "createdAt")), sender, lines.takeFirst());
        for (const QString &line : lines)
            text += QStringLiteral("    ") + line + QLatin1Char('\n');
        const QJsonArray attachments = message.value(QLatin1String("attachments")).toArray();
        for (const QJsonValue &attachment : attachments)
            text += QStringLiteral("    [file] ") + str(attachment.toObject(), "name") + QLatin1Char('\n');
    }
    return text;
}

// The name falls back from display name to email to id. The email is added in angle brackets only
// when it is not already serving as the name.
QString formatUser(const QJsonObject &user, const QString &server)
{
    QString name = str(user, "displayName");
    const QString email = str(user, "email");
    if (name.isEmpty())
        name = email;
    if (name.isEmpty())
        name = str(user, "id");
    QString text = name;
    if (!email.isEmpty() && email != name)
        text += QStringLiteral(" <%1>").arg(email);
    return text + QStringLiteral(" on ") + console::terminalSafe(server, false);
}

} // namespace calvex::cli
