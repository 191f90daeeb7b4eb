#pragma once

#include <QString>
#include <QStringView>

namespace calvex {

// A section block's mini-markup as StyledText: "**" pairs bold, single "*" pairs italic, found left
// to right, the shortest pair first and a double pair before a single one; everything else,
// markup characters included, is escaped text.
QString sectionMarkup(QStringView text);

} // namespace calvex
