#pragma once

#include <QString>

namespace calvex {

// The sidebar's one-line form of a message content: mention tokens reduced to their labels,
// markdown marks dropped, white space collapsed, cut to 80 UTF-16 units with an ellipsis.
QString previewText(const QString &content);

} // namespace calvex
