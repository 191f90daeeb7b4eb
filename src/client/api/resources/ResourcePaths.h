#pragma once

// Path and query building shared by the resource groups.

#include <QString>

namespace calvex {

// Prefix of every REST path.
inline constexpr char apiPrefix[] = "/calvex/api/v1";

// A value for a query string or a path segment, escaped as JavaScript's encodeURIComponent does:
// letters, digits and -_.!~*'() stay, everything else (blanks as "%20", "&", "=", "/", "?", "#",
// any non-ASCII character as its UTF-8 bytes) is percent-encoded.
QString encodeComponent(const QString &value);

// "/calvex/api/v1" followed by `rest`.
QString apiPath(const QString &rest);

// Appends name=value (value encoded) to a query being built, with "&" between pairs.
void addQuery(QString &query, const char *name, const QString &value);

// `path` with "?" and `query` appended, or `path` alone when the query is empty.
QString withQuery(const QString &path, const QString &query);

} // namespace calvex
