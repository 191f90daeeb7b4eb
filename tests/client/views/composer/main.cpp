// Every test class of this folder in one executable.

#include "EditorFixture.h"

#include <QGuiApplication>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CalvexPlugin)

namespace calvex::test {
std::vector<std::function<std::unique_ptr<QObject>()>> &testClasses()
{
    // Built on the first call, so a static TestClass in another source file can register whatever
    // the order of static initialisation.
    static std::vector<std::function<std::unique_ptr<QObject>()>> classes;
    return classes;
}
} // namespace calvex::test

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int failures = 0;
    for (const auto &make : calvex::test::testClasses()) {
        const std::unique_ptr<QObject> test = make();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    // The count itself could wrap to 0 in an 8-bit exit status, 256 failures looking like success.
    return failures == 0 ? 0 : 1;
}
