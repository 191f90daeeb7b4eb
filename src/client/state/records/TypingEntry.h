#pragma once

#include <QString>

namespace calvex {

// One actor typing in one channel. `status` is an agent's typing status ("thinking", ...), empty
// for people; `timestamp` is the client clock in milliseconds when the signal arrived.
struct TypingEntry
{
    QString userId;
    QString userName;
    QString status;
    qint64 timestamp = 0;

    bool operator==(const TypingEntry &) const = default;
};

} // namespace calvex
