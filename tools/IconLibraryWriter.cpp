/*
 * Builds a Windows icon library in memory: a PE image holding nothing but one resource section,
 * with PE32 or PE32+ headers. AddIcon turns each picture into an icon resource (type 3) with its
 * own numeric id and adds a group resource (type 14) that lists those ids. AddResource only queues
 * resources in call order. Bytes groups them by type, sorts each type into directory order and
 * lays out the section through ResourceSection. It then writes the headers in front of the
 * section. Out does all little-endian writing and back-patches offsets that are known only later.
 */
#include "tools/IconLibraryWriter.h"

#include "controls/paint/IconImage.h"

#include <QBuffer>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <map>

namespace {

// The section's relative virtual address. Directory offsets are relative to the section, but data
// entries hold addresses relative to the image, so ResourceSection adds this value to each data
// offset.
constexpr quint32 SectionRva = 0x1000;
// The headers fill exactly one block of this size, so the section starts at file offset 0x200.
constexpr quint32 FileAlignment = 0x200;
constexpr quint32 SectionAlignment = 0x1000;
// In a directory entry this bit marks an offset to a subdirectory or, in the name field, an offset
// to a name string.
constexpr quint32 HighBit = 0x80000000u;

quint32 AlignUp(quint32 value, quint32 alignment)
{
    // For example, AlignUp(0x1234, 0x200) = (0x1433 / 0x200) * 0x200 = 10 * 0x200 = 0x1400.
    return (value + alignment - 1) / alignment * alignment;
}

// Little-endian writes into a growing buffer, with patching of earlier places.
class Out
{
public:
    QByteArray Data;

    qsizetype Pos() const { return Data.size(); }
    void U8(quint8 v) { Data.append(char(v)); }
    void U16(quint16 v) { Append(v); }
    void U32(quint32 v) { Append(v); }
    void U64(quint64 v) { Append(v); }
    void Bytes(const QByteArray& b) { Data.append(b); }
    void Zeros(qsizetype n) { Data.append(n, '\0'); }
    // With a size of 13 and an alignment of 8, (8 - 5) % 8 = 3 zeros bring it to 16. A size of 16
    // adds (8 - 0) % 8 = 0.
    void PadTo(qsizetype alignment) { Zeros((alignment - Data.size() % alignment) % alignment); }
    // Overwrites four bytes already written at At, so At must point at a placeholder that was
    // written earlier.
    void PatchU32(qsizetype at, quint32 v) { qToLittleEndian(v, Data.data() + at); }

private:
    template <typename T>
    void Append(T v)
    {
        // The byte array fixes the byte order whatever the host's order is.
        char b[sizeof(T)];
        qToLittleEndian(v, b);
        Data.append(b, sizeof(T));
    }
};

// The directory order: named entries sorted ignoring case, then numbers ascending.
bool DirectoryLess(const TResourceName& a, const TResourceName& b)
{
    // Named entries come before numbered ones, which the resource directory requires.
    if (a.IsId != b.IsId)
        return !a.IsId;
    if (a.IsId)
        return a.Id < b.Id;
    return a.Name.toUpper() < b.Name.toUpper();
}

// The resource section laid out for the section's virtual address.
QByteArray ResourceSection(const std::map<quint16, std::vector<std::pair<TResourceName, QByteArray>>>& types)
{
    Out out;
    // Tables first (root, one per type, one language table per resource), then the data
    // entries, the names and the data; offsets are patched once known.
    auto directoryHeader = [&](int named, int ids) {
        out.U32(0);
        out.U32(0);  // no time stamp: the same input gives the same file
        // A version field, then the counts of named and numbered entries that follow the header.
        out.U16(4);
        out.U16(0);
        out.U16(quint16(named));
        out.U16(quint16(ids));
    };
    // One per resource, remembering which placeholders to patch once its data entry, name and data
    // have places. The pointers point into Types, which outlives the call.
    struct Leaf
    {
        qsizetype LanguageEntry;  // offset field of the language entry
        qsizetype NameField;      // name field of the resource entry (-1 for numbers)
        const TResourceName* Name;
        const QByteArray* Bytes;
    };
    std::vector<Leaf> leaves;

    // The root holds only numbered entries, since types are numbers. The map yields them in
    // ascending order.
    directoryHeader(0, int(types.size()));
    std::vector<qsizetype> typeFields;
    for (const auto& [type, list] : types) {
        out.U32(type);
        typeFields.push_back(out.Pos());
        out.U32(0);
    }
    // The second pass walks the map in the same order, so typeFields[t] belongs to this type.
    size_t t = 0;
    for (const auto& [type, list] : types) {
        out.PatchU32(typeFields[t++], quint32(out.Pos()) | HighBit);
        // The lists arrive sorted by DirectoryLess, so the named entries counted here are also the
        // first ones written.
        const int named = int(std::count_if(list.begin(), list.end(), [](const auto& r) { return !r.first.IsId; }));
        directoryHeader(named, int(list.size()) - named);
        std::vector<qsizetype> subFields;
        for (const auto& [name, bytes] : list) {
            // For a named resource, the field written next becomes its name field. It is patched
            // with the name's offset plus HighBit after the strings are placed.
            leaves.push_back({0, name.IsId ? -1 : out.Pos(), &name, &bytes});
            out.U32(name.IsId ? name.Id : 0);
            subFields.push_back(out.Pos());
            out.U32(0);
        }
        // A directory's entries must directly follow its header, so the language tables come only
        // after all entries of this type.
        for (size_t i = 0; i < list.size(); ++i) {
            out.PatchU32(subFields[i], quint32(out.Pos()) | HighBit);
            directoryHeader(0, 1);
            out.U32(0x0409);  // US English
            // This type's leaves are the last list.size() pushed, so they are indexed from the
            // end.
            leaves[leaves.size() - list.size() + i].LanguageEntry = out.Pos();
            out.U32(0);
        }
    }
    std::vector<qsizetype> dataEntries;
    // Each data entry holds the data's address, its size, a code page and a reserved word. The
    // address is patched when the data is placed.
    for (const Leaf& leaf : leaves) {
        // Without HighBit the offset points at a data entry, so the loader treats the entry as a
        // leaf.
        out.PatchU32(leaf.LanguageEntry, quint32(out.Pos()));
        dataEntries.push_back(out.Pos());
        out.U32(0);
        out.U32(quint32(leaf.Bytes->size()));
        out.U32(0);
        out.U32(0);
    }
    // Names are a 16-bit length followed by UTF-16 units, with no terminator.
    for (const Leaf& leaf : leaves) {
        if (leaf.NameField < 0)
            continue;
        out.PatchU32(leaf.NameField, quint32(out.Pos()) | HighBit);
        out.U16(quint16(leaf.Name->Name.size()));
        for (QChar c : leaf.Name->Name)
            out.U16(c.unicode());
    }
    for (size_t i = 0; i < leaves.size(); ++i) {
        out.PadTo(8);
        // For example, data placed at section offset 0x3F8 gets the address 0x1000 + 0x3F8 =
        // 0x13F8.
        out.PatchU32(dataEntries[i], SectionRva + quint32(out.Pos()));
        out.Bytes(*leaves[i].Bytes);
    }
    return out.Data;
}

} // namespace

QByteArray IconPngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void TIconLibraryWriter::AddResource(quint16 type, const TResourceName& name, const QByteArray& bytes)
{
    fResources.push_back({type, name, bytes});
}

// The group data is a header (reserved, type 1, count), then one 14-byte entry per picture that
// points at an icon resource by id.
void TIconLibraryWriter::AddIcon(const TResourceName& name, const std::vector<QImage>& pictures, bool largeAsPng)
{
    Out group;
    group.U16(0);
    group.U16(1);
    group.U16(quint16(pictures.size()));
    for (const QImage& picture : pictures) {
        const int side = picture.width();
        // With sizes 16, 24, 32 and 48 and LargeAsPng set, the first three are stored as bitmaps
        // and the 48-pixel one as PNG.
        const QByteArray bytes = largeAsPng && side >= 48 ? IconPngBytes(picture) : IconBitmapBytes(picture);
        // Ids run on across every icon of this writer, so groups never share one: the first icon
        // of four pictures gets 1 to 4, the next 5 to 8.
        const quint16 id = fNextImageId++;
        AddResource(3, TResourceName::FromId(id), bytes);
        group.U8(quint8(side & 0xFF));  // 256 is written as 0
        group.U8(quint8(picture.height() & 0xFF));
        group.U8(0);
        group.U8(0);
        // One plane and 32 bits per pixel.
        group.U16(1);
        group.U16(32);
        group.U32(quint32(bytes.size()));
        group.U16(id);
    }
    // The group is queued after its images; Bytes sorts by type and name, so this order does not
    // matter.
    AddResource(14, name, group.Data);
}

QByteArray TIconLibraryWriter::Bytes() const
{
    // The map puts types in ascending order, so icons (3) come before groups (14).
    std::map<quint16, std::vector<std::pair<TResourceName, QByteArray>>> types;
    for (const Resource& r : fResources)
        types[r.Type].emplace_back(r.Name, r.Bytes);
    // A stable sort keeps call order among names that compare equal, such as two names that differ
    // only in case.
    for (auto& [type, list] : types)
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return DirectoryLess(a.first, b.first); });
    const QByteArray section = ResourceSection(types);
    // For a section of 0x1234 bytes this gives 0x1400 in the file, and an image size of 0x1000 +
    // 0x2000 = 0x3000 below.
    const quint32 rawSize = AlignUp(quint32(section.size()), FileAlignment);
    const quint32 imageSize = SectionRva + AlignUp(quint32(section.size()), SectionAlignment);

    Out out;
    // DOS header: only the signature and the new header's position matter.
    out.Bytes("MZ");
    out.Zeros(58);
    // 2 + 58 bytes bring this field to offset 60, where the PE header's offset is read. That
    // value, 64, points right after the field itself.
    out.U32(64);
    out.Bytes(QByteArray("PE\0\0", 4));
    out.U16(fPe32Plus ? 0x8664 : 0x014C);  // machine
    out.U16(1);                              // sections
    // Time stamp, symbol table offset and symbol count are all zero.
    out.U32(0);
    out.U32(0);
    out.U32(0);
    // The fixed part of the optional header plus 16 data directories of 8 bytes each.
    out.U16(fPe32Plus ? 240 : 224);  // optional header size
    out.U16(fPe32Plus ? 0x2022 : 0x2102);  // executable DLL (32-bit or large-address aware)
    out.U16(fPe32Plus ? 0x20B : 0x10B);
    out.U8(1);  // linker version
    out.U8(0);
    out.U32(0);        // code
    out.U32(rawSize);  // initialised data
    out.U32(0);
    out.U32(0);  // no entry point: resources only
    out.U32(0);  // base of code
    // PE32+ has an 8-byte image base and no base-of-data field; PE32 has both as 4-byte fields.
    if (fPe32Plus) {
        out.U64(0x180000000ull);
    } else {
        out.U32(SectionRva);  // base of data
        out.U32(0x10000000);
    }
    out.U32(SectionAlignment);
    out.U32(FileAlignment);
    out.U16(5);  // operating system version
    out.U16(0);
    out.U16(0);
    out.U16(0);
    out.U16(5);  // subsystem version
    out.U16(0);
    out.U32(0);
    out.U32(imageSize);
    out.U32(FileAlignment);  // headers
    out.U32(0);              // checksum
    out.U16(2);              // GUI subsystem
    out.U16(0);
    // Each of the four is 8 bytes in PE32+ and 4 bytes in PE32, which keeps the optional header at
    // the size stated above.
    for (int i = 0; i < 4; ++i)  // stack and heap reserve and commit
        fPe32Plus ? out.U64(0x100000) : out.U32(0x100000);
    out.U32(0);
    out.U32(16);
    for (int i = 0; i < 16; ++i) {
        // Directory 2 is the resource table.
        out.U32(i == 2 ? SectionRva : 0);
        out.U32(i == 2 ? quint32(section.size()) : 0);
    }
    out.Bytes(QByteArray(".rsrc\0\0\0", 8));
    // Virtual size, address, raw size and file offset, then the relocation and line-number fields,
    // which are zero.
    out.U32(quint32(section.size()));
    out.U32(SectionRva);
    out.U32(rawSize);
    out.U32(FileAlignment);
    out.U32(0);
    out.U32(0);
    out.U16(0);
    out.U16(0);
    out.U32(0x40000040);  // initialised data, readable
    // The headers take 352 bytes (PE32) or 368 bytes (PE32+); zeros fill them to 0x200, the
    // section's stated file offset.
    out.Zeros(FileAlignment - out.Pos());
    out.Bytes(section);
    out.PadTo(FileAlignment);
    return out.Data;
}

bool TIconLibraryWriter::SaveToFile(const QString& fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = Bytes();
    // The old file is replaced only on commit. A short write skips the commit, so QSaveFile
    // discards the copy.
    return file.write(bytes) == bytes.size() && file.commit();
}
