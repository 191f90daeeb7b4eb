#pragma once

#include "ContentParts.h"
#include "HtmlTag.h"
#include "MentionTokens.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace calvex {

// Chips stand in the markdown as one marker character followed by one character naming the token
// (its index from U+E000): plain inline text for the markdown and the HTML parser alike. The marker
// is taken out of every content before rendering, so that no typed text can pass for a chip.
inline constexpr char16_t chipMarker = 0xF8FE;
inline constexpr char16_t chipIndexBase = 0xE000;
inline constexpr int maxChips = chipMarker - chipIndexBase;

// Builds the parts from a stream of elements and texts, whichever parser produced it. Only the
// allowed elements leave a trace in the markup; every other element is removed (keeping its text,
// unless it is one of those whose content is dropped too); unsafe links lose their address.
class ContentPartBuilder
{
public:
    ContentPartBuilder(const ContentPalette &palette, const std::vector<MentionToken> &tokens,
                       QStringView source);

    // `href` for links; `language` for code blocks (a "language-" class or the fence's word).
    void open(HtmlTag tag, QStringView href = {}, QStringView language = {});
    void close();
    void text(QStringView text);

    RenderedContent finish();

private:
    struct Open
    {
        HtmlTag tag;
        QLatin1StringView closer;
        // The part the element was opened in (0: none), and what it counted towards.
        unsigned part = 0;
        bool code = false;
        bool pre = false;
        bool link = false;
    };

    void startPart(ContentPartKind kind, bool loose, int level = 0);
    void endPart();
    void openInPart(Open &entry, QStringView href, QStringView language);
    void separate();
    void endLine();
    void appendText(QStringView text);
    void appendSegment(QStringView segment);
    void appendChip(const MentionToken &token);
    QString restoreTokens(QStringView text) const;
    bool inside(HtmlTag tag) const;
    const MentionToken *tokenAt(QStringView text, qsizetype at) const;

    const ContentPalette &m_palette;
    const std::vector<MentionToken> &m_tokens;
    QStringView m_source;
    RenderedContent m_result;
    std::vector<Open> m_open;
    bool m_inPart = false;
    ContentPart m_part;
    unsigned m_partSerial = 0;
    // A part of loose inline content (outside any paragraph) ends at the next block, or when the
    // element it started in closes; any other part ends when its own element closes.
    bool m_loose = false;
    // The depth of the part's own element (of the element it started in, for loose content).
    size_t m_partDepth = 0;
    int m_dropDepth = 0;
    int m_codeDepth = 0;
    int m_preDepth = 0;
    int m_linkDepth = 0;
    // Whether the current line of the part holds something, so nested blocks know to break it.
    bool m_lineUsed = false;
};

} // namespace calvex
