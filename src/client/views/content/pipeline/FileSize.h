#pragma once

#include <QString>

namespace calvex {

// "512 B", "2 KB" (kilobytes rounded to a whole number, or with `kilobyteDecimals` decimals, as the
// documents list writes them: "2.5 KB"), "1.5 MB" (megabytes with one decimal).
QString formatFileSize(qint64 bytes, int kilobyteDecimals = 0);

} // namespace calvex
