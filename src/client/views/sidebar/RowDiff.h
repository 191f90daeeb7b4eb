#pragma once

#include <QAbstractItemModel>

#include <algorithm>
#include <vector>

namespace calvex {

// For a list model whose rows are a vector of comparable entries, replaced as a whole by the rule
// that computes them. The model befriends RowDiff, which calls its row-change announcements. The replacement
// is announced as the smallest change around a common head and tail: nothing, one moved row, or the differing
// middle removed and inserted, so that views keep their delegates and their scroll position instead of
// rebuilding on a reset.
struct RowDiff
{
    template <typename Model, typename T>
    static void replaceRows(Model &model, std::vector<T> &current, std::vector<T> next)
    {
        const size_t shorter = std::min(current.size(), next.size());
        size_t head = 0;
        while (head < shorter && current[head] == next[head])
            ++head;
        size_t tail = 0;
        while (tail < shorter - head && current[current.size() - 1 - tail] == next[next.size() - 1 - tail])
            ++tail;
        const int removed = int(current.size() - head - tail);
        const int inserted = int(next.size() - head - tail);
        const int first = int(head);
        if (removed == 0 && inserted == 0)
            return;
        if (removed == inserted && removed > 1 && moveOne(model, current, next, first, removed))
            return;
        if (removed > 0) {
            model.beginRemoveRows({}, first, first + removed - 1);
            current.erase(current.begin() + first, current.begin() + first + removed);
            model.endRemoveRows();
        }
        if (inserted > 0) {
            model.beginInsertRows({}, first, first + inserted - 1);
            current.insert(current.begin() + first, next.begin() + first, next.begin() + first + inserted);
            model.endInsertRows();
        }
    }

    // One row taken from one end of the differing middle to the other: a conversation with a new
    // message rising to the top of its list.
    template <typename Model, typename T>
    static bool moveOne(Model &model, std::vector<T> &current, const std::vector<T> &next, int first,
                        int count)
    {
        const auto cur = current.begin() + first;
        const auto nxt = next.begin() + first;
        const int last = first + count - 1;
        if (cur[count - 1] == nxt[0] && std::equal(cur, cur + count - 1, nxt + 1)) {
            model.beginMoveRows({}, last, last, {}, first);
            std::rotate(cur, cur + count - 1, cur + count);
            model.endMoveRows();
            return true;
        }
        if (cur[0] == nxt[count - 1] && std::equal(cur + 1, cur + count, nxt)) {
            model.beginMoveRows({}, first, first, {}, last + 1);
            std::rotate(cur, cur + 1, cur + count);
            model.endMoveRows();
            return true;
        }
        return false;
    }
};

} // namespace calvex
