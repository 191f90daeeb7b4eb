/*
 * Checks LocalStorage against real JSON files in temporary directories. A second store on the same
 * path stands for a restart or for another program, so the tests see what reached the disk and not
 * just what one object remembers. The store writes through on each change and takes in what others
 * have written, which lets several stores share a file. When the file is damaged or cannot be
 * written, the store carries on in memory instead of failing.
 */
#include "client/storage/LocalStorage.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace calvex;

class TestLocalStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesSurviveARestart()
    {
        QTemporaryDir dir;
        // The folder "sub" does not exist yet, so the store has to create it before its first
        // write.
        const QString path = dir.filePath(QStringLiteral("sub/local-storage.json"));
        {
            LocalStorage store(path);
            QCOMPARE(store.getItem(QStringLiteral("a")), std::nullopt);
            store.setItem(QStringLiteral("a"), QStringLiteral("1"));
            store.setItem(QStringLiteral("b"), QStringLiteral("é \"quoted\"\n"));
            store.setItem(QStringLiteral("gone"), QStringLiteral("x"));
            store.removeItem(QStringLiteral("gone"));
            store.setItem(QStringLiteral("empty"), QString());
        }
        // The first store is destroyed by the end of the block, so these values can come only from
        // the file.
        LocalStorage store(path);
        QCOMPARE(store.getItem(QStringLiteral("a")), QStringLiteral("1"));
        QCOMPARE(store.getItem(QStringLiteral("b")), QStringLiteral("é \"quoted\"\n"));
        QCOMPARE(store.getItem(QStringLiteral("gone")), std::nullopt);
        // A key stored with QString() is still present and differs from a removed one, which gives
        // nullopt.
        QCOMPARE(store.getItem(QStringLiteral("empty")), QString());
        // The folder must hold nothing but the store's file, so no helper file may be left behind
        // by the writes.
        QCOMPARE(QDir(dir.filePath("sub")).entryList(QDir::Files), QStringList{"local-storage.json"});
    }

    // Values that are not texts (written by another program, or by hand) are not read, but they
    // survive this store's next rewrite of the file.
    void valuesThatAreNotTextsSurviveARewrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("local-storage.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"n":42,"flag":true,"list":[1,"a"],"obj":{"k":null},"nothing":null,"t":"text"})");
        // Closing flushes the text to disk before the store reads the path.
        file.close();
        LocalStorage store(path);
        // The key exists but holds a number, so it reads as if it were missing.
        QCOMPARE(store.getItem(QStringLiteral("n")), std::nullopt);
        QCOMPARE(store.getItem(QStringLiteral("t")), QStringLiteral("text"));
        store.setItem(QStringLiteral("new"), QStringLiteral("v"));
        store.removeItem(QStringLiteral("t"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
        // The JSON objects are compared by content, so key order and spacing in the file do not
        // matter. Compared with the start, only t is gone and new is added.
        QCOMPARE(written, QJsonObject(QJsonDocument::fromJson(R"({"n":42,"flag":true,"list":[1,"a"],)"
                                                              R"("obj":{"k":null},"nothing":null,"new":"v"})")
                                          .object()));
    }

    // A damaged file is kept under another name; the run goes on with an empty store.
    void unparsableFileIsSetAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("local-storage.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"calvex:calvex_instance_url\": \"https://a.example\", trailing garbage");
        f.close();

        // Has to be set up before the store gives the warning. Qt Test also fails the test if the
        // expected message never comes, so this checks the warning as well as hiding it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[storage\\] local storage file .* "
                                                               "could not be parsed; set aside as")));
        LocalStorage store(path);
        QCOMPARE(store.getItem(QStringLiteral("calvex:calvex_instance_url")), std::nullopt);
        const QStringList aside =
            QDir(dir.path()).entryList({QStringLiteral("local-storage.json.unreadable-*")});
        // The name ends in a varying part, so the file is looked up by pattern; exactly one copy
        // is expected, with the damaged text intact.
        QCOMPARE(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(kept.readAll().endsWith("trailing garbage"));

        // The original path is free again after the file was set aside, so a new value can be
        // saved and read back by another store.
        store.setItem(QStringLiteral("k"), QStringLiteral("v"));
        QCOMPARE(LocalStorage(path).getItem(QStringLiteral("k")), QStringLiteral("v"));
    }

    // The desktop app and the CLI write the same file: neither loses the other's keys.
    void twoWritersKeepEachOthersKeys()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("local-storage.json"));
        LocalStorage app(path);
        // Both stores are opened before either writes. Each must therefore merge its change into
        // the current file, since writing out what it knew at the start would lose the other's
        // keys.
        LocalStorage cli(path);
        app.setItem(QStringLiteral("from-app"), QStringLiteral("a"));
        cli.setItem(QStringLiteral("from-cli"), QStringLiteral("bb"));
        app.setItem(QStringLiteral("shared"), QStringLiteral("ccc"));
        QCOMPARE(LocalStorage(path).getItem(QStringLiteral("from-app")), QStringLiteral("a"));
        QCOMPARE(LocalStorage(path).getItem(QStringLiteral("from-cli")), QStringLiteral("bb"));
        QCOMPARE(cli.getItem(QStringLiteral("from-app")), QStringLiteral("a"));
        cli.removeItem(QStringLiteral("from-app"));
        // app set this key itself, yet must see that cli removed it, so a read cannot rely on the
        // store's own memory alone.
        QCOMPARE(app.getItem(QStringLiteral("from-app")), std::nullopt);
        QCOMPARE(app.getItem(QStringLiteral("shared")), QStringLiteral("ccc"));
    }

    // Nothing throws when the file cannot be written; the value holds for this run.
    void failingWritesAreSwallowed()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The parent of this path is a regular file, so the folder cannot be created and writing
        // fails whatever rights the user running the test has.
        LocalStorage store(blocker.fileName() + QStringLiteral("/local-storage.json"));
        store.setItem(QStringLiteral("k"), QStringLiteral("v"));
        QCOMPARE(store.getItem(QStringLiteral("k")), QStringLiteral("v"));
        // Removal has to work in memory too: the key must not come back just because the file
        // could not be updated.
        store.removeItem(QStringLiteral("k"));
        QCOMPARE(store.getItem(QStringLiteral("k")), std::nullopt);
    }
};

// Lets main() create the test without seeing its class. The caller owns the object, and main()
// deletes it after the run.
QObject *createLocalStorageTest()
{
    return new TestLocalStorage;
}

#include "tst_localstorage.moc"
