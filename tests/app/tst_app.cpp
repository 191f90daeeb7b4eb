// The calvex program as a user starts it: set-up, first frame, and the fatal start-up failures.

#include "composition/ProcessParts.h"
#include "frame/WindowShell.h"
#include "support/FakeHost.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;

class TestApp : public QObject
{
    Q_OBJECT

    struct Run
    {
        int exitCode = -1;
        QString errors;
    };

    Run start(const QString &dataHome, const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dataHome + QStringLiteral("/config"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("CALVEX_BIN_DIR") + QStringLiteral("/calvex"), arguments);
        if (!process.waitForFinished(60'000)) {
            process.kill();
            process.waitForFinished();
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardError())};
    }

private Q_SLOTS:
    // The main window as the program opens it, before any screen logic runs.
    void windowTable()
    {
        QTemporaryDir dir;
        FakeHost host;
        ProcessParts process(ProcessPartsOptions{.host = &host, .localDataDir = dir.path()});
        WindowShell shell(process.workspaceParts());
        WindowShell::setInstance(&shell);
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.load(QUrl(QStringLiteral("qrc:/Calvex/Main.qml")));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("calvex"));
        QCOMPARE(window->size(), QSize(1200, 800));
        QCOMPARE(window->minimumSize(), QSize(800, 600));
        QVERIFY(window->flags() & Qt::FramelessWindowHint);
        auto *loading = window->findChild<QQuickItem *>(QStringLiteral("loading-screen"));
        QVERIFY(loading && loading->isVisible());
        auto *strip = loading->findChild<QQuickItem *>(QStringLiteral("window-drag-strip"));
        QVERIFY(strip);
        QCOMPARE(strip->height(), 32.0);
        QCOMPARE(strip->y(), 0.0);
        // A double click on the strip toggles maximised, and back.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QPoint onStrip = strip->mapToScene(QPointF(strip->width() / 2, 16)).toPoint();
        QTest::mouseDClick(window, Qt::LeftButton, {}, onStrip);
        QTRY_COMPARE(window->visibility(), QWindow::Maximized);
        QTest::mouseDClick(window, Qt::LeftButton, {}, onStrip);
        QTRY_COMPARE(window->visibility(), QWindow::Windowed);
        // Nothing else is built until it is shown.
        QVERIFY(!window->findChild<QQuickItem *>(QStringLiteral("sign-in-loader"))
                     ->property("item")
                     .value<QObject *>());
        WindowShell::setInstance(nullptr);
    }

    void firstRunReachesTheSignInScreen()
    {
        QTemporaryDir home;
        const QString frame = home.filePath(QStringLiteral("frame.png"));
        const Run run =
            start(home.path(), {QStringLiteral("--exit-after-first-frame"), QStringLiteral("sign-in"),
                                QStringLiteral("--grab-frame"), frame});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        const QString data = home.filePath(QStringLiteral("net.brantwick.calvex"));
        QVERIFY(QFileInfo(data).isDir());
        QCOMPARE(QFileInfo(data + QStringLiteral("/salt.txt")).size(), 32);
        const QImage image(frame);
        QCOMPARE(image.size(), QSize(1200, 800)); // the initial inner size
    }

    void setUpFailureIsFatal()
    {
        QTemporaryDir home;
        QFile blocker(home.filePath(QStringLiteral("not-a-dir")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Run run = start(blocker.fileName(),
                              {QStringLiteral("--exit-after-first-frame"), QStringLiteral("loading")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(QLatin1String("could not create app local data directory")),
                 qPrintable(run.errors));
    }

    void saltOfTheWrongLengthStopsTheProgram()
    {
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("net.brantwick.calvex"));
        QVERIFY(QDir().mkpath(data));
        QFile salt(data + QStringLiteral("/salt.txt"));
        QVERIFY(salt.open(QIODevice::WriteOnly));
        salt.write(QByteArray(33, 's'));
        salt.close();
        const Run run =
            start(home.path(), {QStringLiteral("--exit-after-first-frame"), QStringLiteral("sign-in")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(QLatin1String("exactly 32 bytes")), qPrintable(run.errors));
        QCOMPARE(QFileInfo(salt.fileName()).size(), 33);
    }
};

QTEST_MAIN(TestApp)
#include "tst_app.moc"
