#pragma once

#include <functional>

#include <QtGlobal>

namespace calvex {

class Clock;

// Limits the composer's outgoing typing signals: the first keystroke sends, later ones only once
// more than 3 s have passed since the last signal actually sent.
class TypingThrottle
{
public:
    static constexpr qint64 intervalMs = 3'000;

    explicit TypingThrottle(std::function<void()> sendTyping, Clock *clock = nullptr);

    void handleInput();
    void setSendTyping(std::function<void()> sendTyping) { m_send = std::move(sendTyping); }

private:
    std::function<void()> m_send;
    Clock *m_clock;
    bool m_sentOnce = false;
    qint64 m_lastSentMs = 0;
};

} // namespace calvex
