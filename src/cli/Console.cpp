/*
 * Carries the CLI's text, JSON and diagnostics to stdout and stderr through one flushing write.
 * Text meant for people passes through terminalSafe first, while JSON goes out as Qt serialises
 * it. Qt's own log messages reach stderr through a message handler that stays silent until a
 * verbose flag is set.
 */
#include "cli/Console.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace calvex::cli::console {

namespace {

bool g_verbose = false;

void write(FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void filter(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (!g_verbose)
        return;
    // Indexed by QtMsgType, whose values run debug, warning, critical, fatal, info from 0 to 4;
    // the order here must match. A value outside that range is labelled "log".
    static const char *const labels[] = {"debug", "warning", "critical", "fatal", "info"};
    const char *label = type >= 0 && type <= QtInfoMsg ? labels[type] : "log";
    write(stderr, QByteArray(label) + ": " + message.toUtf8() + '\n');
}

} // namespace

// Works on single UTF-16 units; surrogates lie outside the control ranges, so pairs pass through
// intact. A backslash already in the text is not escaped, so the result is for reading and cannot
// be decoded back reliably.
QString terminalSafe(const QString &text, bool keepLineFeeds)
{
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f);
        if (!control) {
            safe.append(QChar(c));
        } else if (c == '\n' && keepLineFeeds) {
            safe.append(QLatin1Char('\n'));
        } else if (c == '\r' && keepLineFeeds && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            // A CRLF line break is a line break.
        } else if (c == '\n') {
            safe.append(QLatin1String("\\n"));
        } else if (c == '\r') {
            safe.append(QLatin1String("\\r"));
        } else if (c == '\t') {
            safe.append(QLatin1String("\\t"));
        } else if (c < 0x80) {
            // Two hex digits padded with zero: DEL (0x7f) becomes \x7f and a NUL becomes \x00.
            safe.append(QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0')));
        } else {
            safe.append(QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0')));
        }
    }
    return safe;
}

void out(const QString &text)
{
    write(stdout, terminalSafe(text, true).toUtf8());
}

void outLine(const QString &line)
{
    write(stdout, terminalSafe(line, true).toUtf8() + '\n');
}

void outJson(const QJsonValue &value, bool indented)
{
    const QJsonDocument::JsonFormat format = indented ? QJsonDocument::Indented : QJsonDocument::Compact;
    QByteArray bytes;
    // A QJsonDocument holds only an array or an object. Another value is wrapped in a one-element
    // array and the brackets are cut off: true becomes [true], then true.
    if (value.isArray())
        bytes = QJsonDocument(value.toArray()).toJson(format);
    else if (value.isObject())
        bytes = QJsonDocument(value.toObject()).toJson(format);
    else
        bytes = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    // Indented output already ends with a line feed and compact output does not, so this keeps it
    // at exactly one.
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    write(stdout, bytes);
}

void errLine(const QString &line)
{
    write(stderr, terminalSafe(line, false).toUtf8() + '\n');
}

void installMessageFilter(bool verbose)
{
    g_verbose = verbose;
    qInstallMessageHandler(filter);
}

QString readStandardInput()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(input.readAll());
}

} // namespace calvex::cli::console
