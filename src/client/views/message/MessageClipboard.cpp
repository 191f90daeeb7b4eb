/*
 * Puts the given text on the system clipboard, replacing what it held.
 */
#include "MessageClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace calvex {

void MessageClipboard::copy(const QString &text) const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace calvex
