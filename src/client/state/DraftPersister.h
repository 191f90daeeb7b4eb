#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace calvex {

class ChannelStore;
class Clock;
class ClockTimer;
class DraftStorage;

// One composer's draft: typing saves it 500 ms after the last change, to storage and to the
// store's draft map; a blank draft removes both.
class DraftPersister : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 saveDelayMs = 500;

    DraftPersister(QString key, ChannelStore &store, DraftStorage &storage, Clock *clock = nullptr,
                   QObject *parent = nullptr);
    // Writes a draft still waiting for its timer to storage.
    ~DraftPersister() override;

    QString key() const { return m_key; }
    // Another channel or thread: the previous key's waiting draft goes to storage first.
    void setKey(const QString &key);

    void save(const QString &text);
    void flush();
    // After a send: the draft is gone everywhere.
    void clear();

    // The stored draft of this key, as a composer restores it.
    std::optional<QString> storedText() const;

private:
    void write(bool updateStore);

    QString m_key;
    ChannelStore &m_store;
    DraftStorage &m_storage;
    ClockTimer *m_timer;
    // Only text the user typed since the key was set is written: a composer that restored a
    // draft and never changed it must not erase it by switching away.
    std::optional<QString> m_latest;
};

} // namespace calvex
