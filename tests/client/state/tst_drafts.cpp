/*
 * Checks how drafts travel between the editor, the channel store and local storage, and how the
 * list of recent pages is kept. A DraftPersister delays each save, and a hand-driven clock lets
 * the tests stop just before and just after that delay. Storage is a map in memory that counts
 * writes, so a write that comes too early shows up.
 */
#include "TestMain.h"

#include "client/state/ChannelStore.h"
#include "client/state/DraftPersister.h"
#include "client/state/DraftStorage.h"
#include "client/state/RecentPage.h"
#include "client/util/Clock.h"

#include <QHash>
#include <QTest>

using namespace calvex;

namespace {

// Local storage as the draft code sees it; every write is counted.
class MemoryStorage : public DraftStorage
{
public:
    // The keys come out in hash order, which is arbitrary, so tests must not rely on it.
    QStringList keys(const QString &prefix) const override
    {
        QStringList out;
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            if (it.key().startsWith(prefix))
                out << it.key();
        return out;
    }
    std::optional<QString> getItem(const QString &key) const override
    {
        return items.contains(key) ? std::optional<QString>(items.value(key)) : std::nullopt;
    }
    void setItem(const QString &key, const QString &value) override
    {
        ++writes;
        items.insert(key, value);
    }
    void removeItem(const QString &key) override
    {
        // Removing an absent key counts as a write too, since the counter tracks calls and not
        // changes.
        ++writes;
        items.remove(key);
    }
    QHash<QString, QString> items;
    int writes = 0;
};

const QString keyA = QStringLiteral("calvex_draft_0a1b2c3d-0000-4000-8000-00000000000a");
const QString keyB = QStringLiteral("calvex_draft_0a1b2c3d-0000-4000-8000-00000000000b");

} // namespace

class TstDrafts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saveWaitsHalfASecondAfterTheLastChange()
    {
        ManualClock clock;
        ChannelStore store(&clock);
        MemoryStorage storage;
        DraftPersister draft(keyA, store, storage, &clock);
        draft.save("h");
        clock.advance(300);
        draft.save("hello");
        clock.advance(499);
        // The second save at 300 ms restarts the wait. At 799 ms nothing is written yet, though
        // the first save is long past its 500 ms; the write comes at 800 ms.
        QCOMPARE(storage.writes, 0);
        clock.advance(1);
        QCOMPARE(storage.items.value(keyA), QString("hello"));
        QCOMPARE(store.drafts().value(keyA), QString("hello"));
        // The prefix calvex_draft_ is 13 characters long, so mid(13) leaves the bare channel id.
        QCOMPARE(store.getDraftChannelIds(), QStringList{keyA.mid(13)});
    }

    void blankDraftRemovesTheKey()
    {
        ManualClock clock;
        ChannelStore store(&clock);
        MemoryStorage storage;
        storage.items.insert(keyA, "old");
        store.setDraft(keyA, "old");
        DraftPersister draft(keyA, store, storage, &clock);
        // Text made up of blanks and line breaks counts as empty, so the old draft is removed from
        // storage and store instead of being overwritten.
        draft.save("   \n ");
        clock.advance(500);
        QVERIFY(!storage.items.contains(keyA));
        QVERIFY(!store.drafts().contains(keyA));
    }

    void flushAndClear()
    {
        ManualClock clock;
        ChannelStore store(&clock);
        MemoryStorage storage;
        DraftPersister draft(keyA, store, storage, &clock);
        draft.save("now");
        draft.flush();
        QCOMPARE(storage.items.value(keyA), QString("now"));
        // flush also has to stop the timer, or the same text would be written again later.
        QCOMPARE(clock.activeTimerCount(), 0);
        draft.save("more");
        draft.clear();
        // Runs the clock well past the delay: a save still pending when clear was called must not
        // bring the draft back.
        clock.advance(1000);
        QVERIFY(!storage.items.contains(keyA));
        QVERIFY(!store.drafts().contains(keyA));
    }

    void keyChangeWritesStorageOnly()
    {
        ManualClock clock;
        ChannelStore store(&clock);
        MemoryStorage storage;
        // Held by pointer so the test can destroy the persister at a chosen moment, further down.
        auto draft = std::make_unique<DraftPersister>(keyA, store, storage, &clock);
        draft->save("for A");
        // Switching keys writes the pending text under the old key at once and leaves no timer
        // that could later file it under the new one. The store is not updated on this path.
        draft->setKey(keyB);
        QCOMPARE(storage.items.value(keyA), QString("for A"));
        QVERIFY(!store.drafts().contains(keyA));
        QCOMPARE(clock.activeTimerCount(), 0);

        // A restored draft the user never touched survives switching away.
        storage.items.insert(keyB, "restored");
        draft->setKey(keyA);
        QCOMPARE(storage.items.value(keyB), QString("restored"));

        draft->save("again");
        // Destroying the persister writes pending text as well, again to storage and not to the
        // store.
        draft.reset();
        QCOMPARE(storage.items.value(keyA), QString("again"));
        QVERIFY(!store.drafts().contains(keyA));
    }

    void loadFromStorage()
    {
        ChannelStore store;
        MemoryStorage storage;
        storage.items = {{keyA, "a"},
                         {keyB + "_0a1b", "thread"},
                         {"calvex_draft_" + keyA.mid(13) + "x", ""},
                         {"calvex_other", "x"}};
        store.setDraft("calvex_draft_gone", "stale");
        store.loadDraftsFromStorage(storage);
        // Two of the four items remain: the one with empty text and the one without the draft
        // prefix are passed over. The stale draft held before is gone, so loading replaces what
        // the store had.
        QCOMPARE(store.drafts().size(), 2);
        QCOMPARE(store.drafts().value(keyB + "_0a1b"), QString("thread"));
        QStringList channels = store.getDraftChannelIds();
        // Loading follows the order in which storage lists its keys, which is not fixed here, so
        // the ids are sorted before comparing.
        channels.sort();
        QCOMPARE(channels, (QStringList{keyA.mid(13), keyB.mid(13)}));
    }

    void recentPages()
    {
        std::vector<RecentPage> pages;
        // Visiting 25 pages leaves the newest 20, c5 to c24. The query and fragment are cut off,
        // so two tabs of one channel count as the same page.
        for (int i = 0; i < 25; ++i)
            recordRecentPage(pages, {QStringLiteral("/channels/c%1?tab=files#x").arg(i), "n", "public", i});
        QCOMPARE(pages.size(), size_t(20));
        QCOMPARE(pages.front().url, QString("/channels/c24"));
        // c10 is still among the 20 held, so a new visit moves it to the front with the new time
        // and adds no second entry.
        recordRecentPage(pages, {"/channels/c10", "n", "public", 99});
        QCOMPARE(pages.size(), size_t(20));
        QCOMPARE(pages.front().visitedAt, 99);
        QCOMPARE(std::count_if(pages.begin(), pages.end(),
                               [](const RecentPage &p) { return p.url == "/channels/c10"; }),
                 1);
    }
};

CALVEX_REGISTER_TEST(TstDrafts);
#include "tst_drafts.moc"
