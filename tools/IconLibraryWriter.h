#pragma once

#include "controls/paint/ResourceModule.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

// The PNG form of an icon image.
QByteArray IconPngBytes(const QImage& image);

// Writes a 32-bit icon library: a PE file (PE32 or PE32+) whose only content is a resource
// section. The tool that builds the program's icon library and the tests use it.
class TIconLibraryWriter
{
public:
    // PE32+ (64-bit) headers instead of PE32.
    void SetPe32Plus(bool on) { fPe32Plus = on; }

    // A raw resource of any type.
    void AddResource(quint16 type, const TResourceName& name, const QByteArray& bytes);
    // A group icon with one 32-bit image per picture (square pictures up to 256 px a side);
    // pictures of 48 px and larger are stored as PNG when LargeAsPng is set.
    void AddIcon(const TResourceName& name, const std::vector<QImage>& pictures, bool largeAsPng = false);

    QByteArray Bytes() const;
    // Writes the file atomically; False on failure.
    bool SaveToFile(const QString& fileName) const;

private:
    struct Resource
    {
        quint16 Type;
        TResourceName Name;
        QByteArray Bytes;
    };

    bool fPe32Plus = false;
    quint16 fNextImageId = 1;
    std::vector<Resource> fResources;
};
