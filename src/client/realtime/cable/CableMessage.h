#pragma once

#include <QJsonValue>
#include <QStringView>

#include <optional>

namespace calvex {

// The "message" of one cable frame, as a subscription's receivers get it. Its JSON text is parsed
// on the first call of value(), so a receiver that reads the text itself (live messages of a
// channel) never pays for a second parse. Valid for the duration of the call that hands it over.
class CableMessage
{
public:
    explicit CableMessage(QJsonValue value) : m_value(std::move(value)) {}
    // `text` is the message as its frame carries it, not yet checked to be JSON.
    explicit CableMessage(QStringView text) : m_text(text) {}

    // The text as the frame carried it, for a reader that checks what it reads; empty for a message
    // that arrived parsed.
    QStringView text() const { return m_text; }
    // The parsed message; undefined when its text is not JSON (a frame to ignore).
    const QJsonValue &value() const;

private:
    QStringView m_text;
    mutable std::optional<QJsonValue> m_value;
};

} // namespace calvex
