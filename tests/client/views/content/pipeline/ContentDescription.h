#pragma once

// A short readable form of rendered content, so that tables of cases read as what the user sees:
//   text "hello" | code(js) "x = 1" | quote "a" | table "a\tb" | rule
// with the chips and links of a part after it: chips[person Alice abc] links[/channels/abc].

#include "ContentParts.h"

#include <QString>
#include <QStringList>

namespace calvex::testing {

inline QString describeKind(const ContentPart &part)
{
    switch (part.kind) {
    case ContentPartKind::Text:
        return part.headingLevel ? QStringLiteral("h%1").arg(part.headingLevel) : QStringLiteral("text");
    case ContentPartKind::Code:
        return part.language.isEmpty() ? QStringLiteral("code")
                                       : QStringLiteral("code(%1)").arg(part.language);
    case ContentPartKind::Quote:
        return QStringLiteral("quote");
    case ContentPartKind::Table:
        return QStringLiteral("table");
    case ContentPartKind::Rule:
        return QStringLiteral("rule");
    }
    return {};
}

inline QString describe(const RenderedContent &content)
{
    QStringList parts;
    for (const ContentPart &part : content.parts) {
        QString one = describeKind(part);
        if (part.kind != ContentPartKind::Rule) {
            QString text = part.text;
            text.replace(u'\n', QLatin1String("\\n")).replace(u'\t', QLatin1String("\\t"));
            one += QStringLiteral(" \"%1\"").arg(text);
        }
        if (!part.chips.isEmpty()) {
            QStringList chips;
            for (const ContentChip &chip : part.chips) {
                const char *kind = chip.kind == MentionKind::Person     ? "person"
                                   : chip.kind == MentionKind::Document ? "document"
                                                                        : "channel";
                chips << QStringLiteral("%1 %2 %3").arg(QLatin1String(kind), chip.label, chip.id);
            }
            one += QStringLiteral(" chips[%1]").arg(chips.join(QLatin1String(", ")));
        }
        if (!part.links.isEmpty())
            one += QStringLiteral(" links[%1]").arg(part.links.join(QLatin1String(", ")));
        parts << one;
    }
    return parts.join(QLatin1String(" | "));
}

// The palette the tests render with: short names, so that markup in expectations stays legible.
inline ContentPalette testPalette()
{
    ContentPalette p;
    p.link = QStringLiteral("LINK");
    p.codeText = QStringLiteral("CODE");
    p.codeBackground = QStringLiteral("CODEBG");
    p.tableBorder = QStringLiteral("BORDER");
    p.personText = QStringLiteral("PERSON");
    p.personBackground = QStringLiteral("PERSONBG");
    p.documentText = QStringLiteral("DOC");
    p.documentBackground = QStringLiteral("DOCBG");
    p.channelText = QStringLiteral("CHAN");
    p.channelBackground = QStringLiteral("CHANBG");
    p.iconFont = QStringLiteral("Icons");
    p.personGlyph = QStringLiteral("P");
    p.documentGlyph = QStringLiteral("D");
    p.channelGlyph = QStringLiteral("H");
    return p;
}

} // namespace calvex::testing
