#pragma once

#include <QRandomGenerator>
#include <QString>

// Damages `text` by `edits` random edits, each one of the first `kinds` of: a character removed, one
// inserted, one replaced (both from `alphabet`), the text cut short, a piece of it copied elsewhere.
// For the tests that throw damaged JSON at a reader and compare what it accepts with QJsonDocument.
inline void damageText(QString &text, const QString &alphabet, int edits, int kinds, QRandomGenerator &rng)
{
    for (; edits > 0 && !text.isEmpty(); --edits) {
        const int at = rng.bounded(int(text.size()));
        const QChar c = alphabet[rng.bounded(int(alphabet.size()))];
        switch (rng.bounded(kinds)) {
        case 0:
            text.remove(at, 1);
            break;
        case 1:
            text.insert(at, c);
            break;
        case 2:
            text[at] = c;
            break;
        case 3:
            text.truncate(at);
            break;
        case 4:
            text.insert(at, text.mid(rng.bounded(int(text.size())), 1 + rng.bounded(6)));
            break;
        }
    }
}
