/*
 * Looks a rendering up by its text, or makes and stores it, keeping the order of use in a list and
 * the way into it in a hash of iterators.
 */
#include "ContentCache.h"

namespace calvex {

RenderedContentPtr ContentCache::render(const QString &content)
{
    const auto found = m_index.constFind(content);
    if (found != m_index.cend()) {
        // Splicing relinks the node without copying it, so the iterator held by the index stays
        // valid.
        m_order.splice(m_order.begin(), m_order, found.value());
        return found.value()->rendered;
    }
    auto rendered = std::make_shared<const RenderedContent>(renderContent(content, m_palette));
    const qsizetype bytes = rendered->byteSize();
    m_order.push_front(Entry{content, rendered, bytes});
    m_index.insert(content, m_order.begin());
    m_bytes += bytes;
    while (m_index.size() > m_capacity) {
        m_bytes -= m_order.back().bytes;
        // The index entry goes first, since its key is read from the node freed next.
        m_index.remove(m_order.back().content);
        m_order.pop_back();
    }
    return rendered;
}

void ContentCache::setPalette(const ContentPalette &palette)
{
    if (palette == m_palette)
        return;
    m_palette = palette;
    clear();
}

void ContentCache::clear()
{
    m_index.clear();
    m_order.clear();
    m_bytes = 0;
}

ContentCache &ContentCache::shared()
{
    static ContentCache cache;
    return cache;
}

} // namespace calvex
