#pragma once

#include <QString>
#include <QStringView>

namespace calvex {

// Typed emoticons shown as emoji. One is replaced only where it stands at the start of the text or
// after white space, and is followed by the end of the text, white space or one of . , ! ? ; : ) ] }
// " '. Returns false and leaves `out` untouched when nothing in `text` changes.
bool replaceEmoticons(QStringView text, QString &out);

} // namespace calvex
