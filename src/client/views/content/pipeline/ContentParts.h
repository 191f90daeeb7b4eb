#pragma once

// What message content renders into: a short list of typed parts, each drawn by one QML delegate.
// Text-like parts carry markup in the subset Qt's Text item draws (StyledText unless `rich`).

#include "MentionTokens.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace calvex {

enum class ContentPartKind : quint8 {
    Text,  // a paragraph, a heading (headingLevel 1 to 6) or a list
    Code,  // a code block: `text` is the code, shown as typed, never coloured
    Quote, // a block quote: its paragraphs and lists as one markup, drawn beside a bar
    Table, // a table in rich-text markup
    Rule,  // a horizontal rule
};

// A mention drawn as a chip inside a part's markup.
struct ContentChip
{
    MentionKind kind = MentionKind::Person;
    QString label;
    QString id;
    // Where the chip leads: "/documents/files/<id>", "/channels/<id>", empty for people.
    QString target;

    bool operator==(const ContentChip &) const = default;
};

struct ContentPart
{
    ContentPartKind kind = ContentPartKind::Text;
    // The markup needs Qt's rich text (backgrounds for chips and inline code, tables); otherwise it
    // is StyledText, which lays out several times faster.
    bool rich = false;
    quint8 headingLevel = 0;
    QString markup;
    // Code: the code itself. Other parts: what the part reads as plain text, for copying.
    QString text;
    QString language;
    QList<ContentChip> chips;
    // Every link target of the part, chips' included, in order.
    QStringList links;
};

struct RenderedContent
{
    std::vector<ContentPart> parts;

    // The whole content as plain text, parts separated by line breaks, for "copy message".
    QString plainText() const;
    // Bytes held by this rendering (for the cache's accounting).
    qsizetype byteSize() const;
};

using RenderedContentPtr = std::shared_ptr<const RenderedContent>;

// Colours and glyphs the markup is written with; they follow the interface's theme.
struct ContentPalette
{
    QString link;
    QString codeText;       // inline code
    QString codeBackground; // inline code
    QString tableBorder;
    QString personText, personBackground;
    QString documentText, documentBackground;
    QString channelText, channelBackground;
    QString iconFont;
    QString personGlyph, documentGlyph, channelGlyph;

    bool operator==(const ContentPalette &) const = default;
};

// Parses and cleans `content` into parts: mention tokens set aside, "md" and "markdown" fences
// unwrapped, GitHub-flavoured markdown with hard line breaks, emoticons in plain text, markup kept
// to an allow-list of elements, links that could run code dropped, chips put back.
RenderedContent renderContent(const QString &content, const ContentPalette &palette);

// The link targets of chips.
QString chipTarget(MentionKind kind, QStringView id);

} // namespace calvex
