/*
 * Keeps two lookup tables of list items, one by UID and one by name key: AddItem fills them, and
 * Finish sorts them so that ByUID and ByName can binary-search them. An item hands a change of its
 * UID or name to its owner index through Free, because the sorted keys would then be stale. ByName
 * also keeps a small ring of recent lookups, misses included.
 */
#include "model/ZentavoList.h"

#include <algorithm>
#include <utility>

void TZentavoListIndex::AddItem(TZentavoListItem* item)
{
    fIndex.emplace_back(item->UID(), item);
    QString key = NameKey(item->GetName());
    // An item whose name gives an empty key is left out of the name table and can only be found by
    // UID.
    if (!key.isEmpty())
        fNameIndex.emplace_back(std::move(key), item);
}

void TZentavoListIndex::Finish()
{
    // Stable: among equal keys the first item in list order comes first.
    std::stable_sort(fIndex.begin(), fIndex.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort(fNameIndex.begin(), fNameIndex.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    fBuilt = true;
}

TZentavoListItem* TZentavoListIndex::ByName(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    // Recent entries match on the exact name, not its key; unused slots have a null Name and are
    // skipped.
    for (const TRecent& r : fRecent)
        if (!r.Name.isNull() && r.Name == name)
            return r.Item;
    const QString key = NameKey(name);
    auto it = std::lower_bound(fNameIndex.begin(), fNameIndex.end(), key,
                               [](const auto& entry, const QString& k) { return entry.first < k; });
    // The slots are reused in turn, and a miss is remembered too, with a null Item.
    TRecent& recent = fRecent[fNextRecent++ % std::size(fRecent)];
    recent.Item = !key.isEmpty() && it != fNameIndex.end() && it->first == key ? it->second : nullptr;
    // A name may lie in storage that does not outlive the call: keep a copy of its own.
    recent.Name = name.data_ptr().isMutable() ? name : QString(name.constData(), name.size());
    return recent.Item;
}

TZentavoListItem* TZentavoListIndex::ByUID(qint64 uid) const
{
    // 0 is never looked up and always gives null.
    if (uid == 0)
        return nullptr;
    // Needs Finish to have sorted fIndex; with duplicate UIDs, lower_bound finds the first, which
    // the stable sort keeps as the first in list order.
    auto it = std::lower_bound(fIndex.begin(), fIndex.end(), uid,
                               [](const auto& entry, qint64 k) { return entry.first < k; });
    return it != fIndex.end() && it->first == uid ? it->second : nullptr;
}

void TZentavoListItem::SetUID(qint64 value)
{
    if (fUID == value)
        return;
    fUID = value;
    // The sorted index still holds the old UID, so the owner is told through Free.
    if (fOwnerIndex)
        fOwnerIndex->Free();
}

void TZentavoListItem::NameChanged()
{
    if (fOwnerIndex)
        fOwnerIndex->Free();
}
