#pragma once

#include "client/util/Error.h"

#include <QString>

namespace calvex {

// Every non-2xx reply of a REST call. message() is "API Error " + status + ": " + body. Only the
// first maxBodyChars characters of the body are kept: an error page can be arbitrarily large, and
// the error's text ends up in logs and on screen.
class ApiError : public Error
{
public:
    static constexpr qsizetype maxBodyChars = 16 * 1024;

    ApiError(int status, const QString &body);

    int status() const { return m_status; }
    QString body() const { return m_body; }
    QString name() const { return QStringLiteral("ApiError"); }

private:
    int m_status;
    QString m_body;
};

// No response within the request's time-out; the request was aborted. Not an ApiError.
class TimeoutError : public Error
{
public:
    using Error::Error;
};

// The request never got an HTTP reply (refused, reset, DNS, TLS). Not an ApiError.
class TransportError : public Error
{
public:
    using Error::Error;
};

// The server answered with a redirect to another origin (scheme, host or port). It was not
// followed: the request carried credentials meant for the server that was asked.
class RedirectRefusedError : public TransportError
{
public:
    using TransportError::TransportError;
};

// The reply was larger than the client accepts for it; the transfer was aborted.
class ReplyTooLargeError : public TransportError
{
public:
    using TransportError::TransportError;
};

// A file given to an upload could not be read, or changed while it was being sent (it shrank, grew
// or was written to). The request was not completed, so the server holds no copy of it.
class UploadSourceError : public Error
{
public:
    using Error::Error;
};

// The errors of a request as every transport words them; `where` is the address asked, without
// user information or query.
TimeoutError timeoutAfter(int timeoutMs, const QString &where);
ReplyTooLargeError replyTooLarge(const QString &where, qint64 limitBytes);
RedirectRefusedError redirectRefused(const QString &where, const QString &otherOrigin);

// A 2xx reply whose body is not JSON.
class JsonSyntaxError : public Error
{
public:
    using Error::Error;
};

} // namespace calvex
