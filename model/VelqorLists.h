#pragma once

#include <QList>
#include <QString>

#include <initializer_list>

// A list of 32-bit integers that can keep itself sorted (ascending).
class TIntegerList
{
public:
    explicit TIntegerList(bool Sorted = false);
    virtual ~TIntegerList() = default;

    bool Sorted() const { return FSorted; }
    // True sorts the list first; False only clears the mode.
    void SetSorted(bool Value);
    // Ascending; nothing while in sorted mode already.
    virtual void Sort();

    int Count() const { return int(fItems.size()); }
    // Appends Value; in sorted mode the list is kept sorted.
    void Add(int Value);
    // At Index, without regard to order.
    void Insert(int Index, int Value);
    void Delete(int Index);
    void Clear();
    // Sorted: the lowest index holding Value (binary search); unsorted: the last index holding it.
    // -1 when absent.
    int IndexOf(int Value) const;
    bool Contains(int Value) const { return IndexOf(Value) >= 0; }
    // An index outside the list raises EListError.
    int Item(int Index) const;
    void SetItem(int Index, int Value);  // does not sort

    void AddIntegers(const TIntegerList& List, bool ClearList);
    void AddIntegers(std::initializer_list<int> Values, bool ClearList);
    // Comma-separated decimal numbers; a part that is no number raises EConvertError.
    void AddIntegers(const QString& Text, bool ClearList);

    const QList<int>& Items() const { return fItems; }

private:
    void CheckIndex(int Index) const;

    bool FSorted = false;
    bool fOutOfOrder = false;  // Insert or SetItem broke the order while sorted
    QList<int> fItems;
};
