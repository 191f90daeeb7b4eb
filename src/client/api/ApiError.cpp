#include "client/api/ApiError.h"

namespace calvex {

namespace {
QString apiErrorMessage(int status, const QString &body)
{
    return QStringLiteral("API Error %1: %2").arg(status).arg(body);
}
} // namespace

ApiError::ApiError(int status, const QString &body)
    : std::runtime_error(apiErrorMessage(status, body).toStdString()), m_status(status), m_body(body),
      m_message(apiErrorMessage(status, body))
{}

} // namespace calvex
