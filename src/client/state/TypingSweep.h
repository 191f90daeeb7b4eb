#pragma once

#include <QObject>

namespace calvex {

class Clock;
class ClockTimer;
class PresenceStore;

// Drops expired typing entries every 2 s while a typing line is shown. Entries are never removed
// by an event, so without a running sweep a typist who stopped would be shown for ever.
class TypingSweep : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 periodMs = 2'000;

    TypingSweep(PresenceStore &store, Clock *clock = nullptr, QObject *parent = nullptr);

    void setActive(bool active);
    bool isActive() const;

private:
    PresenceStore &m_store;
    ClockTimer *m_timer;
};

} // namespace calvex
