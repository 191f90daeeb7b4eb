#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

class QPainter;
class QTextDocument;

namespace calvex {

// The markup of one content part (the subset the pipeline writes: b, i, u, s, a, span with colour,
// background and font family, br, ul, ol, li, pre, and the entities it escapes with) laid out with
// one QTextLayout per block and drawn with a painter. It is what text runs are shown with: a single
// layout pass at the final width, where a rich-text Text item parses HTML into a document and lays
// it out several times.
//
// Colour emoji are laid out as a stand-in of their own advance and drawn from images rendered once
// per emoji and size: the font engine decodes a colour glyph's bitmap again for every layout.
//
// The selectable stand-in shown under the pointer is a QTextDocument of the same markup; compact()
// gives that document this layout's spacing, so that nothing moves when one replaces the other.
class ContentTextLayout
{
public:
    ContentTextLayout();
    ~ContentTextLayout();

    void setMarkup(const QString &markup);
    void setFont(const QFont &font);
    void setEmojiFamily(const QString &family);

    // Lays the text out at `width` (no wrapping when negative) and returns its size.
    QSizeF layOut(qreal width);
    QSizeF size() const { return m_size; }
    int lineCount() const;
    // The text as read, emoji included, lines and list items on lines of their own.
    QString plainText() const;
    // The link target under `point`, empty for none.
    QString linkAt(QPointF point) const;

    void draw(QPainter *painter, const QColor &color) const;

    // The layout of `markup` at `width` in `font`, made once and shared by every run that shows
    // it until it is among the least recently asked for: a list reusing its rows shows the same
    // texts again and again as it scrolls back and forth. Made and asked for on the interface's
    // thread; a shared layout is never changed.
    static std::shared_ptr<const ContentTextLayout> shared(const QString &markup, const QFont &font,
                                                           const QString &emojiFamily, qreal width);

    // Indentation of one list level, shared with the selectable document.
    static qreal listIndent(const QFont &font);
    // The selectable document of the same markup brought to this layout's spacing: no margins
    // between blocks, lists indented by listIndent, emoji in the same face.
    static void compact(QTextDocument *document, const QFont &font, const QString &emojiFamily);

private:
    struct Span
    {
        int start = 0;
        int length = 0;
        QTextCharFormat format;
        int link = -1;
    };
    struct Emoji
    {
        int at = 0; // position of the stand-in in the block's text
        QString text;
    };
    struct Block
    {
        QString text;
        std::vector<Span> spans;
        std::vector<Emoji> emoji;
        int depth = 0; // list nesting
        QString marker;
        bool pre = false;
        std::unique_ptr<QTextLayout> layout;
        QPointF origin;
    };

    void parse(const QString &markup);
    void build(Block &block);

    QString m_markup;
    QFont m_font;
    QString m_emojiFamily;
    std::vector<Block> m_blocks;
    QStringList m_links;
    QSizeF m_size;
    qreal m_width = -2;
    bool m_dirty = true;
};

} // namespace calvex
