#pragma once

#include "controls/paint/IconLibrary.h"
#include "platform/ImageList.h"

#include <QImage>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class QPainter;

enum TIconListSize : int { ic16, ic24, ic32, ic48, icUser };

// The program's named icons in 16, 24 and 32 pixels, read from the icon library file beside the
// program. The three image lists always hold the same number of images, and one index stands
// for the same icon in all three; an icon enters them on its first index lookup. Main thread only.
class TIconListLibrary : public TIconLibrary
{
public:
    TIconListLibrary();
    ~TIconListLibrary() override;

    // Loads the library file and looks up the cached indexes; a missing or damaged file leaves
    // the store without icons.
    void Initialize(const QString& fileName);

    // The image of the icon Name whose size is the wanted one (the highest bit count wins, the
    // earlier image on a tie), else its first image; null for an unknown name. Owned by the store.
    THiResIcon* GetIcon(const QString& name, TIconListSize size, int userSize = 0);
    // The icon's index in the image lists, added on first use; -1 for an unknown name.
    int GetImageListIndex(const QString& name);
    // The name of image-list index Index; empty when none.
    QString GetImageName(int index) const;
    // A picture of the chosen image's size filled with TransparantColor, the icon drawn on it and
    // its top-left pixel set to that colour, for views that key out that colour; null for an
    // unknown name.
    QImage CreateGlyph(const QString& name, TIconListSize size, int userSize, TColor transparantColor);
    // Draws an image of the list of Size (ic16, ic24 or ic32; others draw nothing) with its
    // transparency, blended 50 % with the list's blend colour when not Enabled (clNone and
    // clDefault keep their meaning there: faded, and the highlight colour).
    void Draw(QPainter& canvas, int x, int y, bool enabled, TIconListSize size, int imageIndex);
    void Draw(QPainter& canvas, int x, int y, bool enabled, TIconListSize size, const QString& name);

    TImageList* SmallImageList() const { return fSmallImageList.get(); }
    TImageList* MediumImageList() const { return fMediumImageList.get(); }
    TImageList* LargeImageList() const { return fLargeImageList.get(); }
    TImageList* ImageList(TIconListSize size) const;
    int CloseImageIndex() const { return fCloseImageIndex; }
    int OpenImageIndex() const { return fOpenImageIndex; }
    int CloseWindowImageIndex() const { return fCloseWindowImageIndex; }

    // The pixel size of a size choice.
    static int PixelSize(TIconListSize size, int userSize);

private:
    struct LessText
    {
        bool operator()(const QString& a, const QString& b) const { return a.compare(b, Qt::CaseInsensitive) < 0; }
    };

    std::unique_ptr<TImageList> fSmallImageList;
    std::unique_ptr<TImageList> fMediumImageList;
    std::unique_ptr<TImageList> fLargeImageList;
    std::map<QString, int, LessText> fImageListNames;
    std::vector<QString> fImageNames;  // by image-list index
    QImage fNullBitmap16;
    QImage fNullBitmap24;
    QImage fNullBitmap32;
    int fCloseImageIndex = -1;
    int fOpenImageIndex = -1;
    int fCloseWindowImageIndex = -1;
};

// The store, created and loaded on the first call and freed at program end.
TIconListLibrary* GetIconListLibrary();
// The file the store loads: the program's path with the extension ".icl" unless set.
QString IconListLibraryFileName();
// Chooses the file for the next creation of the store (tests point it at their own files).
void SetIconListLibraryFileName(const QString& fileName);
// Frees the store; the next GetIconListLibrary creates it again.
void FreeIconListLibrary();
