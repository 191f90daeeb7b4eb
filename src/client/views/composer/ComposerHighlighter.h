#pragma once

#include <QPointer>
#include <QSyntaxHighlighter>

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

protected:
    void highlightBlock(const QString &text) override;

private:
    void highlightCode(const QString &text, const QString &language);

    QPointer<SpellChecker> m_checker;
    QMetaObject::Connection m_checked;
};

} // namespace calvex::composer
