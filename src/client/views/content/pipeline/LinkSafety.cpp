#include "LinkSafety.h"

#include <QString>

namespace calvex {

namespace {

bool isIgnoredInScheme(char16_t c)
{
    // White space and C0/C1 controls, soft hyphen, zero-width characters and the byte-order mark:
    // characters that are invisible in an address or that browsers strip from it.
    return c <= 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0xad || (c >= 0x200b && c <= 0x200f) ||
           c == 0x2028 || c == 0x2029 || c == 0x2060 || c == 0xfeff;
}

} // namespace

bool isSafeLinkTarget(QStringView href)
{
    QString scheme;
    bool visible = false;
    for (QChar ch : href) {
        const char16_t c = ch.unicode();
        if (isIgnoredInScheme(c))
            continue;
        visible = true;
        if (c == '/' || c == '?' || c == '#')
            return true; // a path, a query or a fragment comes first: there is no scheme
        if (c == ':') {
            return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                   scheme == QLatin1String("mailto");
        }
        if (scheme.size() <= 8)
            scheme.append(ch.toLower());
    }
    return visible;
}

} // namespace calvex
