/*
 * Runs two test objects, each made by a factory function, in one program and returns 1 if either
 * reports failures.
 */
#include <QCoreApplication>
#include <QTest>

#include <memory>

QObject *makeCatchUpTest();
QObject *makeSubscriptionsTest();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failed = 0;
    for (auto make : {makeCatchUpTest, makeSubscriptionsTest}) {
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed == 0 ? 0 : 1;
}
