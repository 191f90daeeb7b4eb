#pragma once

#include <QJsonValue>
#include <QString>

namespace calvex::cli {

// The CLI's two output streams. Every write is flushed at once, so that a pipe reading `tail`
// sees each event the moment it is applied.
namespace console {

void out(const QString &text);     // stdout, as given
void outLine(const QString &line); // stdout, with a line feed
void outJson(const QJsonValue &value, bool indented = false);
void errLine(const QString &line); // stderr, with a line feed

// The core's diagnostic lines ("[API]", "[storage]", ...) are for people debugging the program; a
// script reading stderr should see only the CLI's own error line unless asked otherwise.
void installMessageFilter(bool verbose);

// Reads all of standard input as UTF-8.
QString readStandardInput();

} // namespace console
} // namespace calvex::cli
