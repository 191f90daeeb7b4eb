#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QTimerEvent>

#include <utility>

namespace calvex {

// Whether the pointer is over an item, and whether it has stayed there a moment: a list scrolled
// under a still pointer passes it over a row for a frame, and what an item makes for a resting
// pointer waits for the rest. The item forwards its hover changes and timer events, and emits its
// own change signals from what the calls return.
class RestingPointer
{
public:
    struct Change
    {
        bool hovered = false;
        bool rested = false;
    };

    bool hovered() const { return m_hovered; }
    bool rested() const { return m_rested; }

    // The pointer came over the item (the wait of `delayMs` starts, none when negative) or left it.
    Change setHovered(bool hovered, int delayMs, QObject *owner)
    {
        if (hovered == m_hovered)
            return {};
        m_hovered = hovered;
        const Change change{true, std::exchange(m_rested, false)};
        if (hovered && delayMs >= 0)
            m_wait.start(delayMs, owner);
        else
            m_wait.stop();
        return change;
    }

    // Whether `event` ended the wait: the pointer rests from then on.
    bool rests(QTimerEvent *event)
    {
        if (event->timerId() != m_wait.timerId())
            return false;
        m_wait.stop();
        m_rested = m_hovered;
        return true;
    }

private:
    bool m_hovered = false;
    bool m_rested = false;
    QBasicTimer m_wait;
};

} // namespace calvex
