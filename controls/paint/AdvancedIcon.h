#pragma once

#include "controls/paint/IconImage.h"

#include <QString>

#include <memory>
#include <vector>

class TResourceModule;
struct TResourceName;

// Owning list of icon images.
using TIconImageList = std::vector<std::unique_ptr<TIconImage>>;

// Images per icon beyond which a directory is taken as damaged.
constexpr int MaxIconImages = 256;

// An icon with all its images, read from an icon file or a group icon resource.
class TAdvancedIcon
{
public:
    TAdvancedIcon() = default;
    virtual ~TAdvancedIcon();
    TAdvancedIcon(const TAdvancedIcon&) = delete;
    TAdvancedIcon& operator=(const TAdvancedIcon&) = delete;

    int Count() const { return int(fImages.size()); }
    TIconImage* Images(int index) const { return fImages.at(size_t(index)).get(); }
    void Add(std::unique_ptr<TIconImage> image) { fImages.push_back(std::move(image)); }
    void Clear() { fImages.clear(); }

    // An icon file: False when the file cannot be read or its header is not that of an icon file.
    bool LoadFromFile(const QString& fileName);
    bool LoadFromStream(TByteReader& stream);
    // The group icon resource (type 14) of the module: False when it is missing or its header
    // is wrong; an image it names that the module lacks raises EResNotFound.
    bool LoadFromResourceID(const TResourceModule& instance, quint16 id);
    bool LoadFromResourceName(const TResourceModule& instance, const QString& name);
    bool LoadFromResource(const TResourceModule& instance, const TResourceName& name);
    // A deep copy of Source's images.
    void Assign(const TAdvancedIcon& source);

    // The image count of a valid icon directory header at the reader's position (which it
    // passes), or -1 for a header that is not Reserved 0, Type 1 or holds too many images.
    static int ReadHeader(TByteReader& stream);

protected:
    TIconImageList fImages;
};

// An icon of a 16-bit library with its resource name.
class TICL16Icon : public TAdvancedIcon
{
public:
    QString FResName;
};
