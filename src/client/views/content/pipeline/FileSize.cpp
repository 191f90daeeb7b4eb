#include "FileSize.h"

#include <cmath>

namespace calvex {

QString formatFileSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QLatin1String(" B");
    if (bytes < 1048576)
        return QString::number(std::llround(double(bytes) / 1024.0)) + QLatin1String(" KB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QLatin1String(" MB");
}

} // namespace calvex
