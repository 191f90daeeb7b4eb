#pragma once

#include <QStringView>

namespace calvex {

// Whether a link may stay: http, https and mailto addresses and addresses without a scheme (paths
// on the server). Anything else, javascript:, vbscript:, data: or file: included, is dropped. The
// scheme is read as a browser would: after removing white space and control characters anywhere
// and ignoring case (entities are decoded before this is asked).
bool isSafeLinkTarget(QStringView href);

} // namespace calvex
