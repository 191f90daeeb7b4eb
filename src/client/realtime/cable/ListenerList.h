#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace calvex {

// A list of callbacks that may be changed from inside one of its own callbacks: a listener may
// remove itself or another one, add a new one, or even destroy the object that owns the list,
// while the list is being called. Removed entries are only marked during a call and swept
// afterwards, so the callback that is running is never destroyed under its own feet; entries added
// during a call are first called on the next one. Calling costs no allocation, which matters on the
// message path of the cable.
template <typename... Args>
class ListenerList
{
public:
    using Callback = std::function<void(Args...)>;

    ListenerList() : d(std::make_shared<Data>()) {}
    ListenerList(const ListenerList &) = delete;
    ListenerList &operator=(const ListenerList &) = delete;

    // Adds a callback; `owner` groups callbacks so that they can be removed together.
    quint64 add(Callback callback, quint64 owner = 0)
    {
        const quint64 id = d->nextId++;
        d->entries.push_back({id, owner, std::make_unique<Callback>(std::move(callback))});
        ++d->live;
        return id;
    }

    bool remove(quint64 id)
    {
        for (auto &entry : d->entries)
            if (id != 0 && entry.id == id) {
                d->drop(entry);
                return true;
            }
        return false;
    }

    void removeOwnedBy(quint64 owner)
    {
        for (auto &entry : d->entries)
            if (entry.id != 0 && entry.owner == owner)
                d->drop(entry);
    }

    void clear()
    {
        for (auto &entry : d->entries)
            if (entry.id != 0)
                d->drop(entry);
    }

    int size() const { return d->live; }
    bool isEmpty() const { return d->live == 0; }

    // Calls every callback in the order they were added. Returns false when the list was destroyed
    // by one of them (its owner is gone too, then, and must not be touched any more).
    bool call(Args... args)
    {
        // Keeps the entries alive should a callback destroy the list's owner.
        std::shared_ptr<Data> data = d;
        ++data->depth;
        const std::size_t count = data->entries.size();
        for (std::size_t i = 0; i < count && !data->orphaned; ++i) {
            // The vector may grow during the call, so the entry is looked up again each time; the
            // callback object itself lives on the heap and does not move.
            if (data->entries[i].id == 0)
                continue;
            Callback *callback = data->entries[i].callback.get();
            (*callback)(args...);
        }
        if (--data->depth == 0 && data->swept)
            data->sweep();
        return !data->orphaned;
    }

    ~ListenerList() { d->orphaned = true; }

private:
    struct Entry
    {
        quint64 id;
        quint64 owner;
        std::unique_ptr<Callback> callback;
    };

    struct Data
    {
        std::vector<Entry> entries;
        quint64 nextId = 1;
        int live = 0;
        int depth = 0;
        bool swept = false;
        bool orphaned = false;

        void drop(Entry &entry)
        {
            entry.id = 0;
            --live;
            swept = true;
            if (depth == 0)
                sweep();
        }
        void sweep()
        {
            std::erase_if(entries, [](const Entry &entry) { return entry.id == 0; });
            swept = false;
        }
    };

    std::shared_ptr<Data> d;
};

} // namespace calvex
