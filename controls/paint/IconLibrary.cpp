/*
 * Reads icon library files into name-ordered lists of multi-image icons. LibraryKind sniffs the
 * executable header, and LoadFromFile picks the 32-bit or 16-bit reader from it. The reader's
 * Execute fills its own unsorted TIconList, and only on success are those icons moved into the
 * library's sorted list. The 16-bit reader parses the NE resource table by hand and throws on
 * damage, which Execute turns into False and an error message. The 32-bit reader walks the group
 * icon resources through TResourceModule. Every name lookup ignores case.
 */
#include "controls/paint/IconLibrary.h"

#include "controls/paint/ResourceModule.h"
#include "platform/core/AnsiCodePage.h"
#include "platform/core/ByteReader.h"
#include "platform/core/Format.h"
#include "platform/core/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace {

enum TLibraryKind { lkNone, lk32Bit, lk16Bit };

// Case-insensitive ordering shared by insertion, search and sorting, so a sorted list stays
// searchable by binary search.
bool LessName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

// The whole file, or nothing when it cannot be read or is too large to be a library.
QByteArray ReadLibraryFile(const QString& fileName)
{
    QByteArray bytes;
    return ReadFileBounded(fileName, TResourceModule::MaxFileSize, bytes) == brRead ? bytes : QByteArray();
}

TLibraryKind LibraryKind(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return lkNone;
    // The new header's position is a 16-bit value: it lies in the first 64 KiB.
    const QByteArray head = file.read(65536 + 2);
    // A read past the end of the head raises EReadError, which ends in lkNone below; a 40-byte
    // file starting with MZ is one such case.
    try {
        const TByteReader r(head);
        if (!head.startsWith("MZ"))
            return lkNone;
        // Offset 60 holds the 32-bit position of the new header.
        const quint32 offset = r.U32At(60);
        if (offset > 0xFFFF)
            return lkNone;
        const quint16 signature = r.U16At(offset);
        if (signature == 0x4550)  // "PE"
            return lk32Bit;
        if (signature == 0x454E)  // "NE"
            return lk16Bit;
    } catch (const EReadError&) {
    }
    return lkNone;
}

} // namespace

int TIconList::AddIcon(const QString& iconName, std::unique_ptr<TAdvancedIcon> icon)
{
    // An empty name is replaced by one numbered from the count plus one, so an unnamed icon added
    // to a list of two gets number 3.
    const QString name = iconName.isEmpty() ? Format("Icon %000d", {Count() + 1}) : iconName;
    auto at = fItems.end();
    // upper_bound puts a new name after any equal ones, so duplicate names stay in the order they
    // were added; an unsorted list just appends.
    if (fSorted)
        at = std::upper_bound(fItems.begin(), fItems.end(), name,
                              [](const QString& n, const auto& item) { return LessName(n, item.first); });
    at = fItems.emplace(at, name, std::move(icon));
    // The returned index is the icon's position after insertion, which in a sorted list may lie
    // before icons added earlier.
    return int(at - fItems.begin());
}

int TIconList::IndexOf(const QString& name) const
{
    if (fSorted) {
        // lower_bound lands on the first of several equal names, as the linear scan below also
        // returns the first match.
        const auto at = std::lower_bound(fItems.begin(), fItems.end(), name,
                                         [](const auto& item, const QString& n) { return LessName(item.first, n); });
        if (at != fItems.end() && at->first.compare(name, Qt::CaseInsensitive) == 0)
            return int(at - fItems.begin());
        return -1;
    }
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TAdvancedIcon* TIconList::Find(const QString& name) const
{
    const int index = IndexOf(name);
    return index < 0 ? nullptr : Icons(index);
}

void TIconList::Sort()
{
    // stable_sort keeps icons with equal names in their previous relative order.
    std::stable_sort(fItems.begin(), fItems.end(), [](const auto& a, const auto& b) { return LessName(a.first, b.first); });
    fSorted = true;
}

void TIconList::TakeAll(TIconList& source)
{
    // The entries are moved out, leaving empty pointers in source, so its list is cleared right
    // after; a sorted receiver is sorted again since appended names can be out of order.
    for (auto& item : source.fItems)
        fItems.push_back(std::move(item));
    source.fItems.clear();
    if (fSorted)
        Sort();
}

TICLReader::~TICLReader() = default;

bool T32BitReader::Execute()
{
    // Our parser of the file's resources stands in for loading it as a data-only module.
    const std::unique_ptr<TResourceModule> module = TResourceModule::Load(FFilename);
    if (!module)
        return false;
    int images = 0;
    // Type 14 selects the group icon resources; icons are added in the order Names returns them.
    for (const TResourceName& name : module->Names(14)) {
        auto icon = std::make_unique<TAdvancedIcon>();
        if (!icon->LoadFromResource(*module, name))
            continue;  // a damaged group directory: that icon only is left out
        // The image total across all icons is checked after each group; passing MaxLibraryImages
        // fails the whole read, and LoadFromFile then keeps its old icons.
        images += icon->Count();
        if (images > MaxLibraryImages)
            return false;
        FIcons.AddIcon(name.Text(), std::move(icon));
    }
    return true;
}

bool T16BitReader::Execute()
{
    // Cleared first so a successful read reports no stale message.
    fErrorMessage.clear();
    try {
        Read();
        return true;
    } catch (const EICLReadError& e) {
        fErrorMessage = e.Message();
    } catch (const EReadError& e) {
        fErrorMessage = e.Message();
    }
    // A throw can come after some icons were added; they are dropped so a failed read leaves an
    // empty list.
    FIcons.Clear();
    return false;
}

void T16BitReader::Read()
{
    // An unreadable or oversized file yields empty bytes, which fail the MZ check below with "Not
    // a valid ICL File".
    const QByteArray bytes = ReadLibraryFile(FFilename);
    TByteReader r(bytes);
    const auto fail = [](const char* message) { throw EICLReadError(QString::fromLatin1(message)); };

    // 1. Headers.
    if (!bytes.startsWith("MZ"))
        fail("Not a valid ICL File");
    // The NE header's position, read here as 16 bits at offset 60; a value below 60 is refused.
    const qint64 ne = r.U16At(60);
    if (ne < 60)
        fail("Invalid Windows 16 Offset");
    if (r.U16At(ne) != 0x454E)
        fail("Invalid Windows 16 Header");
    // Both table offsets here are relative to the NE header, and a zero offset for either one
    // fails the read.
    const qint64 resourceTable = r.U16At(ne + 36);
    if (resourceTable == 0)
        fail("No Resources in file");
    if (r.U16At(ne + 38) == 0)
        fail("Names Table not found");

    // 2. Resource table: icon images by identifier, group icons in order, then the names.
    struct Entry
    {
        qint64 Offset;
        qint64 Length;
        quint16 Id;
    };
    std::vector<Entry> groups;
    std::map<quint16, Entry> images;
    r.Seek(ne + resourceTable);
    // The first word is the alignment shift: offsets and lengths in the entries count units of 1
    // << shift bytes, so with shift 4 an offset field of 0x20 means byte 0x200.
    const int shift = r.ReadU16();
    if (shift > 24)
        fail("ResourceTable has an Error");
    bool anyImage = false;
    // Each type block holds a type word (0 ends the table), an entry count and four skipped bytes,
    // then 12-byte entries; entries of types other than the two kept are read and passed over.
    for (;;) {
        const quint16 type = r.ReadU16();
        if (type == 0)
            break;
        const int count = r.ReadU16();
        r.Skip(4);
        for (int i = 0; i < count; ++i) {
            Entry e;
            e.Offset = qint64(r.ReadU16()) << shift;
            e.Length = qint64(r.ReadU16()) << shift;
            r.Skip(2);  // flags
            e.Id = r.ReadU16();
            r.Skip(4);
            if (type == 0x8003) {
                anyImage = true;
                // emplace keeps the first entry of an identifier if a later entry repeats it.
                images.emplace(e.Id, e);
            } else if (type == 0x800E) {
                groups.push_back(e);
            }
            // The combined count is checked after every entry, so a table claiming huge counts
            // fails before reading much further.
            if (qsizetype(groups.size() + images.size()) > MaxLibraryImages)
                fail("ResourceTable has an Error");
        }
    }
    if (!anyImage || groups.empty())
        fail("ResourceTable has an Error");
    QStringList names;
    // The names are length-prefixed strings ended by a zero length; a first name equal to ICL is
    // not counted as an icon name.
    for (bool first = true;; first = false) {
        const int length = r.ReadU8();
        if (length == 0)
            break;
        const QString name = FromAnsi(r.ReadBytes(length));
        if (!(first && name == QLatin1String("ICL")))
            names.append(name);
        if (names.size() > qsizetype(groups.size()))
            break;  // cannot name the icons one to one any more
    }

    // 3. The group icons with their images; the bytes of an image are read once however often
    // groups name it.
    const QString baseName = QFileInfo(FFilename).completeBaseName();
    std::map<quint16, QByteArray> imageBytes;
    std::vector<std::unique_ptr<TICL16Icon>> icons;
    int imageCount = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        r.Seek(groups[i].Offset);
        const QByteArray groupBytes = r.ReadBytes(groups[i].Length);
        auto icon = std::make_unique<TICL16Icon>();
        // The fallback name is the file's base name with the group's one-based position.
        icon->FResName = Format("%s %0.3d", {baseName, int(i + 1)});
        TByteReader group(groupBytes);
        // ReadHeader gives the number of entries in the group directory; a negative result adds
        // nothing to the total and runs no loop.
        const int count = TAdvancedIcon::ReadHeader(group);
        imageCount += qMax(0, count);
        if (imageCount > MaxLibraryImages)
            fail("ResourceTable has an Error");
        for (int j = 0; j < count; ++j) {
            const TIconResInfo info = TIconResInfo::Read(group);
            // 0x8000 is ORed into the group's identifier so it matches the identifiers as the
            // resource table keys them.
            const quint16 id = group.ReadU16() | 0x8000;
            const auto image = images.find(id);
            if (image == images.end())
                fail("Icon Resource Not Found");
            // try_emplace creates an entry only on the first use of an identifier, and only then
            // are its bytes read.
            auto [bytesOf, added] = imageBytes.try_emplace(id);
            if (added) {
                r.Seek(image->second.Offset);
                bytesOf->second = r.ReadBytes(image->second.Length);
            }
            // The length is rounded up to the alignment; the entry tells the real size.
            QByteArray data = bytesOf->second;
            // A stored length of 0x400 after alignment with BytesInRes 744 keeps 744 bytes; a
            // BytesInRes larger than the stored bytes is lowered to their size, so an image never
            // claims bytes it lacks.
            if (info.BytesInRes < quint32(data.size()))
                data.truncate(info.BytesInRes);
            TIconResInfo actual = info;
            actual.BytesInRes = quint32(data.size());
            icon->Add(std::make_unique<TICL16IconImage>(actual, std::move(data)));
        }
        icons.push_back(std::move(icon));
    }

    // 4. The names of the table when they match the icons one to one, else the resource names.
    const bool useNames = names.size() == qsizetype(icons.size());
    for (size_t i = 0; i < icons.size(); ++i) {
        const QString name = useNames ? names[qsizetype(i)] : icons[i]->FResName;
        FIcons.AddIcon(name, std::move(icons[i]));
    }
}

// The library's own list is sorted, while the readers fill unsorted ones.
TIconLibrary::TIconLibrary() : FIcons(true) {}

TIconLibrary::~TIconLibrary() = default;

bool TIconLibrary::LoadFromFile(const QString& fileName)
{
    std::unique_ptr<TICLReader> reader;
    // Only a file that LibraryKind recognises gets a reader, so a non-library returns before any
    // state changes.
    switch (LibraryKind(fileName)) {
    case lk32Bit:
        reader = std::make_unique<T32BitReader>(fileName);
        break;
    case lk16Bit:
        reader = std::make_unique<T16BitReader>(fileName);
        break;
    case lkNone:
        return false;
    }
    // The file name is recorded before the read, so Filename names this file even when Execute
    // fails and the previous icons stay.
    FFilename = fileName;
    if (!reader->Execute())
        return false;
    // The old icons are dropped only here, after the read has succeeded.
    FIcons.Clear();
    FIcons.TakeAll(reader->Icons());
    return true;
}
