#include "client/api/ApiError.h"

namespace calvex {

namespace {
QString apiErrorMessage(int status, const QString &body)
{
    return QStringLiteral("API Error %1: %2").arg(status).arg(body);
}
} // namespace

ApiError::ApiError(int status, const QString &body)
    : std::runtime_error(apiErrorMessage(status, body.left(maxBodyChars)).toStdString()), m_status(status),
      m_body(body.left(maxBodyChars)), m_message(apiErrorMessage(status, m_body))
{}

} // namespace calvex
