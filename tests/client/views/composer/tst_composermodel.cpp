/*
 * Tests a ComposerModel against a bare editor, with no page around it. They cover which channel a
 * draft is saved under and when, what a send emits, how attachments upload, and how file sizes are
 * worded. A test types into the fixture's editor and moves a manual clock by hand, and the outcome
 * is read from the editor, the emitted signals or the storage file. The upload test also starts a
 * DevServer and waits on the real event loop, since network replies do not follow the manual
 * clock.
 */
#include "EditorFixture.h"
#include "composer/ComposerModel.h"

#include "client/api/ApiClient.h"
#include "client/api/resources/ApiResources.h"
#include "client/realtime/drafts/LocalDraftStorage.h"
#include "client/state/ChannelStore.h"
#include "client/storage/LocalStorage.h"
#include "client/util/Clock.h"
#include "support/DevServer.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace calvex;
using namespace calvex::composer;
using calvex::test::EditorFixture;
using calvex::test::writeFile;

namespace {

const QString channelA = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
const QString channelB = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");

// A composer over real local storage in a temporary directory, on a manual clock.
struct Drafts
{
    // Member order matters. The storage path is built from dir, so dir comes first, and
    // destruction runs backwards, so the model goes before the editor, clock, store and drafts it
    // was given pointers to.
    QTemporaryDir dir;
    LocalStorage storage{dir.filePath(QStringLiteral("local-storage.json"))};
    LocalDraftStorage drafts{storage};
    ChannelStore store;
    ManualClock clock;
    EditorFixture editor;
    ComposerModel model;

    // Without an api the model can still draft and send text; only the upload test passes one.
    Drafts(ChannelsResource *api = nullptr)
    {
        model.setParts({&store, &drafts, api, &clock, nullptr});
        model.setEditor(editor.editor());
        // The channel comes last because setting it loads that channel's draft into the editor,
        // which needs both the storage and the editor in place.
        model.setChannelId(channelA);
    }

    // What a program started afresh would find on disk.
    std::optional<QString> onDisk(const QString &channelId) const
    {
        // A second LocalStorage opened on the same path has to read the file, so text held only in
        // the memory of `storage` does not count as saved. A missing key gives nullopt.
        return LocalStorage(storage.filePath()).getItem(ComposerModel::draftKey(channelId));
    }
};

// Blocks in a local event loop until the request has finished, so the next step of a test does not
// overtake it.
void postControl(const DevServer &server, const QString &path, const QJsonObject &body)
{
    QNetworkAccessManager network;
    QNetworkRequest request(server.baseUrl().resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
}

} // namespace

class ComposerModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void draftKeysNeverCrossOnFastSwitches()
    {
        Drafts d;
        d.editor.type(QStringLiteral("for A"));
        // Only 200 of the 500 ms have passed, so whatever is on disk after the switch was written
        // by the switch itself and not by the timer.
        d.clock.advance(200);
        // Within 500 ms of the last key: the text still goes under A's key, at once.
        d.model.setChannelId(channelB);
        QCOMPARE(d.onDisk(channelA), QStringLiteral("for A"));
        QCOMPARE(d.onDisk(channelB), std::nullopt);
        QCOMPARE(d.store.drafts().value(ComposerModel::draftKey(channelA)), QStringLiteral("for A"));
        QCOMPARE(d.editor.content(), QString());
        d.editor.type(QStringLiteral("for B"));
        d.clock.advance(100);
        d.model.setChannelId(channelA);
        QCOMPARE(d.editor.content(), QStringLiteral("for A"));
        QCOMPARE(d.onDisk(channelB), QStringLiteral("for B"));
        // Runs past any save still pending from the typing in B. If it fired now under the wrong
        // key, B's text would replace A's or the other way round.
        d.clock.advance(1000);
        QCOMPARE(d.onDisk(channelA), QStringLiteral("for A"));
        QCOMPARE(d.onDisk(channelB), QStringLiteral("for B"));
    }

    void aCrashLosesAtMostTheLast500ms()
    {
        Drafts d;
        d.editor.type(QStringLiteral("abc"));
        // One millisecond short of the delay, then exactly on it: 499 + 1 = 500.
        d.clock.advance(499);
        QCOMPARE(d.onDisk(channelA), std::nullopt);
        d.clock.advance(1);
        QCOMPARE(d.onDisk(channelA), QStringLiteral("abc"));
        d.editor.type(QStringLiteral("d"));
        QCOMPARE(d.onDisk(channelA), QStringLiteral("abc"));
        d.clock.advance(500);
        QCOMPARE(d.onDisk(channelA), QStringLiteral("abcd"));
        // Emptying the composer removes the draft.
        d.editor.editor()->clear();
        // Removal is checked after the same delay as a save. The nullopt below means that the key
        // is gone, not that an empty text is stored.
        d.clock.advance(500);
        QCOMPARE(d.onDisk(channelA), std::nullopt);
    }

    void aFailedSendKeepsTheText()
    {
        Drafts d;
        QSignalSpy sent(&d.model, &ComposerModel::sendRequested);
        d.editor.type(QStringLiteral("important"));
        d.editor.key(Qt::Key_Return);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("important"));
        // The second argument carries the ids of uploaded files, so it is empty for text alone.
        QCOMPARE(sent.at(0).at(1).toStringList(), QStringList());
        QCOMPARE(d.editor.content(), QString());
        QCOMPARE(d.onDisk(channelA), std::nullopt);
        // The host's post failed: the text is back, and on disk before any timer runs.
        d.model.sendFailed(QStringLiteral("important"));
        QCOMPARE(d.editor.content(), QStringLiteral("important"));
        QCOMPARE(d.onDisk(channelA), QStringLiteral("important"));
    }

    void blankSendsNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("white space") << "   ";
        QTest::newRow("only a command chip") << "/plan";
    }
    void blankSendsNothing()
    {
        QFETCH(QString, typed);
        Drafts d;
        QSignalSpy sent(&d.model, &ComposerModel::sendRequested);
        d.editor.type(typed);
        // "/plan" opens the command popup, where the first Return picks the chip and the next one
        // tries to send. White space opens no popup and goes straight to the send.
        if (d.editor.editor()->popupCount() > 0)
            d.editor.key(Qt::Key_Return); // the command's chip
        d.editor.key(Qt::Key_Return);
        QCOMPARE(sent.count(), 0);
        // Blank is not the same as empty: a refused send leaves the spaces or the chip in the
        // editor.
        QVERIFY(!d.editor.editor()->isEmpty());
    }

    void restoringReadsTheDraftBack()
    {
        Drafts d;
        // Written to storage behind the model's back, as if left by an earlier run.
        d.storage.setItem(ComposerModel::draftKey(channelB), QStringLiteral("1. a\n3. b"));
        d.model.setChannelId(channelB);
        // The draft comes back as a parsed list, not as raw text. Items are numbered by position,
        // so "3. b" in second place reads "2. b".
        QCOMPARE(d.editor.content(), QStringLiteral("1. a\n2. b"));
        QSignalSpy typing(&d.model, &ComposerModel::typing);
        d.model.setChannelId(channelA);
        QCOMPARE(typing.count(), 0); // opening a channel is not typing
        d.editor.type(QStringLiteral("x"));
        QCOMPARE(typing.count(), 1);
    }

    void uploadsAgainstTheServer()
    {
        DevServer server({QStringLiteral("--auto-approve"), QStringLiteral("--max-body-mb"),
                          QStringLiteral("1"), QStringLiteral("--sim-speed"), QStringLiteral("0")});
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const QString token = server.accessTokenFor();
        QVERIFY(!token.isEmpty());
        ApiClientOptions options;
        options.baseUrl = server.baseUrl().toString();
        // A coroutine lambda reads its captures from the closure, so the closure has to outlive
        // the tasks it starts.
        options.getToken = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
        ApiClient client(options);
        ApiResources api(&client);
        // Declared after client and api, so the model is destroyed before the resource it points
        // to.
        Drafts d(&api.channels);
        QSignalSpy sent(&d.model, &ComposerModel::sendRequested);

        // One file the server takes, one it refuses with 413: the text goes with the first.
        d.model.addFiles({writeFile(d.dir, QStringLiteral("notes.txt"), 1536),
                          writeFile(d.dir, QStringLiteral("huge.bin"), 1536 * 1024)});
        QCOMPARE(d.model.attachments()->count(), 2);
        QCOMPARE(
            d.model.attachments()->data(d.model.attachments()->index(0), AttachmentListModel::SizeTextRole),
            QVariant(QStringLiteral("2 KB")));
        d.editor.type(QStringLiteral("x"));
        // Sent without a frame's wait, which a loopback upload of a few bytes may outrun.
        d.model.send();
        // Checked before the event loop runs again, while the upload cannot have finished yet.
        QVERIFY(d.model.sending());
        QVERIFY(d.model.attachments()->entries()[0].uploading);
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 20000);
        QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("x"));
        const QStringList ids = sent.at(0).at(1).toStringList();
        QCOMPARE(ids.size(), 1);
        QVERIFY(!ids.front().isEmpty());
        QVERIFY(!d.model.sending());
        QCOMPARE(d.editor.content(), QString());
        // The refused file stays in the tray, marked, rather than vanishing.
        QCOMPARE(d.model.attachments()->count(), 1);
        QVERIFY(d.model.attachments()->entries()[0].failed);
        // Empties the tray, so the counts below concern photo.png alone.
        d.model.removeAttachment(d.model.attachments()->entries()[0].id);

        // The connection drops under the upload: nothing is sent, the file can be tried again.
        // (the network layer may try a dropped request once more: every attempt is dropped)
        postControl(server, QStringLiteral("/__devserver/faults/uploads/drop"), {{"count", 100}});
        d.model.addFiles({writeFile(d.dir, QStringLiteral("photo.png"), 2048)});
        d.model.send();
        QTRY_VERIFY_WITH_TIMEOUT(!d.model.sending(), 20000);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(d.model.attachments()->count(), 1);
        // A copy, because the entry in the list changes during the retry while its id is still
        // needed.
        const AttachmentEntry failed = d.model.attachments()->entries()[0];
        QVERIFY(failed.failed);
        QCOMPARE(failed.contentType, QStringLiteral("image/png"));
        postControl(server, QStringLiteral("/__devserver/faults/clear"), {});
        d.model.retryUpload(failed.id);
        QTRY_VERIFY_WITH_TIMEOUT(!d.model.attachments()->entries()[0].uploading, 20000);
        const AttachmentEntry retried = d.model.attachments()->entries()[0];
        QVERIFY(!retried.failed);
        QCOMPARE(retried.type, QStringLiteral("existing"));
        // The retry has already uploaded the file, so the signal comes within this call, without a
        // wait. No text is typed: an attachment alone is enough to send.
        d.model.send();
        QCOMPARE(sent.count(), 2);
        QCOMPARE(sent.at(1).at(1).toStringList(), QStringList({retried.attachableId}));
        QCOMPARE(d.model.attachments()->count(), 0);

        // Every upload went as a multipart form with a "file" part.
        int uploads = 0;
        for (const QJsonValue &r : server.requests()) {
            const QJsonObject o = r.toObject();
            if (o.value(QStringLiteral("path")).toString().endsWith(QLatin1String("/uploads"))) {
                ++uploads;
                QVERIFY(o.value(QStringLiteral("contentType"))
                            .toString()
                            .startsWith(QLatin1String("multipart/form-data")));
            }
        }
        // Counts on the two uploads that succeeded, notes.txt and the retried photo.png. The
        // number of dropped attempts may vary, so the check is a minimum.
        QVERIFY(uploads >= 2);
    }

    void fileSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("shown");
        // The casts are needed because Qt Test requires the streamed type to match the column's.
        // Zero shows nothing, KB are whole numbers (1536 / 1024 = 1.5 shows as 2), and MB keep one
        // decimal (1572864 / 1048576 = 1.5).
        QTest::newRow("zero") << qint64(0) << "";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1 KB";
        QTest::newRow("1536") << qint64(1536) << "2 KB";
        QTest::newRow("1 MiB") << qint64(1048576) << "1.0 MB";
        QTest::newRow("1.5 MiB") << qint64(1572864) << "1.5 MB";
    }
    void fileSizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, shown);
        QCOMPARE(traySize(bytes), shown);
    }
};

CALVEX_COMPOSER_TEST(ComposerModelTest);

#include "tst_composermodel.moc"
