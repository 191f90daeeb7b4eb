/*
 * Builds and runs each registered test class in turn, exiting with 1 if any of them fails.
 */
#include "TestMain.h"

#include <QCoreApplication>
#include <QTest>

namespace testing {
std::vector<Factory> &registry()
{
    // Built on first call, so registrars running before main find it ready.
    static std::vector<Factory> factories;
    return factories;
}
} // namespace testing

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    for (const auto &make : testing::registry()) {
        std::unique_ptr<QObject> test = make();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
