#pragma once

#include <QString>

#include <vector>

namespace calvex {

// The workspace's in-app history, kept as a browser keeps one: navigating adds an entry after the
// current one and drops everything forward of it, replacing changes the current entry in place,
// back and forward move between entries. The oldest entries go beyond `maxEntries`.
class NavigationHistory
{
public:
    static constexpr int maxEntries = 100;

    explicit NavigationHistory(QString start = QStringLiteral("/"));

    const QString &current() const { return m_entries[size_t(m_index)]; }
    void navigate(const QString &path);
    void replace(const QString &path);
    // False when there is nothing that way.
    bool back();
    bool forward();
    bool canGoBack() const { return m_index > 0; }
    bool canGoForward() const { return m_index + 1 < int(m_entries.size()); }

    const std::vector<QString> &entries() const { return m_entries; }
    int index() const { return m_index; }

private:
    std::vector<QString> m_entries;
    int m_index = 0;
};

} // namespace calvex
