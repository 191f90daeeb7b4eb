/*
 * Keeps a list of paths that is never empty and an index that stays inside it, which current() and
 * replace() rely on.
 */
#include "NavigationHistory.h"

namespace calvex {

NavigationHistory::NavigationHistory(QString start) : m_entries{std::move(start)} {}

void NavigationHistory::navigate(const QString &path)
{
    // From a, b, c at index 0, navigating to d leaves a, d at index 1.
    m_entries.resize(size_t(m_index) + 1);
    m_entries.push_back(path);
    if (m_entries.size() > size_t(maxEntries))
        m_entries.erase(m_entries.begin(), m_entries.end() - maxEntries);
    m_index = int(m_entries.size()) - 1;
}

void NavigationHistory::replace(const QString &path)
{
    m_entries[size_t(m_index)] = path;
}

bool NavigationHistory::back()
{
    if (!canGoBack())
        return false;
    --m_index;
    return true;
}

bool NavigationHistory::forward()
{
    if (!canGoForward())
        return false;
    ++m_index;
    return true;
}

} // namespace calvex
