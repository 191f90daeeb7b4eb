/*
 * Runs the command-line coroutine on Qt's event loop and returns its result as the process exit
 * code.
 */
#include "cli/CliApp.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();

    int exitCode = 0;
    bool finished = false;
    QCoro::connect(calvex::cli::runCli(arguments), &app, [&](int code) {
        exitCode = code;
        finished = true;
        QCoreApplication::exit(code);
    });
    // If the coroutine has already finished, its exit() call came before exec() and would not stop
    // a loop started now.
    if (!finished)
        exitCode = QCoreApplication::exec();
    return exitCode;
}
