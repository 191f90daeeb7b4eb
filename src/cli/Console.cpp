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
    static const char *const labels[] = {"debug", "warning", "critical", "fatal", "info"};
    const char *label = type >= 0 && type <= QtInfoMsg ? labels[type] : "log";
    write(stderr, QByteArray(label) + ": " + message.toUtf8() + '\n');
}

} // namespace

void out(const QString &text)
{
    write(stdout, text.toUtf8());
}

void outLine(const QString &line)
{
    write(stdout, line.toUtf8() + '\n');
}

void outJson(const QJsonValue &value, bool indented)
{
    const QJsonDocument::JsonFormat format = indented ? QJsonDocument::Indented : QJsonDocument::Compact;
    QByteArray bytes;
    if (value.isArray())
        bytes = QJsonDocument(value.toArray()).toJson(format);
    else if (value.isObject())
        bytes = QJsonDocument(value.toObject()).toJson(format);
    else
        bytes = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    write(stdout, bytes);
}

void errLine(const QString &line)
{
    write(stderr, line.toUtf8() + '\n');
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
