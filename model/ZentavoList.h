#pragma once

#include "platform/core/ObjectList.h"
#include "model/ModelChange.h"

#include <QString>

#include <utility>
#include <vector>

class TTreeFilerNode;
class TZentavo;
class TZentavoListItem;

// The two lookup indexes of a TZentavoList: UID → item and name → item (names as users read
// them: case and surrounding blanks ignored). Built together on the first lookup, freed by every
// change of the list or of an item's name or UID.
class TZentavoListIndex
{
public:
    // The key a name is found by: two names with one key are one name to the user. Empty for a
    // blank name, which names nothing.
    static QString NameKey(const QString& Name) { return Name.trimmed().toCaseFolded(); }

    void Free()
    {
        fBuilt = false;
        fIndex.clear();
        fNameIndex.clear();
        for (TRecent& r : fRecent)
            r = TRecent();
    }
    bool Built() const { return fBuilt; }

    template <typename Range>
    void Build(const Range& items)
    {
        Free();
        for (TZentavoListItem* item : items)
            AddItem(item);
        Finish();
    }

    // The first item in list order with that name as NameKey reads it; null when none.
    TZentavoListItem* ByName(const QString& name) const;
    // The first item in list order with that UID; null for UID 0 (no identifier) or none.
    TZentavoListItem* ByUID(qint64 uid) const;

private:
    void AddItem(TZentavoListItem* item);
    void Finish();

    bool fBuilt = false;
    // Many items carry UID 0 (no identifier): duplicates are kept, in list order.
    std::vector<std::pair<qint64, TZentavoListItem*>> fIndex;
    std::vector<std::pair<QString, TZentavoListItem*>> fNameIndex;  // case-folded names
    // The last few names asked for and their answers: a load asks for the same few names again
    // and again (each activity's task), and folding the case costs more than the search.
    struct TRecent
    {
        QString Name;
        TZentavoListItem* Item = nullptr;
    };
    mutable TRecent fRecent[8];
    mutable unsigned fNextRecent = 0;
};

// Base of the named items that TZentavoList holds: tasks, invoices and report set-ups.
class TZentavoListItem
{
public:
    TZentavoListItem() = default;
    TZentavoListItem(const TZentavoListItem&) = delete;
    TZentavoListItem& operator=(const TZentavoListItem&) = delete;
    virtual ~TZentavoListItem() = default;

    qint64 UID() const { return fUID; }
    void SetUID(qint64 value);

    virtual QString GetName() const { return QString(); }
    // Whether the item stores its UID in the data file.
    virtual bool HasUID() const { return false; }

    // "UID" as "$%.8x" when HasUID; the items' own writers call it first.
    void WriteUIDToFiler(TTreeFilerNode* Filer) const;
    // "UID" when HasUID: decimal or "$"-hexadecimal; missing or empty draws a new identifier
    // from Root. Raises EConvertError for any other text.
    void ReadUIDFromFiler(const TTreeFilerNode* Filer, TZentavo* Root);

protected:
    // Subclasses call this whenever the text GetName answers changes.
    void NameChanged();

private:
    template <typename>
    friend class TZentavoList;

    qint64 fUID = 0;
    TZentavoListIndex* fOwnerIndex = nullptr;
};

// Owning list of named items with on-demand lookup indexes.
template <typename T>
class TZentavoList : public TObjectList<T>
{
public:
    ~TZentavoList() override
    {
        for (T* item : *this)
            static_cast<TZentavoListItem*>(item)->fOwnerIndex = nullptr;
    }

    T* GetByName(const QString& aName) const { return static_cast<T*>(Index().ByName(aName)); }
    bool HasItemByName(const QString& aName) const { return GetByName(aName) != nullptr; }
    T* GetByUID(qint64 aUID) const { return static_cast<T*>(Index().ByUID(aUID)); }

    // aName when no item has it, else "aName (n)" with the first free n from 1.
    QString GetUniqueName(const QString& aName) const
    {
        if (!HasItemByName(aName))
            return aName;
        for (int n = 1;; ++n) {
            const QString candidate = Format("%s (%d)", {aName, n});
            if (!HasItemByName(candidate))
                return candidate;
        }
    }

    // Frees the indexes; the next lookup rebuilds them.
    void FreeIndexes() { fIndexes.Free(); }

protected:
    void Notify(T* item, TListNotification action) override
    {
        auto* base = static_cast<TZentavoListItem*>(item);
        base->fOwnerIndex = action == lnAdded ? &fIndexes : nullptr;
        fIndexes.Free();
        NotifyModelChange(csListItem, action == lnAdded ? caAdded : caRemoving, item);
    }

private:
    const TZentavoListIndex& Index() const
    {
        if (!fIndexes.Built())
            fIndexes.Build(*this);
        return fIndexes;
    }

    mutable TZentavoListIndex fIndexes;
};
