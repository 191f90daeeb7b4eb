/*
 * Saves a channel draft and a thread draft through one set of storage objects, destroys that set,
 * then loads them through a second set opened on the same temporary file. The inner scope plays
 * the first run of the program, so its objects are gone before the file is opened again.
 */
#include "client/realtime/drafts/LocalDraftStorage.h"
#include "client/state/ChannelStore.h"
#include "client/state/DraftPersister.h"
#include "client/storage/LocalStorage.h"
#include "client/storage/StorageKeys.h"
#include "client/util/Clock.h"

#include <QTemporaryDir>
#include <QTest>

using namespace calvex;

// Drafts written by one composer are found again by a later run of the program in the same file.
class TstLocalDrafts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void draftsSurviveARestart()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(LocalStorage::defaultFileName());
        const QString channel = QStringLiteral("5e1f0000-0000-4000-8000-000000000001");
        const QString parent = QStringLiteral("5e1f0000-0000-4000-8000-0000000000ff");
        {
            ManualClock clock;
            LocalStorage local(file);
            LocalDraftStorage drafts(local);
            ChannelStore store(&clock);
            DraftPersister composer(keys::draft(channel), store, drafts, &clock);
            composer.save("bonjour");
            DraftPersister thread(keys::draft(channel, parent), store, drafts, &clock);
            thread.save("dans le fil");
            local.setItem(QStringLiteral("calvex_instance_url"), "x");
            // The persisters run on this manual clock, so it has to move after both saves, while
            // they and the storage are still alive.
            clock.advance(500);
        }
        LocalStorage local(file);
        LocalDraftStorage drafts(local);
        ChannelStore store;
        store.loadDraftsFromStorage(drafts);
        // Two drafts from three written items: the instance address is not taken for a draft. The
        // thread draft counts here but adds no channel id of its own below.
        QCOMPARE(store.drafts().size(), 2);
        QCOMPARE(store.drafts().value(keys::draft(channel)), QString("bonjour"));
        QCOMPARE(store.getDraftChannelIds(), QStringList{channel});
    }
};

QTEST_GUILESS_MAIN(TstLocalDrafts)
#include "tst_localdrafts.moc"
