/*
 * Turns a byte count into a short text, choosing the unit by the thresholds 1024 and 1048576.
 */
#include "FileSize.h"

#include <cmath>

namespace calvex {

QString formatFileSize(qint64 bytes, int kilobyteDecimals)
{
    if (bytes < 1024)
        return QString::number(bytes) + QLatin1String(" B");
    if (bytes < 1048576) {
        const double kilobytes = double(bytes) / 1024.0;
        // `llround` rounds halves away from zero: 1536 bytes are 1.5 and give "2 KB", or "1.5 KB"
        // with one decimal.
        return (kilobyteDecimals > 0 ? QString::number(kilobytes, 'f', kilobyteDecimals)
                                     : QString::number(std::llround(kilobytes))) +
               QLatin1String(" KB");
    }
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QLatin1String(" MB");
}

} // namespace calvex
