#pragma once

#include "platform/core/Exception.h"
#include "platform/core/Format.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

// What happened to an item of a TObjectList, reported to Notify.
enum TListNotification : int { lnAdded, lnExtracted, lnDeleted };

// The classic owning object list: items are owned and freed by the list, positions start at 0
// and a bad position raises EListError "List index out of bounds (%d)". Subclasses learn of
// every addition, extraction and deletion through Notify.
template <typename T>
class TObjectList
{
    using Storage = std::vector<std::unique_ptr<T>>;

public:
    // Iterates the items as T*.
    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T* const*;
        using reference = T*;

        const_iterator() = default;
        explicit const_iterator(typename Storage::const_iterator it) : fIt(it) {}
        T* operator*() const { return fIt->get(); }
        const_iterator& operator++() { ++fIt; return *this; }
        const_iterator operator++(int) { auto old = *this; ++fIt; return old; }
        const_iterator& operator--() { --fIt; return *this; }
        const_iterator& operator+=(difference_type n) { fIt += n; return *this; }
        const_iterator operator+(difference_type n) const { return const_iterator(fIt + n); }
        difference_type operator-(const const_iterator& o) const { return fIt - o.fIt; }
        bool operator==(const const_iterator& o) const = default;

    private:
        typename Storage::const_iterator fIt;
    };

    TObjectList() = default;
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;
    // Derived lists run their own Notify through Clear in their destructors when they need it;
    // here the items are freed without notification.
    virtual ~TObjectList() = default;

    int Count() const { return int(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }
    T* Items(int index) const { CheckIndex(index); return fItems[size_t(index)].get(); }
    T* operator[](int index) const { return Items(index); }
    T* First() const { return Items(0); }
    T* Last() const { return Items(Count() - 1); }

    const_iterator begin() const { return const_iterator(fItems.cbegin()); }
    const_iterator end() const { return const_iterator(fItems.cend()); }

    // Appends the item and returns it; the list owns it from now on.
    T* Add(std::unique_ptr<T> item) { return Insert(Count(), std::move(item)); }

    T* Insert(int index, std::unique_ptr<T> item)
    {
        if (index < 0 || index > Count())
            ThrowIndexError(index);
        T* p = item.get();
        fItems.insert(fItems.begin() + index, std::move(item));
        Notify(p, lnAdded);
        return p;
    }

    int IndexOf(const T* item) const
    {
        for (size_t i = 0; i < fItems.size(); ++i)
            if (fItems[i].get() == item)
                return int(i);
        return -1;
    }

    // Frees the item at the position.
    void Delete(int index)
    {
        CheckIndex(index);
        std::unique_ptr<T> item = std::move(fItems[size_t(index)]);
        fItems.erase(fItems.begin() + index);
        Notify(item.get(), lnDeleted);
    }

    // Frees the item; returns its former position, -1 when it is not in the list.
    int Remove(const T* item)
    {
        const int index = IndexOf(item);
        if (index >= 0)
            Delete(index);
        return index;
    }

    // Takes the item out without freeing it; null when it is not in the list.
    std::unique_ptr<T> Extract(const T* item)
    {
        const int index = IndexOf(item);
        if (index < 0)
            return nullptr;
        return ExtractAt(index);
    }

    std::unique_ptr<T> ExtractAt(int index)
    {
        CheckIndex(index);
        std::unique_ptr<T> item = std::move(fItems[size_t(index)]);
        fItems.erase(fItems.begin() + index);
        Notify(item.get(), lnExtracted);
        return item;
    }

    void Clear()
    {
        while (!fItems.empty())
            Delete(Count() - 1);
    }

    void Move(int curIndex, int newIndex)
    {
        CheckIndex(curIndex);
        CheckIndex(newIndex);
        if (curIndex == newIndex)
            return;
        auto first = fItems.begin();
        if (curIndex < newIndex)
            std::rotate(first + curIndex, first + curIndex + 1, first + newIndex + 1);
        else
            std::rotate(first + newIndex, first + curIndex, first + curIndex + 1);
    }

    void Exchange(int index1, int index2)
    {
        CheckIndex(index1);
        CheckIndex(index2);
        std::swap(fItems[size_t(index1)], fItems[size_t(index2)]);
    }

    // Stable sort by a "less" predicate on T*.
    template <typename Less>
    void Sort(Less less)
    {
        std::stable_sort(fItems.begin(), fItems.end(),
                         [&](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) { return less(a.get(), b.get()); });
    }

protected:
    virtual void Notify(T* /*item*/, TListNotification /*action*/) {}

private:
    void CheckIndex(int index) const
    {
        if (index < 0 || index >= Count())
            ThrowIndexError(index);
    }
    [[noreturn]] static void ThrowIndexError(int index)
    {
        throw EListError(Format("List index out of bounds (%d)", {index}));
    }

    Storage fItems;
};
