/*
 * Keeps a list of ints that can hold itself ascending. In sorted mode Add inserts at the upper
 * bound of equal values and IndexOf binary-searches; Insert and SetItem only set fOutOfOrder, and
 * the next Add sorts the whole list. Calls taking an index raise EListError when it lies outside
 * the list.
 */
#include "model/VelqorLists.h"

#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/NumberText.h"

#include <algorithm>

TIntegerList::TIntegerList(bool Sorted)
{
    SetSorted(Sorted);
}

void TIntegerList::SetSorted(bool Value)
{
    // Sort runs before FSorted is set, since Sort does nothing once the mode is on.
    if (Value && !FSorted) {
        Sort();
        fOutOfOrder = false;
    }
    FSorted = Value;
}

void TIntegerList::Sort()
{
    if (FSorted || fItems.size() < 2)
        return;
    std::sort(fItems.begin(), fItems.end());
}

void TIntegerList::Add(int Value)
{
    if (!FSorted) {
        fItems.append(Value);
        return;
    }
    if (fOutOfOrder) {
        // The whole list is sorted anew, as switching the mode off and on does.
        fItems.append(Value);
        std::sort(fItems.begin(), fItems.end());
        fOutOfOrder = false;
        return;
    }
    // The upper bound puts Value after its equals: adding 3 to [1,3,3,5] inserts it at index 3.
    fItems.insert(std::upper_bound(fItems.begin(), fItems.end(), Value), Value);
}

void TIntegerList::Insert(int Index, int Value)
{
    // Index may equal Count, which appends.
    if (Index < 0 || Index > Count())
        throw EListError(Format("List index out of bounds (%d)", {Index}));
    fItems.insert(Index, Value);
    if (FSorted)
        fOutOfOrder = true;
}

void TIntegerList::Delete(int Index)
{
    CheckIndex(Index);
    fItems.removeAt(Index);
}

void TIntegerList::Clear()
{
    fItems.clear();
    fOutOfOrder = false;
}

int TIntegerList::IndexOf(int Value) const
{
    if (FSorted) {
        auto it = std::lower_bound(fItems.begin(), fItems.end(), Value);
        // The lower bound finds the lowest index of Value.
        return (it != fItems.end() && *it == Value) ? int(it - fItems.begin()) : -1;
    }
    return int(fItems.lastIndexOf(Value));
}

int TIntegerList::Item(int Index) const
{
    CheckIndex(Index);
    return fItems[Index];
}

void TIntegerList::SetItem(int Index, int Value)
{
    CheckIndex(Index);
    fItems[Index] = Value;
    if (FSorted)
        fOutOfOrder = true;
}

void TIntegerList::AddIntegers(const TIntegerList& List, bool ClearList)
{
    // Copied first, because Clear would otherwise empty the source when List is this list.
    const QList<int> values = List.fItems;  // List may be this list
    if (ClearList)
        Clear();
    for (int v : values)
        Add(v);
}

void TIntegerList::AddIntegers(std::initializer_list<int> Values, bool ClearList)
{
    if (ClearList)
        Clear();
    for (int v : Values)
        Add(v);
}

void TIntegerList::AddIntegers(const QString& Text, bool ClearList)
{
    QList<int> values;
    // Empty parts are skipped: "1,,2, " adds 1 and 2. Every part is parsed before Clear, so a bad
    // number leaves the list unchanged.
    for (const QString& part : Text.split(QLatin1Char(','))) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            values.append(StrToInt(t));
    }
    if (ClearList)
        Clear();
    for (int v : values)
        Add(v);
}

void TIntegerList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(Format("List index out of bounds (%d)", {Index}));
}
