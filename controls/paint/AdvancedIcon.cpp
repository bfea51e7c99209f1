/*
 * Loads an icon's images from an icon file read whole into memory or from a module's group icon
 * resource, and deep-copies icons. Both load paths check the directory header with ReadHeader,
 * then build one image per entry from the same reader: file images from the reader alone, resource
 * images with the module as well. The images go into a local list that replaces fImages only after
 * every entry is built, so a failed load keeps the old images.
 */
#include "controls/paint/AdvancedIcon.h"

#include "controls/paint/ResourceModule.h"
#include "platform/core/ByteReader.h"
#include "platform/core/SafeFile.h"


TAdvancedIcon::~TAdvancedIcon() = default;

int TAdvancedIcon::ReadHeader(TByteReader& stream)
{
    // All three fields are read before any check, so a rejected header still advances the reader.
    // The unsigned count is never negative, so -1 only comes from a failed check.
    const quint16 reserved = stream.ReadU16();
    const quint16 type = stream.ReadU16();
    const int count = stream.ReadU16();
    if (reserved != 0 || type != 1 || count > MaxIconImages)
        return -1;
    return count;
}

bool TAdvancedIcon::LoadFromFile(const QString& fileName)
{
    QByteArray bytes;
    if (ReadFileBounded(fileName, TResourceModule::MaxFileSize, bytes) != brRead)
        return false;
    TByteReader stream(bytes);
    // A reader error anywhere in the load becomes False instead of escaping.
    try {
        return LoadFromStream(stream);
    } catch (const EReadError&) {
        return false;
    }
}

bool TAdvancedIcon::LoadFromStream(TByteReader& stream)
{
    const int count = ReadHeader(stream);
    if (count < 0)
        return false;
    TIconImageList images;
    for (int i = 0; i < count; ++i)
        images.push_back(std::make_unique<TFileIconImage>(stream));
    fImages = std::move(images);
    return true;
}

bool TAdvancedIcon::LoadFromResourceID(const TResourceModule& instance, quint16 id)
{
    return LoadFromResource(instance, TResourceName::FromId(id));
}

bool TAdvancedIcon::LoadFromResourceName(const TResourceModule& instance, const QString& name)
{
    return LoadFromResource(instance, TResourceName::FromName(name));
}

bool TAdvancedIcon::LoadFromResource(const TResourceModule& instance, const TResourceName& name)
{
    const std::optional<QByteArray> group = instance.Find(14, name);
    if (!group)
        return false;
    TByteReader stream(*group);
    try {
        const int count = ReadHeader(stream);
        if (count < 0)
            return false;
        TIconImageList images;
        for (int i = 0; i < count; ++i)
            images.push_back(std::make_unique<TResourceIconImage>(stream, instance));
        fImages = std::move(images);
        return true;
    } catch (const EReadError&) {
        return false;
    }
}

void TAdvancedIcon::Assign(const TAdvancedIcon& source)
{
    if (&source == this)
        return;
    TIconImageList images;
    for (const auto& image : source.fImages)
        images.push_back(TIconImage::CreateCopy(*image));
    fImages = std::move(images);
}
