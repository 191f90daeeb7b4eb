#include "client/api/ApiError.h"

namespace calvex {

namespace {
QString apiErrorMessage(int status, const QString &body)
{
    return QStringLiteral("API Error %1: %2").arg(status).arg(body);
}
} // namespace

ApiError::ApiError(int status, const QString &body)
    : Error(apiErrorMessage(status, body.left(maxBodyChars))), m_status(status),
      m_body(body.left(maxBodyChars))
{}

} // namespace calvex
