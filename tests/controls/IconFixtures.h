#pragma once

// Small icon libraries, icon files and icon images built in code for the reader tests.

#include "controls/paint/IconImage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QtEndian>

#include <vector>

namespace fixtures {

// Little-endian byte building.
class Bytes
{
public:
    QByteArray Data;

    Bytes& U8(int v) { Data.append(char(v)); return *this; }
    Bytes& U16(int v) { char b[2]; qToLittleEndian(quint16(v), b); Data.append(b, 2); return *this; }
    Bytes& U32(quint32 v) { char b[4]; qToLittleEndian(v, b); Data.append(b, 4); return *this; }
    Bytes& Raw(const QByteArray& b) { Data.append(b); return *this; }
    Bytes& PadTo(qsizetype size) { Data.append(size - Data.size(), '\0'); return *this; }
};

inline QImage Solid(int size, QColor colour)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// An 8-bit palette bitmap image of Size pixels in one colour, its top-left pixel masked out.
inline QByteArray Bitmap8(int size, QColor colour)
{
    const int stride = (size + 3) / 4 * 4;
    const int maskStride = (size + 31) / 32 * 4;
    Bytes b;
    b.U32(40).U32(quint32(size)).U32(quint32(size * 2)).U16(1).U16(8).U32(0).U32(0).U32(0).U32(0).U32(2).U32(0);
    b.U32(0).U8(colour.blue()).U8(colour.green()).U8(colour.red()).U8(0);  // palette: black, colour
    for (int y = 0; y < size; ++y) {
        QByteArray row(stride, '\0');
        row.fill('\1', size);
        b.Raw(row);
    }
    for (int y = 0; y < size; ++y) {  // bottom-up: the last row is the top one
        QByteArray row(maskStride, '\0');
        if (y == size - 1)
            row[0] = char(0x80);
        b.Raw(row);
    }
    return b.Data;
}

// One image of a group directory: its bytes and what the entry says of it.
struct GroupImage
{
    QByteArray Data;
    int Size;
    int BitCount;
};

// A group icon directory naming images Ids (one per GroupImage) in a resource file.
inline QByteArray GroupDirectory(const std::vector<GroupImage>& images, const std::vector<int>& ids)
{
    Bytes b;
    b.U16(0).U16(1).U16(int(images.size()));
    for (size_t i = 0; i < images.size(); ++i)
        b.U8(images[i].Size & 0xFF).U8(images[i].Size & 0xFF).U8(0).U8(0).U16(1).U16(images[i].BitCount)
            .U32(quint32(images[i].Data.size())).U16(ids[i]);
    return b.Data;
}

// An icon file holding the images.
inline QByteArray IconFile(const std::vector<GroupImage>& images)
{
    Bytes b;
    b.U16(0).U16(1).U16(int(images.size()));
    quint32 offset = 6 + 16 * quint32(images.size());
    for (const GroupImage& image : images) {
        b.U8(image.Size & 0xFF).U8(image.Size & 0xFF).U8(0).U8(0).U16(1).U16(image.BitCount)
            .U32(quint32(image.Data.size())).U32(offset);
        offset += quint32(image.Data.size());
    }
    for (const GroupImage& image : images)
        b.Raw(image.Data);
    return b.Data;
}

// A 16-bit (NE) library: the images get the numbers 1, 2, ...; each group names images by
// those numbers; Names follow the resource table as written.
struct NeLibrary
{
    std::vector<GroupImage> Images;
    std::vector<std::vector<int>> Groups;
    QStringList Names;
    int NeOffset = 64;
    int Shift = 4;

    QByteArray Build() const
    {
        const qint64 align = qint64(1) << Shift;
        const int tableOffset = 64;  // from the NE header
        // Resource table size: shift, two type blocks, the end mark, the names.
        qint64 tableSize = 2 + 8 + 12 * qint64(Groups.size()) + 8 + 12 * qint64(Images.size()) + 2 + 1;
        for (const QString& n : Names)
            tableSize += 1 + n.size();
        qint64 data = (NeOffset + tableOffset + tableSize + align - 1) / align * align;
        std::vector<QByteArray> groupBytes;
        for (const auto& group : Groups) {
            std::vector<GroupImage> members;
            for (int id : group)  // a number beyond the images makes a dangling reference
                members.push_back(size_t(id - 1) < Images.size() ? Images[size_t(id - 1)] : GroupImage{QByteArray(), 16, 32});
            groupBytes.push_back(GroupDirectory(members, group));
        }
        Bytes blocks;  // the resources' bytes, each at an aligned place
        Bytes table;
        table.U16(Shift);
        auto place = [&](const QByteArray& bytes) {
            const qint64 at = data;
            const qint64 length = (bytes.size() + align - 1) / align * align;
            blocks.Raw(bytes).PadTo(blocks.Data.size() + (length - bytes.size()));
            data += length;
            return std::pair<int, int>(int(at >> Shift), int(length >> Shift));
        };
        table.U16(0x800E).U16(int(Groups.size())).U32(0);
        for (size_t i = 0; i < Groups.size(); ++i) {
            const auto [offset, length] = place(groupBytes[i]);
            table.U16(offset).U16(length).U16(0x1C30).U16(0x8000 | int(i + 1)).U32(0);
        }
        table.U16(0x8003).U16(int(Images.size())).U32(0);
        for (size_t i = 0; i < Images.size(); ++i) {
            const auto [offset, length] = place(Images[i].Data);
            table.U16(offset).U16(length).U16(0x1C10).U16(0x8000 | int(i + 1)).U32(0);
        }
        table.U16(0);
        for (const QString& n : Names)
            table.U8(int(n.size())).Raw(n.toLatin1());
        table.U8(0);

        Bytes file;
        file.Raw("MZ").PadTo(60).U32(quint32(NeOffset)).PadTo(NeOffset);
        file.Raw("NE").PadTo(NeOffset + 36).U16(tableOffset).U16(tableOffset + int(tableSize));
        file.PadTo(NeOffset + tableOffset).Raw(table.Data);
        file.PadTo((file.Data.size() + align - 1) / align * align).Raw(blocks.Data);
        return file.Data;
    }
};

inline QString WriteFile(const QDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace fixtures
