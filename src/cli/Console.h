#pragma once

#include <QJsonValue>
#include <QString>

namespace calvex::cli {

// The CLI's two output streams. Every write is flushed at once, so that a pipe reading `tail`
// sees each event the moment it is applied.
namespace console {

// Human-readable output carries text from the server and from other members, which must not be
// able to drive the terminal (clear it, set its title, write the clipboard): out() and outLine()
// keep line feeds and show every other control character as a visible escape, errLine() escapes
// line feeds too. outJson() writes exact JSON, which escapes control characters itself.
void out(const QString &text);     // stdout
void outLine(const QString &line); // stdout, with a line feed
void outJson(const QJsonValue &value, bool indented = false);
void errLine(const QString &line); // stderr, with a line feed

// `text` with its control characters (C0, DEL, C1) shown as "\t", "\x1b", "\u009b" and so on;
// line feeds are kept when `keepLineFeeds`, and a carriage return before one is dropped.
QString terminalSafe(const QString &text, bool keepLineFeeds);

// The core's diagnostic lines ("[API]", "[storage]", ...) are for people debugging the program; a
// script reading stderr should see only the CLI's own error line unless asked otherwise.
void installMessageFilter(bool verbose);

// Reads all of standard input as UTF-8.
QString readStandardInput();

} // namespace console
} // namespace calvex::cli
