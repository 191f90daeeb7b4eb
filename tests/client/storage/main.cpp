// Two test classes in one executable: local storage on real files, and the layered persistence
// over the fake host.

#include <QCoreApplication>
#include <QTest>

QObject *createLocalStorageTest();
QObject *createPersistenceTest();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    for (QObject *test : {createLocalStorageTest(), createPersistenceTest()}) {
        failures += QTest::qExec(test, argc, argv);
        delete test;
    }
    return failures;
}
