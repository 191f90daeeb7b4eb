#pragma once

// The message content text and the editor's document. The editor holds a QTextDocument whose
// blocks and character formats carry the structure (lists, headings, quotes, code blocks, rules,
// marks); chips are single object-replacement characters whose format holds the chip's kind and
// attributes, so the caret can never stand inside one and one Backspace removes it whole.

#include <QColor>
#include <QString>
#include <QTextCharFormat>
#include <QTextFormat>

class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace calvex::composer {

enum class ChipKind { Actor, Channel, Document, Command };

struct Chip
{
    ChipKind kind = ChipKind::Actor;
    QString id;
    QString label;
    // `actorType` of an actor chip, `channelType` of a channel chip.
    QString type;

    // "@", "#", "+" or "/".
    QChar trigger() const;
    // What the editor shows: the trigger and the label.
    QString shownText() const;
};

// Format object type and properties of the editor's document.
inline constexpr int ChipObjectType = QTextFormat::UserObject + 1;
enum Property {
    ChipKindProperty = QTextFormat::UserProperty + 100,
    ChipIdProperty,
    ChipLabelProperty,
    ChipTypeProperty,
    // Shared by the blocks of one code block, so two code blocks in a row stay two.
    CodeBlockIdProperty,
};

// Colours of the structure the document shows (quotes, code, links). Set by the view from the
// theme; the document's content never depends on them.
struct ContentLook
{
    QColor codeBackground = QColor(0xf1, 0xf3, 0xf5);
    QColor linkColor = QColor(0x25, 0x63, 0xeb);
    QColor quoteColor = QColor(0x6b, 0x72, 0x80);
    QString monospaceFamily = QStringLiteral("monospace");
};

QTextCharFormat chipFormat(const Chip &chip);
bool isChip(const QTextCharFormat &format);
Chip chipOf(const QTextCharFormat &format);

// Text-run marks.
bool isBold(const QTextCharFormat &format);
bool isInlineCode(const QTextCharFormat &format);
void setInlineCode(QTextCharFormat &format, bool on, const ContentLook &look);
void setLink(QTextCharFormat &format, const QString &href, const ContentLook &look);
void clearLink(QTextCharFormat &format);

// Blocks.
bool isCodeBlock(const QTextBlock &block);
int headingLevel(const QTextBlock &block);
bool isQuote(const QTextBlock &block);
bool isRule(const QTextBlock &block);
QTextBlockFormat codeBlockFormat(const QString &language, int codeBlockId, const ContentLook &look);
QTextCharFormat codeCharFormat(const ContentLook &look);
QTextBlockFormat quoteBlockFormat(const ContentLook &look);
QTextBlockFormat ruleBlockFormat();
// The character look of a heading (its marks stay the run's own).
void applyHeadingLook(QTextCharFormat &format, int level);
// A fresh id for a new code block of `document`.
int nextCodeBlockId(const QTextDocument &document);

// The mention token of a chip; empty for a slash command (it has no token).
QString chipToken(const Chip &chip);

// The document as content text, trimmed; nothing is escaped.
QString serializeMessageContent(const QTextDocument &document);
// Replaces the document's content by `text` read back line by line.
void parseMessageContent(const QString &text, QTextDocument &document, const ContentLook &look = {});
// Inserts one line of inline content (tokens and marks) at the cursor, on top of `base`.
void insertInlineContent(QTextCursor &cursor, const QString &text, const QTextCharFormat &base,
                         const ContentLook &look);

} // namespace calvex::composer
