/*
 * Runs the pipeline and fuzz tests in one process and returns their summed failures.
 */
#include <QCoreApplication>
#include <QTest>

int runPipelineTests(int argc, char **argv);
int runFuzzTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failures = runPipelineTests(argc, argv);
    failures += runFuzzTests(argc, argv);
    return failures;
}
