/*
 * Keeps a name-to-integer map as two parallel lists in case-insensitive order, found by binary
 * search and kept paired by every insert and delete. It also matches names against wildcard masks
 * and filters a folder's entries: ListFiles reads the entries, MatchesFileMask folds case and
 * calls MatchFrom, and Attributes turns each entry's properties into the classic attribute bits
 * used for filtering.
 */
#include "model/VelqorUtils.h"

#include "platform/core/Exception.h"
#include "platform/core/Format.h"

#include <QDir>
#include <QFileInfo>

// ---------------------------------------------------------------------------------------------
// TStringIntList

const QString& TStringIntList::Strings(int Index) const
{
    CheckIndex(Index);
    return fNames[Index];
}

// On a miss, lo ends at the insertion point. With names alpha and delta and Name "Beta": mid 0
// compares below, so lo becomes 1; mid 1 compares above, so hi becomes 0; the loop stops and 1 is
// returned.
int TStringIntList::Find(const QString& Name, bool& Found) const
{
    int lo = 0;
    int hi = Count() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = QString::compare(fNames[mid], Name, Qt::CaseInsensitive);
        if (c == 0) {
            Found = true;
            return mid;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    Found = false;
    return lo;
}

int TStringIntList::IndexOf(const QString& Name) const
{
    bool found = false;
    const int index = Find(Name, found);
    return found ? index : -1;
}

int TStringIntList::TryGetValue(const QString& Name, int Default) const
{
    const int index = IndexOf(Name);
    return index >= 0 ? fValues[index] : Default;
}

void TStringIntList::SetByName(const QString& Name, int Value)
{
    bool found = false;
    const int index = Find(Name, found);
    if (found) {
        fValues[index] = Value;
    } else {
        // Inserting at Find's point keeps the order the binary search relies on, and the name and
        // value go in at the same index so they stay paired.
        fNames.insert(index, Name);
        fValues.insert(index, Value);
    }
}

int TStringIntList::ByIndex(int Index) const
{
    CheckIndex(Index);
    return fValues[Index];
}

void TStringIntList::SetByIndex(int Index, int Value)
{
    CheckIndex(Index);
    fValues[Index] = Value;
}

int TStringIntList::Add(const QString& Name, int Value)
{
    bool found = false;
    const int index = Find(Name, found);
    if (!found) {
        fNames.insert(index, Name);
        fValues.insert(index, Value);
    }
    return index;
}

void TStringIntList::Delete(int Index)
{
    CheckIndex(Index);
    fNames.removeAt(Index);
    fValues.removeAt(Index);
}

void TStringIntList::Clear()
{
    fNames.clear();
    fValues.clear();
}

void TStringIntList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(Format("List index out of bounds (%d)", {Index}));
}

// ---------------------------------------------------------------------------------------------
// Files

namespace {

bool MatchFrom(const QString& name, const QString& mask)
{
    // Greedy match with one backtrack point for the last "*".
    qsizetype n = 0, m = 0, starM = -1, starN = 0;
    // After a mismatch, the last "*" takes one more character and matching retries just after it.
    // For name "ab.txt" and mask "*.txt": the star first takes nothing and "." fails on "a"; it
    // then takes "a" and fails on "b"; with "ab" taken, ".txt" matches to the end.
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == QLatin1Char('?') || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            starM = m++;
            starN = n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "abc" matches "abc*".
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

int Attributes(const QFileInfo& info)
{
    int attr = 0;
    // Only the hidden, directory and system bits filter entries in ListFiles; read-only is
    // reported but does not exclude an entry.
    if (info.fileName().startsWith(QLatin1Char('.')))
        attr |= faHidden;
    if (info.isDir())
        attr |= faDirectory;
    else if (!info.isFile())
        attr |= faSysFile;
    if (!info.isWritable())
        attr |= faReadOnly;
    return attr;
}

}  // namespace

bool MatchesFileMask(const QString& Name, const QString& Mask)
{
    const QString name = Name.toCaseFolded();
    const QString mask = Mask.toCaseFolded();
    // For example, "readme" against "*.*" fails the plain match for want of a dot, then matches
    // the chopped mask "*".
    if (MatchFrom(name, mask))
        return true;
    // "name.*" also matches a name without extension, and "*.*" every name.
    return mask.endsWith(QLatin1String(".*")) && !name.contains(QLatin1Char('.')) && MatchFrom(name, mask.chopped(2));
}

bool ListFiles(const QString& Folder, const QString& Mask, int Attr, bool FullPath, bool ClearList, QStringList& List)
{
    if (ClearList)
        List.clear();
    // A folder part in the mask is searched; the names found are given as the plain search gives them.
    QString searchFolder = Folder;
    QString fileMask = Mask;
    const qsizetype slash = Mask.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
        searchFolder = Folder + QLatin1Char('/') + Mask.left(slash);
        fileMask = Mask.mid(slash + 1);
    }
    // A mask ending in "/" leaves no file part, so the search ends with no match.
    if (fileMask.isEmpty())
        return false;
    const QDir dir(searchFolder);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    const int special = faHidden | faSysFile | faDirectory;
    const QString prefix = Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
    bool found = false;
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        if (!MatchesFileMask(name, fileMask))
            continue;
        // An entry is dropped when it carries a filtered bit the caller did not ask for. With Attr
        // 0, a directory gives faDirectory & ~0, which is non-zero, so it is skipped; faAnyFile
        // covers every bit, so nothing is skipped.
        if ((Attributes(info) & special & ~Attr) != 0)
            continue;
        List.append(FullPath ? prefix + name : name);
        found = true;
    }
    return found;
}
