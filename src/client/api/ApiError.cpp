/*
 * Builds the texts of request errors, so that callers throw a time-out, an oversized reply or a
 * refused redirect without wording it themselves.
 */
#include "client/api/ApiError.h"

namespace calvex {

namespace {
QString apiErrorMessage(int status, const QString &body)
{
    // The body goes in last, so a "%1" inside it stays plain text.
    return QStringLiteral("API Error %1: %2").arg(status).arg(body);
}
} // namespace

ApiError::ApiError(int status, const QString &body)
    : Error(apiErrorMessage(status, body.left(maxBodyChars))), m_status(status),
      m_body(body.left(maxBodyChars))
{}

TimeoutError timeoutAfter(int timeoutMs, const QString &where)
{
    return TimeoutError(
        QStringLiteral("request aborted after %1 ms without a response: %2").arg(timeoutMs).arg(where));
}

ReplyTooLargeError replyTooLarge(const QString &where, qint64 limitBytes)
{
    // The limit is shown in whole MiB, rounded down: 16777216 bytes reads as 16.
    return ReplyTooLargeError(QStringLiteral("the reply from %1 is larger than %2 MiB; it was not read")
                                  .arg(where)
                                  .arg(limitBytes / (1024 * 1024)));
}

RedirectRefusedError redirectRefused(const QString &where, const QString &otherOrigin)
{
    // One call fills in both, so percent sequences in an address are not taken for placeholders.
    return RedirectRefusedError(QStringLiteral("%1 redirected to another server (%2); the redirect was not "
                                               "followed, so no credentials were sent there")
                                    .arg(where, otherOrigin));
}

} // namespace calvex
