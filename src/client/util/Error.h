#pragma once

#include <QString>

#include <stdexcept>

namespace calvex {

// The failures of the client's own layers. Each carries the text a person using the program may
// be shown, message(), and stays a std::runtime_error whose what() is the same text in UTF-8, so
// generic handlers keep working.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace calvex
