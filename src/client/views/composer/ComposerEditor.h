#pragma once

#include "ContentFormat.h"
#include "MentionSuggestions.h"
#include "SpellChecker.h"
#include "TriggerMatch.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTextDocument>
#include <QUrl>

#include <optional>

class QMimeData;

namespace calvex::composer {

class ChipRenderer;
class ComposerHighlighter;

// The controller of a composer's text area. Attached to a QML TextEdit or TextArea (`editor`), it
// owns the document model on the area's QTextDocument: it sees every key before the area does
// (send, hard breaks, the suggestion popup), turns typed markdown into structure and marks, runs
// the formatting commands, keeps chips whole, and writes and reads the content text.
class ComposerEditor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *editor READ editor WRITE setEditor NOTIFY editorChanged)
    // Message editing in place: Escape cancels, no slash commands, no "edit last" on ArrowUp.
    Q_PROPERTY(bool inlineEdit READ inlineEdit WRITE setInlineEdit NOTIFY inlineEditChanged)
    // Whether ArrowUp in an empty composer asks to edit the last own message.
    Q_PROPERTY(bool editLastEnabled MEMBER m_editLastEnabled NOTIFY editLastEnabledChanged)
    Q_PROPERTY(int popupCount READ popupCount NOTIFY popupCountChanged)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY emptyChanged)
    Q_PROPERTY(int activeFormats READ activeFormats NOTIFY activeFormatsChanged)
    Q_PROPERTY(QString linkAtCaret READ linkAtCaret NOTIFY activeFormatsChanged)
    Q_PROPERTY(calvex::composer::MentionSuggestions *suggestions READ suggestions CONSTANT)
    Q_PROPERTY(calvex::composer::SpellChecker *spellChecker READ spellChecker WRITE setSpellChecker NOTIFY
                   spellCheckerChanged)
    Q_PROPERTY(QColor chipColor READ chipColor WRITE setChipColor NOTIFY lookChanged)
    Q_PROPERTY(QColor chipTextColor READ chipTextColor WRITE setChipTextColor NOTIFY lookChanged)
    Q_PROPERTY(QColor codeBackground READ codeBackground WRITE setCodeBackground NOTIFY lookChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY lookChanged)
    // Misspelt words are drawn in it, underlined.
    Q_PROPERTY(QColor misspeltColor READ misspeltColor WRITE setMisspeltColor NOTIFY lookChanged)

public:
    enum Format {
        Bold = 1,
        Italic = 2,
        Underline = 4,
        Strike = 8,
        Code = 16,
        Link = 32,
        BulletList = 64,
        OrderedList = 128,
        Quote = 256,
        CodeBlock = 512,
    };
    Q_ENUM(Format)

    explicit ComposerEditor(QObject *parent = nullptr);
    ~ComposerEditor() override;

    QQuickItem *editor() const { return m_editor; }
    void setEditor(QQuickItem *editor);
    QTextDocument *document() const { return m_document; }
    bool inlineEdit() const { return m_inlineEdit; }
    void setInlineEdit(bool inlineEdit);
    int popupCount() const { return m_popupCount; }
    bool isEmpty() const;
    int activeFormats() const;
    QString linkAtCaret() const;
    MentionSuggestions *suggestions() const { return m_suggestions; }
    SpellChecker *spellChecker() const { return m_spellChecker; }
    void setSpellChecker(SpellChecker *checker);

    QColor chipColor() const;
    void setChipColor(const QColor &color);
    QColor chipTextColor() const;
    void setChipTextColor(const QColor &color);
    QColor codeBackground() const { return m_look.codeBackground; }
    void setCodeBackground(const QColor &color);
    QColor linkColor() const { return m_look.linkColor; }
    void setLinkColor(const QColor &color);
    QColor misspeltColor() const { return m_misspeltColor; }
    void setMisspeltColor(const QColor &color);
    const ContentLook &look() const { return m_look; }

    // The content text of the document, and the document read back from one.
    Q_INVOKABLE QString content() const;
    Q_INVOKABLE void setContent(const QString &text);
    Q_INVOKABLE void clear();
    // True when the text holds nothing but white space (chips are not white space).
    Q_INVOKABLE bool isBlank() const;

    // Formatting bar.
    Q_INVOKABLE void toggleFormat(int format);
    // A non-empty address links the selection (or the link around the caret); an empty one unlinks.
    Q_INVOKABLE void applyLink(const QString &href);
    Q_INVOKABLE void removeLink();
    Q_INVOKABLE void insertHardBreak();
    // Text at the caret, replacing the selection (emoji, the "@" and "+" buttons).
    Q_INVOKABLE void insertText(const QString &text);
    Q_INVOKABLE void chooseSuggestion(int row);
    Q_INVOKABLE void closeSuggestions();
    // Spelling: the misspelt word under `position`, if any, with its range.
    Q_INVOKABLE QVariantMap misspeltWordAt(int position) const;
    Q_INVOKABLE void replaceWord(int start, int end, const QString &replacement);
    // The clipboard, keeping chips and marks between composers.
    Q_INVOKABLE void copy() { copySelection(false); }
    Q_INVOKABLE void cut() { copySelection(true); }
    Q_INVOKABLE void paste();

    int caret() const;
    void setCaret(int position);
    void select(int start, int end);

Q_SIGNALS:
    void editorChanged();
    void inlineEditChanged();
    void editLastEnabledChanged();
    void popupCountChanged();
    void emptyChanged();
    void activeFormatsChanged();
    void spellCheckerChanged();
    void lookChanged();
    // Every change of the document's content.
    void contentChanged();
    void sendRequested();
    void editLastMessageRequested();
    void cancelRequested();
    // Pasted or dropped files (local files) and a pasted image.
    void filesPasted(const QList<QUrl> &files);
    void imagePasted(const QImage &image);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void onCaretMoved();

private:
    struct Pending
    {
        int position = -1;
        int set = 0;
        int clear = 0;
    };

    bool handleKey(QKeyEvent *event);
    // To the next (or previous) item that takes the keyboard on Tab.
    void moveFocus(bool forward);
    void onContentsChange(int position, int removed, int added);
    void afterInsertion(int position, int added);
    bool applyBlockShortcut(int position);
    bool applyMarkShortcut(int position);
    void applyAutolink(int position);
    bool resetBlockAtStart();
    void updateTrigger();
    // The trigger match that ends at the caret, with the trigger's position in the document.
    std::optional<std::pair<TriggerMatch, int>> triggerAtCaret() const;
    void setPopupOpen(bool open);
    void insertChip(const Chip &chip);
    void copySelection(bool cut);
    void paste(const QMimeData *mime);
    void insertContentAt(const QString &text);
    void toggleMark(int mark);
    void toggleList(int style);
    void toggleQuote();
    void toggleCodeBlock();
    void setBlockPlain(const QTextBlock &block);
    void modifyRange(int start, int end,
                     const std::function<void(QTextCharFormat &, const QTextBlock &)> &change);
    void applyMarks(QTextCharFormat &format, const QTextBlock &block, int set, int clear) const;
    int marksOf(const QTextCharFormat &format) const;
    QTextCharFormat formatBefore(int position) const;
    std::pair<int, int> linkExtent(int position) const;
    std::pair<int, int> selection() const;
    void refreshEmpty();
    void refreshLook();

    QPointer<QQuickItem> m_editor;
    QPointer<QTextDocument> m_document;
    QMetaObject::Connection m_contentsConnection;
    QMetaObject::Connection m_caretConnection;
    QMetaObject::Connection m_selectionConnection;
    MentionSuggestions *m_suggestions;
    ChipRenderer *m_chips;
    ComposerHighlighter *m_highlighter = nullptr;
    QPointer<SpellChecker> m_spellChecker;
    ContentLook m_look;
    QColor m_misspeltColor = QColor(0xdc, 0x26, 0x26);
    Pending m_pending;
    bool m_inlineEdit = false;
    bool m_editLastEnabled = false;
    bool m_applying = false;
    bool m_empty = true;
    bool m_popupOpen = false;
    int m_popupCount = 0;
    int m_revision = -1;
    // A popup closed by Escape stays closed for that trigger occurrence.
    int m_dismissedTrigger = -1;
};

} // namespace calvex::composer
