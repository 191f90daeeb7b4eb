/*
 * Keeps a composer's latest text in memory and writes it when typing pauses, or earlier on a
 * flush, key change or destruction. save() restarts a single-shot timer, and write() turns the
 * kept text into a stored or removed draft under the current key.
 */
#include "client/state/DraftPersister.h"

#include "client/state/ChannelStore.h"
#include "client/state/DraftStorage.h"
#include "client/util/Clock.h"

namespace calvex {

DraftPersister::DraftPersister(QString key, ChannelStore &store, DraftStorage &storage, Clock *clock,
                               QObject *parent)
    : QObject(parent), m_key(std::move(key)), m_store(store), m_storage(storage),
      m_timer((clock ? clock : Clock::system())->createTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, [this] { write(true); });
}

DraftPersister::~DraftPersister()
{
    if (m_timer->isActive()) {
        m_timer->stop();
        write(false);
    }
}

void DraftPersister::setKey(const QString &key)
{
    if (key == m_key)
        return;
    // Has to run before m_key changes, because write() files the text under m_key.
    if (m_timer->isActive()) {
        m_timer->stop();
        write(false);
    }
    m_key = key;
    // Otherwise the next flush() would save the old key's text under the new key.
    m_latest.reset();
}

void DraftPersister::save(const QString &text)
{
    m_latest = text;
    m_timer->start(saveDelayMs);
}

void DraftPersister::flush()
{
    m_timer->stop();
    write(true);
}

void DraftPersister::clear()
{
    m_timer->stop();
    // A later flush() would otherwise bring the cleared draft back.
    m_latest.reset();
    if (m_key.isEmpty())
        return;
    m_storage.removeItem(m_key);
    m_store.removeDraft(m_key);
}

std::optional<QString> DraftPersister::storedText() const
{
    return m_key.isEmpty() ? std::nullopt : m_storage.getItem(m_key);
}

void DraftPersister::write(bool updateStore)
{
    if (!m_latest || m_key.isEmpty())
        return;
    // Trimming only tests for blankness: " hi " is stored with its spaces.
    if (!m_latest->trimmed().isEmpty()) {
        m_storage.setItem(m_key, *m_latest);
        if (updateStore)
            m_store.setDraft(m_key, *m_latest);
    } else {
        m_storage.removeItem(m_key);
        if (updateStore)
            m_store.removeDraft(m_key);
    }
}

} // namespace calvex
