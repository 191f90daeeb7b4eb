#include "client/realtime/dispatch/PreviewText.h"

#include <QRegularExpression>

namespace calvex {

QString previewText(const QString &content)
{
    static const QRegularExpression token(QStringLiteral(R"([@+#]\[([^\]]*)\]\([0-9a-f-]+\))"));
    static const QRegularExpression marks(QStringLiteral("[*_~`#>]"));
    static const QRegularExpression spaces(QStringLiteral(R"(\s+)"));

    QString text = content;
    text.replace(token, QStringLiteral("\\1"));
    text.remove(marks);
    text.replace(spaces, QStringLiteral(" "));
    text = text.trimmed();
    constexpr int limit = 80;
    if (text.size() > limit)
        text = text.left(limit - 1) + QChar(0x2026);
    return text;
}

} // namespace calvex
