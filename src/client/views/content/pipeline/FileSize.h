#pragma once

#include <QString>

namespace calvex {

// "512 B", "2 KB" (kilobytes rounded to a whole number), "1.5 MB" (megabytes with one decimal).
QString formatFileSize(qint64 bytes);

} // namespace calvex
