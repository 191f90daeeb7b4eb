/*
 * Turns a QML text area into the message editor: it filters the area's keys, watches its document
 * and applies chips, shortcuts, marks and links. The text stays in the area's QTextDocument;
 * content() and setContent() convert it to and from message text. Edits arrive in
 * onContentsChange(), caret moves in onCaretMoved(), and both look again for a trigger before the
 * caret. The result opens, updates or closes the suggestions, and their state decides what Enter,
 * Tab, Up, Down and Escape do. While m_applying is set, document changes are not treated as the
 * user's.
 */
#include "ComposerEditor.h"

#include "ChipRenderer.h"
#include "ComposerHighlighter.h"
#include "SpellChecker.h"
#include "TriggerMatch.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QQuickTextDocument>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace calvex::composer {

namespace {

const QString contentMimeType = QStringLiteral("application/x-calvex-content");

bool isEnter(int key)
{
    // Qt reports the main key as Key_Return and the keypad's as Key_Enter.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

ComposerEditor::ComposerEditor(QObject *parent)
    : QObject(parent), m_suggestions(new MentionSuggestions(this)), m_chips(new ChipRenderer(this))
{
    connect(m_suggestions, &MentionSuggestions::chosen, this, &ComposerEditor::chooseSuggestion);
}

ComposerEditor::~ComposerEditor()
{
    if (m_editor)
        m_editor->removeEventFilter(this);
}

// Moves from one text area to another: the filter, connections and highlighter of the old one are
// taken down before the new one is hooked up. Null only detaches.
void ComposerEditor::setEditor(QQuickItem *editor)
{
    if (editor == m_editor)
        return;
    if (m_editor) {
        m_editor->removeEventFilter(this);
        disconnect(m_caretConnection);
        disconnect(m_selectionConnection);
    }
    disconnect(m_contentsConnection);
    delete m_highlighter;
    m_highlighter = nullptr;
    m_editor = editor;
    m_document = nullptr;
    if (editor) {
        auto *quickDocument = editor->property("textDocument").value<QQuickTextDocument *>();
        m_document = quickDocument ? quickDocument->textDocument() : nullptr;
        editor->installEventFilter(this);
        // Connected by name because the area is known here only as a QQuickItem, which does not
        // declare these signals. Selection changes count as caret moves, since a selection rules
        // out a trigger.
        m_caretConnection = connect(editor, SIGNAL(cursorPositionChanged()), this, SLOT(onCaretMoved()));
        m_selectionConnection = connect(editor, SIGNAL(selectedTextChanged()), this, SLOT(onCaretMoved()));
    }
    if (m_document) {
        // The layout asks this handler for the size and picture of each chip character; without it
        // chips would take no shape in the text.
        m_document->documentLayout()->registerHandler(ChipObjectType, m_chips);
        m_contentsConnection =
            connect(m_document, &QTextDocument::contentsChange, this, &ComposerEditor::onContentsChange);
        // A highlighter belongs to one document, so each new document gets its own, set up with
        // the checker and colour kept here.
        m_highlighter = new ComposerHighlighter(m_document, m_spellChecker);
        m_highlighter->setMisspeltColor(m_misspeltColor);
    }
    refreshEmpty();
    Q_EMIT editorChanged();
}

void ComposerEditor::setInlineEdit(bool inlineEdit)
{
    if (inlineEdit == m_inlineEdit)
        return;
    m_inlineEdit = inlineEdit;
    Q_EMIT inlineEditChanged();
}

void ComposerEditor::setSpellChecker(SpellChecker *checker)
{
    if (checker == m_spellChecker)
        return;
    m_spellChecker = checker;
    if (m_highlighter)
        m_highlighter->setSpellChecker(checker);
    Q_EMIT spellCheckerChanged();
}

QColor ComposerEditor::chipColor() const
{
    return m_chips->background;
}

void ComposerEditor::setChipColor(const QColor &color)
{
    m_chips->background = color;
    refreshLook();
}

QColor ComposerEditor::chipTextColor() const
{
    return m_chips->foreground;
}

void ComposerEditor::setChipTextColor(const QColor &color)
{
    m_chips->foreground = color;
    refreshLook();
}

void ComposerEditor::setCodeBackground(const QColor &color)
{
    m_look.codeBackground = color;
    refreshLook();
}

void ComposerEditor::setLinkColor(const QColor &color)
{
    m_look.linkColor = color;
    refreshLook();
}

void ComposerEditor::setMisspeltColor(const QColor &color)
{
    m_misspeltColor = color;
    if (m_highlighter)
        m_highlighter->setMisspeltColor(color);
    Q_EMIT lookChanged();
}

void ComposerEditor::refreshLook()
{
    // Chip colours are read while painting, so the whole document is laid out and painted again;
    // its text stays as it is.
    if (m_document)
        m_document->markContentsDirty(0, m_document->characterCount());
    Q_EMIT lookChanged();
}

int ComposerEditor::caret() const
{
    return m_editor ? m_editor->property("cursorPosition").toInt() : 0;
}

void ComposerEditor::setCaret(int position)
{
    if (m_editor)
        m_editor->setProperty("cursorPosition", position);
}

void ComposerEditor::select(int start, int end)
{
    if (m_editor)
        QMetaObject::invokeMethod(m_editor, "select", Q_ARG(int, start), Q_ARG(int, end));
}

std::pair<int, int> ComposerEditor::selection() const
{
    if (!m_editor)
        return {0, 0};
    return {m_editor->property("selectionStart").toInt(), m_editor->property("selectionEnd").toInt()};
}

bool ComposerEditor::isEmpty() const
{
    return m_empty;
}

void ComposerEditor::refreshEmpty()
{
    bool empty = true;
    if (m_document) {
        const QTextBlock first = m_document->begin();
        // A block's length counts its closing separator, so 1 means no text. A lone list item,
        // code block or rule still shows something, and so does not count as empty.
        empty = m_document->blockCount() == 1 && first.length() <= 1 && !first.textList() &&
                !isCodeBlock(first) && !isRule(first);
    }
    if (empty != m_empty) {
        m_empty = empty;
        Q_EMIT emptyChanged();
    }
}

bool ComposerEditor::isBlank() const
{
    // Looser than isEmpty(): spaces alone are blank, and so is a list item without text. A chip is
    // an object character that trimming keeps, so it is not.
    return !m_document || m_document->toPlainText().trimmed().isEmpty();
}

QString ComposerEditor::content() const
{
    return m_document ? serializeMessageContent(*m_document) : QString();
}

void ComposerEditor::setContent(const QString &text)
{
    if (!m_document)
        return;
    // The suggestions and m_pending both hold positions in the old text, so they go before it is
    // replaced.
    closeSuggestions();
    m_pending = {};
    {
        // The guard keeps onContentsChange() from treating the loaded text as typing, which could
        // set off shortcuts; the lines below do the updates it would have done.
        QScopedValueRollback guard(m_applying, true);
        parseMessageContent(text, *m_document, m_look);
    }
    // Lets onContentsChange() recognise a later repaint, which leaves the revision as it is.
    m_revision = m_document->revision();
    // The count includes the final paragraph separator: "abc" counts 4, and the caret goes to 3.
    setCaret(m_document->characterCount() - 1);
    // A text read back (a draft, a message to edit) that ends in what looks like a trigger opens
    // no popup: the user did not just type it, and an open popup would hold Enter back.
    if (const std::optional<std::pair<TriggerMatch, int>> found = triggerAtCaret())
        m_dismissedTrigger = found->second;
    // Moving the caret may have opened the popup through onCaretMoved(); with the trigger now
    // dismissed, this closes it.
    updateTrigger();
    refreshEmpty();
    Q_EMIT contentChanged();
}

void ComposerEditor::clear()
{
    setContent(QString());
}

bool ComposerEditor::eventFilter(QObject *watched, QEvent *event)
{
    // True keeps the key from the text area, false lets the area edit as usual.
    if (watched == m_editor && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent *>(event));
    if (watched == m_editor && event->type() == QEvent::ShortcutOverride) {
        // Keys the composer takes for itself must reach it rather than a window shortcut.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && (m_popupCount > 0 || m_inlineEdit)) {
            event->accept();
            return false;
        }
    }
    return QObject::eventFilter(watched, event);
}

// The order of the tests matters: an open popup gets its keys before the general handling of Tab,
// Enter and Escape, so that Enter chooses a suggestion instead of sending the message.
bool ComposerEditor::handleKey(QKeyEvent *event)
{
    if (!m_document)
        return false;
    const int key = event->key();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Up asks for the last message only where it has nothing else to do: with text it moves the
    // caret, with a popup the highlight.
    if (key == Qt::Key_Up && !m_inlineEdit && m_editLastEnabled && m_popupCount == 0 && isBlank()) {
        Q_EMIT editLastMessageRequested();
        return true;
    }
    if (m_popupCount > 0) {
        if (isEnter(key) || key == Qt::Key_Tab) {
            if (const auto item = m_suggestions->highlightedItem())
                insertChip(item->chip);
            return true; // an empty list chooses nothing, and nothing is sent
        }
        if (key == Qt::Key_Up) {
            m_suggestions->moveUp();
            return true;
        }
        if (key == Qt::Key_Down) {
            m_suggestions->moveDown();
            return true;
        }
        if (key == Qt::Key_Escape) {
            if (m_inlineEdit) {
                Q_EMIT cancelRequested();
            } else {
                // Remembering the trigger's position keeps the popup closed while the user types
                // on in the same query.
                m_dismissedTrigger = m_suggestions->triggerPosition();
                closeSuggestions();
            }
            return true;
        }
    }
    // Tab and Shift+Tab move the keyboard on to the next control and back, as everywhere else in
    // the window; the text never receives a tab character.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // Shift+Tab usually arrives as Key_Backtab, but a Key_Tab with Shift held goes backwards
        // too.
        moveFocus(key == Qt::Key_Tab && !shift);
        return true;
    }
    if (isEnter(key)) {
        if (shift)
            insertHardBreak();
        else
            Q_EMIT sendRequested();
        return true;
    }
    if (key == Qt::Key_Escape && m_inlineEdit) {
        Q_EMIT cancelRequested();
        return true;
    }
    // Backspace is swallowed only when resetBlockAtStart() has used it; otherwise the area deletes
    // a character as usual.
    if (key == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier && resetBlockAtStart())
        return true;
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        // The area's own copy would not write the content format that paste() looks for first.
        copySelection(event->matches(QKeySequence::Cut));
        return true;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return true;
    }
    if (event->matches(QKeySequence::Bold)) {
        toggleFormat(Bold);
        return true;
    }
    if (event->matches(QKeySequence::Italic)) {
        toggleFormat(Italic);
        return true;
    }
    if (event->matches(QKeySequence::Underline)) {
        toggleFormat(Underline);
        return true;
    }
    return false;
}

void ComposerEditor::moveFocus(bool forward)
{
    // The focus chain can lead back to the editor itself when nothing else takes focus; the popup
    // then stays as it is.
    QQuickItem *next = m_editor ? m_editor->nextItemInFocusChain(forward) : nullptr;
    if (!next || next == m_editor)
        return;
    // A suggestion left behind would stand over the window with the keyboard elsewhere.
    if (m_popupCount > 0) {
        m_dismissedTrigger = m_suggestions->triggerPosition();
        closeSuggestions();
    }
    next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void ComposerEditor::onContentsChange(int position, int removed, int added)
{
    if (m_applying)
        return;
    // Repaints of the highlighter (syntax, spelling) change no content and make no undo step.
    if (removed == added && m_document->revision() == m_revision)
        return;
    // Taken before the edits below, which are made under the guard.
    m_revision = m_document->revision();
    if (added > 0) {
        QScopedValueRollback guard(m_applying, true);
        afterInsertion(position, added);
        // Shortcuts run only when exactly one character went in and none came out, so a longer
        // paste or a replacement sets none off. They are tried in turn, block, mark, link, and the
        // first that applies ends it.
        if (added == 1 && removed == 0 && !applyBlockShortcut(position) && !applyMarkShortcut(position))
            applyAutolink(position);
    }
    // The shortcuts may have raised the revision again; with the older number kept, the next
    // repaint would pass for an edit.
    m_revision = m_document->revision();
    refreshEmpty();
    Q_EMIT contentChanged();
    // Comes last, because the shortcuts may have rewritten the text in which the trigger is looked
    // for.
    updateTrigger();
}

void ComposerEditor::onCaretMoved()
{
    // What is pending holds for one caret position and lapses once the caret is elsewhere; a
    // negative position means nothing is pending.
    if (m_pending.position >= 0 && m_pending.position != caret())
        m_pending = {};
    updateTrigger();
    Q_EMIT activeFormatsChanged();
}

// Gives the match together with the trigger's position in the document, or nothing when there is a
// selection or the caret is in a code block. Text behind the caret never becomes part of the
// query.
std::optional<std::pair<TriggerMatch, int>> ComposerEditor::triggerAtCaret() const
{
    if (!m_document || !m_editor)
        return std::nullopt;
    const auto [selStart, selEnd] = selection();
    const int position = caret();
    const QTextBlock block = m_document->findBlock(position);
    if (selStart != selEnd || !block.isValid() || isCodeBlock(block))
        return std::nullopt;
    // The text run that ends at the caret: a chip, a hard break or a change of marks ends it.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // The run must start before the caret and reach it. With the caret at 5, a run at 2 of
        // length 3 is taken, while one that starts at 5 is not.
        if (!f.isValid() || f.position() >= position || f.position() + f.length() < position)
            continue;
        if (isChip(f.charFormat()))
            continue;
        QString text = f.text().left(position - f.position());
        int runStart = f.position();
        // Only what follows the last hard break counts. In a run at 10 holding "hi", a break and
        // "@an", the break has index 2, so the run now starts at 13.
        const qsizetype lineBreak = text.lastIndexOf(QChar::LineSeparator);
        if (lineBreak >= 0) {
            runStart += int(lineBreak) + 1;
            text = text.mid(lineBreak + 1);
        }
        const QString triggers = m_inlineEdit ? QStringLiteral("@#+") : QStringLiteral("@#+/");
        // The last argument below is true only for a run that opens a plain paragraph; after a
        // hard break, or in a list, heading or quote, it is false.
        const bool plainParagraph = !block.textList() && headingLevel(block) == 0 && !isQuote(block);
        const std::optional<TriggerMatch> match =
            findAnyTrigger(text, triggers, runStart == block.position() && plainParagraph);
        if (!match)
            return std::nullopt;
        // The match counts from the start of the run, while insertChip() needs a document
        // position.
        return std::pair{*match, runStart + int(match->start)};
    }
    return std::nullopt;
}

void ComposerEditor::updateTrigger()
{
    const std::optional<std::pair<TriggerMatch, int>> found = triggerAtCaret();
    if (!found) {
        // With no trigger at the caret the dismissal is over, so one typed later at the same
        // position opens the popup again.
        m_dismissedTrigger = -1;
        setPopupOpen(false);
        return;
    }
    const auto &[match, triggerPosition] = *found;
    // The user closed the suggestions for this very trigger, so they stay closed while the caret
    // is still in it.
    if (triggerPosition == m_dismissedTrigger) {
        setPopupOpen(false);
        return;
    }
    m_dismissedTrigger = -1;
    // The suggestions get their query before the popup is announced as open.
    m_suggestions->update(match.trigger, triggerPosition, match.query);
    setPopupOpen(true);
}

void ComposerEditor::setPopupOpen(bool open)
{
    // Called on every caret move and edit; the early return lets the count change only when the
    // popup really opens or closes.
    if (open == m_popupOpen)
        return;
    m_popupOpen = open;
    if (open) {
        ++m_popupCount;
    } else {
        m_suggestions->close();
        m_popupCount = qMax(0, m_popupCount - 1);
    }
    Q_EMIT popupCountChanged();
}

void ComposerEditor::closeSuggestions()
{
    setPopupOpen(false);
}

void ComposerEditor::chooseSuggestion(int row)
{
    if (row < 0 || row >= int(m_suggestions->rows().size()))
        return;
    insertChip(m_suggestions->rows()[size_t(row)].chip);
}

// Replaces the trigger and its query with the chip and a space. In "hi @an" the trigger is at 3
// and the caret at 6: the chip lands at 3, the space at 4, and the caret ends at 5.
void ComposerEditor::insertChip(const Chip &chip)
{
    const int from = m_suggestions->triggerPosition();
    const int to = caret();
    if (!m_document || from < 0 || to < from)
        return;
    // One past the trigger asks for the format of the trigger character itself, so the space after
    // the chip carries the marks of the text around it.
    QTextCharFormat base = formatBefore(from + 1);
    base.clearProperty(QTextFormat::ObjectType);
    QTextCursor cursor(m_document);
    // The edit block makes removing the query and inserting the chip a single undo step.
    cursor.beginEditBlock();
    cursor.setPosition(from);
    // One space after the chip, whether or not one already followed the query.
    const int end = m_document->characterAt(to) == QLatin1Char(' ') ? to + 1 : to;
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    {
        QScopedValueRollback guard(m_applying, true);
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), chipFormat(chip));
        cursor.insertText(QStringLiteral(" "), base);
    }
    cursor.endEditBlock();
    setPopupOpen(false);
    setCaret(from + 2);
    refreshEmpty();
    Q_EMIT contentChanged();
}

void ComposerEditor::insertText(const QString &text)
{
    if (!m_document)
        return;
    const auto [start, end] = selection();
    QTextCursor cursor(m_document);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    QTextCharFormat format = formatBefore(start);
    // Text that took over a chip's format would itself be read as a chip.
    if (isChip(format))
        format = QTextCharFormat();
    cursor.insertText(text, format);
    setCaret(start + int(text.size()));
}

void ComposerEditor::insertHardBreak()
{
    if (!m_document)
        return;
    QTextBlock block = m_document->findBlock(caret());
    if (isCodeBlock(block)) {
        // Out of the code block: a new paragraph after its last line.
        const int id = block.blockFormat().intProperty(CodeBlockIdProperty);
        // Neighbouring code blocks can be separate ones; lines belong together only while they
        // share the id, so the search stops at the end of this one.
        while (block.next().isValid() && isCodeBlock(block.next()) &&
               block.next().blockFormat().intProperty(CodeBlockIdProperty) == id)
            block = block.next();
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock);
        // Default formats, or the new paragraph would carry on the code block's.
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        setCaret(cursor.position());
        return;
    }
    // A line separator breaks the line inside the block, so a list item or quote is not split in
    // two.
    insertText(QString(QChar::LineSeparator));
}

// Gives the format of the character just before the position; at the start of a block, where there
// is none, the block's own. To ask about the character at a position, pass that position plus one.
QTextCharFormat ComposerEditor::formatBefore(int position) const
{
    if (!m_document)
        return {};
    const QTextBlock block = m_document->findBlock(position);
    if (position <= block.position())
        return block.charFormat();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.isValid() && f.contains(position - 1))
            return f.charFormat();
    }
    return block.charFormat();
}

void ComposerEditor::copySelection(bool cut)
{
    if (!m_document)
        return;
    const auto [start, end] = selection();
    // Without a selection the clipboard keeps what it holds.
    if (start == end)
        return;
    QTextCursor cursor(m_document);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // The selection as a document of its own: its content text keeps the chips and marks for a
    // paste into a composer, its plain text shows chips as they read.
    QTextDocument part;
    QTextCursor(&part).insertFragment(cursor.selection());
    QString plain = cursor.selectedText();
    plain.replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
        .replace(QChar::LineSeparator, QLatin1Char('\n'));
    QString shown;
    // The replacements above swap one character for one, so this offset stays level with the
    // document and finds each object character's format there. Objects that are not chips are left
    // out of the plain text.
    int offset = start;
    for (QChar c : plain) {
        if (c == QChar::ObjectReplacementCharacter) {
            const QTextCharFormat f = formatBefore(offset + 1);
            shown += isChip(f) ? chipOf(f).shownText() : QString();
        } else {
            shown += c;
        }
        ++offset;
    }
    auto *mime = new QMimeData;
    mime->setData(contentMimeType, serializeMessageContent(part).toUtf8());
    mime->setText(shown);
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(mime);
    // Removed last, since the loop above reads chip formats from the document.
    if (cut)
        cursor.removeSelectedText();
}

void ComposerEditor::paste()
{
    paste(QGuiApplication::clipboard()->mimeData());
}

// Tries the richest form first: composer content, then an image, then local files, then plain
// text. An image that cannot be read, or links that are not local files, fall through to the next
// form.
void ComposerEditor::paste(const QMimeData *mime)
{
    if (!mime || !m_document)
        return;
    if (mime->hasFormat(contentMimeType)) {
        insertContentAt(QString::fromUtf8(mime->data(contentMimeType)));
        return;
    }
    if (mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (!image.isNull()) {
            Q_EMIT imagePasted(image);
            return;
        }
    }
    if (mime->hasUrls()) {
        QList<QUrl> files;
        for (const QUrl &url : mime->urls()) {
            if (url.isLocalFile())
                files.append(url);
        }
        if (!files.isEmpty()) {
            Q_EMIT filesPasted(files);
            return;
        }
    }
    if (mime->hasText()) {
        const auto [start, end] = selection();
        QTextCursor cursor(m_document);
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        QTextCharFormat format = formatBefore(start);
        if (isChip(format))
            format = QTextCharFormat();
        cursor.insertText(mime->text(), format);
        // Line ends become blocks, and a CR LF pair becomes one, so the caret comes from the
        // cursor and not from the text's length.
        setCaret(cursor.position());
    }
}

void ComposerEditor::insertContentAt(const QString &text)
{
    // Parsing fills a whole document, so the text is read into one of its own and then put in
    // place of the selection. Needs m_document, which paste() has checked.
    QTextDocument part;
    parseMessageContent(text, part, m_look);
    const auto [start, end] = selection();
    QTextCursor cursor(m_document);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertFragment(QTextDocumentFragment(&part));
    setCaret(cursor.position());
}

QVariantMap ComposerEditor::misspeltWordAt(int position) const
{
    if (!m_document || !m_spellChecker)
        return {};
    const QTextBlock block = m_document->findBlock(position);
    if (!block.isValid() || isCodeBlock(block))
        return {};
    const QString text = block.text();
    const int offset = position - block.position();
    for (const auto &word : SpellChecker::words(text)) {
        // Both ends count: a word at 4 of length 3 is found for offsets 4 to 7, so also with the
        // position right behind it.
        if (offset < word.start || offset > word.start + word.length)
            continue;
        const QString w = text.mid(word.start, word.length);
        if (m_spellChecker->knownState(w) != SpellChecker::Misspelt)
            return {};
        // The ends are document positions, as replaceWord() takes them, not offsets in the block.
        return {{QStringLiteral("word"), w},
                {QStringLiteral("start"), block.position() + word.start},
                {QStringLiteral("end"), block.position() + word.start + word.length},
                {QStringLiteral("suggestions"), m_spellChecker->suggestions(w)}};
    }
    return {};
}

// Expects the range misspeltWordAt() gave, with the text unchanged since, as the positions are
// used as they come.
void ComposerEditor::replaceWord(int start, int end, const QString &replacement)
{
    if (!m_document)
        return;
    QTextCursor cursor(m_document);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(replacement);
    setCaret(cursor.position());
}

} // namespace calvex::composer
