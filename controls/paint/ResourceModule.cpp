/*
 * Reads the resource tree of a PE file from its bytes. Load bounds the file size and FromBytes
 * takes ownership of the bytes. Parse then walks the headers, the section table and the
 * three-level resource directory (type, name, language), storing for each numbered type a list of
 * entries with lookup maps by number and by upper-cased name. A structure reaching past the end
 * ends in EReadError, which FromBytes turns into a null module. Find later slices the stored
 * offset and size out of fBytes, once per entry, and caches the result.
 */
#include "controls/paint/ResourceModule.h"

#include "platform/core/ByteReader.h"
#include "platform/core/SafeFile.h"


namespace {

// In a resource directory entry, this bit marks a name field that is a string offset and an offset
// field that leads to a subdirectory.
constexpr quint32 HighBit = 0x80000000u;
constexpr int MaxSections = 96;  // the loader's own limit
// Directory entries visited in one file; directories may share subdirectories, so a hostile
// file could otherwise make the walk quadratic.
constexpr qint64 MaxDirectoryEntries = 1 << 20;

// The three section-header fields needed to map a relative virtual address to a file offset.
struct Section
{
    quint32 VirtualAddress = 0;
    quint32 RawSize = 0;
    quint32 RawPointer = 0;
};

} // namespace

std::unique_ptr<TResourceModule> TResourceModule::Load(const QString& fileName)
{
    QByteArray bytes;
    // Any result but brRead, including a file over MaxFileSize, gives no module.
    if (ReadFileBounded(fileName, MaxFileSize, bytes) != brRead)
        return nullptr;
    return FromBytes(std::move(bytes));
}

std::unique_ptr<TResourceModule> TResourceModule::FromBytes(QByteArray bytes)
{
    // The constructor is private, which std::make_unique cannot reach, so new is called inside the
    // class.
    std::unique_ptr<TResourceModule> module(new TResourceModule);
    module->fBytes = std::move(bytes);
    try {
        if (module->Parse())
            return module;
    } catch (const EReadError&) {
        // a structure reaching past the end of the file: not a usable module
    }
    return nullptr;
}

bool TResourceModule::Parse()
{
    const TByteReader r(fBytes);
    if (!fBytes.startsWith("MZ"))
        return false;
    // The DOS header's field at offset 60 locates the PE header; the section count (pe + 6) and
    // the optional header's size (pe + 20) follow the COFF layout, and the optional header starts
    // at pe + 24.
    const qint64 pe = r.U32At(60);
    if (r.U32At(pe) != 0x00004550u)  // "PE\0\0"
        return false;
    const int sectionCount = r.U16At(pe + 6);
    const qint64 optionalSize = r.U16At(pe + 20);
    const qint64 optional = pe + 24;
    qint64 directories = 0;
    quint32 directoryCount = 0;
    // The optional header's magic decides where NumberOfRvaAndSizes and the data directories sit;
    // in PE32+ both are 16 bytes further on.
    switch (r.U16At(optional)) {
    case 0x10B:  // PE32
        directoryCount = r.U32At(optional + 92);
        directories = optional + 96;
        break;
    case 0x20B:  // PE32+
        directoryCount = r.U32At(optional + 108);
        directories = optional + 112;
        break;
    default:
        return false;
    }
    // Checked before the table is read, so a huge count cannot make the vector grow.
    if (sectionCount > MaxSections)
        return false;

    std::vector<Section> sections;
    const qint64 table = optional + optionalSize;
    for (int i = 0; i < sectionCount; ++i) {
        // Each section header is 40 bytes, with VirtualAddress, SizeOfRawData and PointerToRawData
        // at 12, 16 and 20.
        const qint64 s = table + qint64(i) * 40;
        sections.push_back({r.U32At(s + 12), r.U32At(s + 16), r.U32At(s + 20)});
    }
    // The file offset of Size bytes at a relative virtual address; -1 when not in the file.
    auto fileOffset = [&](quint32 rva, quint32 size) -> qint64 {
        // Example: a section at RVA 0x3000 with 0x400 raw bytes at file offset 0x1200 maps RVA
        // 0x3010, 16 bytes, to 0x1210. The bytes must lie both within the section's raw data and
        // within the file.
        for (const Section& s : sections) {
            if (rva < s.VirtualAddress)
                continue;
            const qint64 within = qint64(rva) - s.VirtualAddress;
            if (within < s.RawSize && qint64(size) <= qint64(s.RawSize) - within) {
                const qint64 offset = qint64(s.RawPointer) + within;
                return r.Contains(offset, size) ? offset : -1;
            }
        }
        return -1;
    };

    // No resource directory: a valid module without resources.
    if (directoryCount <= 2 || directories + 24 > optional + optionalSize)
        return true;
    // Data directory 2 is the resource table. Each directory is 8 bytes, so its RVA is at + 16 and
    // it ends at + 24, the bound checked above.
    const quint32 resourceRva = r.U32At(directories + 16);
    if (resourceRva == 0)
        return true;
    // Only the 16-byte root header is checked here; each entry list is checked as it is read.
    const qint64 root = fileOffset(resourceRva, 16);
    if (root < 0)
        return false;

    // One directory's entries: (name field, offset field) pairs.
    qint64 budget = MaxDirectoryEntries;
    auto entries = [&](qint64 dir) {
        // The header holds the count of named entries at + 12 and of numbered entries at + 14; the
        // 8-byte entries follow from + 16, named ones first.
        const qint64 count = qint64(r.U16At(dir + 12)) + r.U16At(dir + 14);
        // The budget is shared by the whole walk, so revisiting shared subdirectories ends in an
        // error once it runs out.
        budget -= count;
        if (budget < 0 || !r.Contains(dir + 16, count * 8))
            throw EReadError(QStringLiteral("Stream read error"));
        std::vector<std::pair<quint32, quint32>> result;
        result.reserve(size_t(count));
        for (qint64 i = 0; i < count; ++i)
            result.emplace_back(r.U32At(dir + 16 + i * 8), r.U32At(dir + 20 + i * 8));
        return result;
    };
    auto nameOf = [&](quint32 field) {
        // A field without the high bit is a number, kept in its low 16 bits; otherwise its low
        // bits are an offset from the root to a length-prefixed UTF-16 string.
        if (!(field & HighBit))
            return TResourceName::FromId(quint16(field));
        const qint64 at = root + (field & ~HighBit);
        const qint64 length = r.U16At(at);
        if (!r.Contains(at + 2, length * 2))
            throw EReadError(QStringLiteral("Stream read error"));
        QString name(length, Qt::Uninitialized);
        for (qint64 i = 0; i < length; ++i)
            name[i] = QChar(r.U16At(at + 2 + i * 2));
        return TResourceName::FromName(name);
    };

    for (const auto& [typeField, typeOffset] : entries(root)) {
        // Only numbered types with a directory below them hold what we read.
        if ((typeField & HighBit) || !(typeOffset & HighBit) || fTypes.count(quint16(typeField)))
            continue;
        // A type number seen before is skipped above, so only its first directory entry fills
        // fTypes.
        Type& type = fTypes[quint16(typeField)];
        for (const auto& [nameField, nameOffset] : entries(root + (typeOffset & ~HighBit))) {
            quint32 dataField = nameOffset;
            if (dataField & HighBit) {
                // The language level: the first language stands for the resource.
                const auto languages = entries(root + (dataField & ~HighBit));
                // A language entry that is itself a directory is not a data entry, so that name is
                // skipped.
                if (languages.empty() || (languages.front().second & HighBit))
                    continue;
                dataField = languages.front().second;
            }
            // A data entry holds the data's RVA at + 0 and its size at + 4. Data outside the file
            // fails the whole parse, not just this entry.
            const qint64 data = root + dataField;
            const quint32 size = r.U32At(data + 4);
            const qint64 offset = fileOffset(r.U32At(data), size);
            if (offset < 0)
                return false;
            TResourceName name = nameOf(nameField);
            // emplace leaves an existing key alone, which is what keeps the first entry for a
            // repeated number or name.
            if (name.IsId)
                type.ById.emplace(name.Id, type.Entries.size());
            else
                type.ByName.emplace(name.Name.toUpper(), type.Entries.size());
            type.Entries.push_back({std::move(name), offset, size});
        }
    }
    return true;
}

std::vector<TResourceName> TResourceModule::Names(quint16 type) const
{
    std::vector<TResourceName> names;
    // An unknown type gives an empty list.
    const auto it = fTypes.find(type);
    if (it != fTypes.end())
        for (const Entry& e : it->second.Entries)
            names.push_back(e.Name);
    return names;
}

std::optional<QByteArray> TResourceModule::Find(quint16 type, const TResourceName& name) const
{
    const auto it = fTypes.find(type);
    if (it == fTypes.end())
        return std::nullopt;
    const Type& t = it->second;
    std::optional<size_t> index;
    // Numbers and names use separate maps; names are looked up in the upper case Parse stored.
    if (name.IsId) {
        if (const auto found = t.ById.find(name.Id); found != t.ById.end())
            index = found->second;
    } else if (const auto found = t.ByName.find(name.Name.toUpper()); found != t.ByName.end()) {
        index = found->second;
    }
    if (!index)
        return std::nullopt;
    const Entry& e = t.Entries[*index];
    // Keys are entry addresses, which stay valid because Entries does not change after Parse. The
    // first request copies the slice, and later ones return the cached array.
    auto [loaded, added] = fLoaded.try_emplace(&e);
    if (added)
        loaded->second = fBytes.mid(e.Offset, e.Size);
    return loaded->second;
}
