#pragma once

#include "ContentParts.h"

#include <QHash>
#include <QString>

#include <list>

namespace calvex {

// Renderings by content text, so that a message drawn again (scrolled back into view, rebuilt by
// its list, shown in the pins panel) costs one lookup. The least recently used renderings go once
// the cache holds `capacity` of them. The palette is the cache's: a new one (the theme switched)
// drops every rendering made with the old.
class ContentCache
{
public:
    explicit ContentCache(qsizetype capacity = 4000) : m_capacity(qMax<qsizetype>(capacity, 1)) {}

    RenderedContentPtr render(const QString &content);
    void setPalette(const ContentPalette &palette);
    const ContentPalette &palette() const { return m_palette; }

    qsizetype size() const { return m_index.size(); }
    // Bytes held by the renderings (not the content texts, which are shared with their messages).
    qsizetype byteSize() const { return m_bytes; }
    void clear();

    // The interface's cache.
    static ContentCache &shared();

private:
    struct Entry
    {
        QString content;
        RenderedContentPtr rendered;
        qsizetype bytes;
    };

    qsizetype m_capacity;
    ContentPalette m_palette;
    std::list<Entry> m_order; // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
    qsizetype m_bytes = 0;
};

} // namespace calvex
