#pragma once

#include <QColor>
#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextBlock>

#include <vector>

namespace calvex::composer {

class SpellChecker;

// Paints what the document's formats do not hold: syntax colours in code blocks (keywords,
// strings, comments, numbers of the common languages) and the underline of misspelt words
// everywhere else. Only the layout's extra formats change, never the content.
class ComposerHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    ComposerHighlighter(QTextDocument *document, SpellChecker *checker);
    void setSpellChecker(SpellChecker *checker);
    void setMisspeltColor(const QColor &color);

protected:
    void highlightBlock(const QString &text) override;

private:
    void highlightCode(const QString &text, const QString &language);
    void repaintWaiting();

    QPointer<SpellChecker> m_checker;
    QColor m_misspelt = QColor(0xdc, 0x26, 0x26);
    QList<QMetaObject::Connection> m_connections;
    // Blocks painted while some of their words were still being checked: the only ones an answer
    // can change, so the only ones painted again (a whole pass re-lays out the whole text).
    std::vector<QTextBlock> m_waiting;
};

} // namespace calvex::composer
