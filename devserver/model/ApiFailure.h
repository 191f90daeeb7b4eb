#pragma once

#include <QJsonObject>
#include <QString>

#include <stdexcept>

namespace devserver {

// A refused operation. The HTTP layer turns it into a JSON error reply with this status; code
// paths outside HTTP (simulated agents) can catch it like any other exception.
class ApiFailure : public std::runtime_error
{
public:
    ApiFailure(int status, const QString &message, QJsonObject details = {})
        : std::runtime_error(message.toStdString()), m_status(status), m_message(message),
          m_details(std::move(details))
    {}
    int status() const { return m_status; }
    QString message() const { return m_message; }
    QJsonObject details() const { return m_details; }

    static ApiFailure notFound(const QString &what) { return {404, what + QStringLiteral(" introuvable")}; }
    static ApiFailure forbidden(const QString &why = QStringLiteral("Accès refusé")) { return {403, why}; }
    static ApiFailure invalid(const QString &why) { return {422, why}; }

private:
    int m_status;
    QString m_message;
    QJsonObject m_details;
};

} // namespace devserver
