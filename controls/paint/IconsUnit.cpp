/*
 * Keeps one shared store of the program's icons, loaded from an .icl file, and mirrors those icons
 * on demand into three image lists of 16, 24 and 32 pixels. GetIconListLibrary creates and
 * initialises the store on first use. GetImageListIndex adds an icon to all three lists at once
 * and caches its index by name, while GetIcon picks the best-matching image straight from the
 * loaded icons. The glyph and Draw helpers render through these two paths.
 */
#include "controls/paint/IconsUnit.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>

namespace {

std::unique_ptr<TIconListLibrary> gIconListLibrary;
QString gLibraryFileName;

QImage BlankBitmap(int size)
{
    // An all-black square, which GetImageListIndex adds with black as the mask colour to stand for
    // a missing size.
    QImage blank(size, size, QImage::Format_RGB32);
    blank.fill(Qt::black);
    return blank;
}

} // namespace

TIconListLibrary::TIconListLibrary()
    : fSmallImageList(std::make_unique<TImageList>(16, 16)),
      fMediumImageList(std::make_unique<TImageList>(24, 24)),
      fLargeImageList(std::make_unique<TImageList>(32, 32)),
      fNullBitmap16(BlankBitmap(16)),
      fNullBitmap24(BlankBitmap(24)),
      fNullBitmap32(BlankBitmap(32))
{
}

TIconListLibrary::~TIconListLibrary() = default;

void TIconListLibrary::Initialize(const QString& fileName)
{
    // LoadFromFile's result is not checked: a missing or unrecognised file just leaves no icons,
    // and the cached indexes below become -1.
    try {
        LoadFromFile(fileName);
    } catch (const Exception&) {
        // An image missing from the file: the store goes on without icons.
        FIcons.Clear();
    }
    fCloseImageIndex = GetImageListIndex(QStringLiteral("GrayArrowDown"));
    fOpenImageIndex = GetImageListIndex(QStringLiteral("GrayArrowRight"));
    fCloseWindowImageIndex = GetImageListIndex(QStringLiteral("GrayClose"));
}

int TIconListLibrary::PixelSize(TIconListSize size, int userSize)
{
    switch (size) {
    case ic16:
        return 16;
    case ic24:
        return 24;
    case ic32:
        return 32;
    case ic48:
        return 48;
    case icUser:
        break;
    }
    // Only icUser takes userSize; the fixed choices ignore it.
    return userSize;
}

TImageList* TIconListLibrary::ImageList(TIconListSize size) const
{
    switch (size) {
    case ic16:
        return fSmallImageList.get();
    case ic24:
        return fMediumImageList.get();
    case ic32:
        return fLargeImageList.get();
    // ic48 and icUser have no image list.
    default:
        return nullptr;
    }
}

THiResIcon* TIconListLibrary::GetIcon(const QString& name, TIconListSize size, int userSize)
{
    TAdvancedIcon* icon = FIcons.Find(name);
    if (!icon || icon->Count() == 0)
        return nullptr;
    const int wanted = PixelSize(size, userSize);
    TIconImage* best = nullptr;
    // The strict comparison keeps the earlier image on a bit-count tie; images of 16 px 4-bit, 16
    // px 8-bit and 32 px 8-bit with 16 wanted give the 16 px 8-bit one.
    for (int i = 0; i < icon->Count(); ++i) {
        TIconImage* image = icon->Images(i);
        if (image->Size() == wanted && (!best || image->Info().BitCount > best->Info().BitCount))
            best = image;
    }
    return (best ? best : icon->Images(0))->Icon();
}

int TIconListLibrary::GetImageListIndex(const QString& name)
{
    if (const auto found = fImageListNames.find(name); found != fImageListNames.end())
        return found->second;
    // Checked first so an unknown name adds nothing to any list.
    if (!GetIcon(name, ic16))
        return -1;
    // A size the icon lacks gets a blank image, so one index still means one icon everywhere.
    const struct
    {
        TIconListSize Size;
        TImageList* List;
        const QImage& Blank;
    } lists[] = {{ic16, fSmallImageList.get(), fNullBitmap16},
                 {ic24, fMediumImageList.get(), fNullBitmap24},
                 {ic32, fLargeImageList.get(), fNullBitmap32}};
    int index = -1;
    for (const auto& l : lists) {
        const THiResIcon* icon = GetIcon(name, l.Size);
        // An image is taken only when its width equals the list's; an icon with only a 48 px image
        // falls back to that image for every size and so gets three blanks.
        if (icon && !icon->Empty() && icon->Width() == l.List->Width())
            index = l.List->Add(icon->Image());
        else
            index = l.List->AddMasked(l.Blank, clBlack);
    }
    // The index kept is the one the 32-pixel list returned last; while the lists stay the same
    // length it is the same in all three.
    fImageListNames.emplace(name, index);
    // GetImageName reads this vector by that index.
    fImageNames.push_back(name);
    return index;
}

QString TIconListLibrary::GetImageName(int index) const
{
    if (index < 0 || index >= int(fImageNames.size()))
        return QString();
    return fImageNames[size_t(index)];
}

QImage TIconListLibrary::CreateGlyph(const QString& name, TIconListSize size, int userSize, TColor transparantColor)
{
    const THiResIcon* icon = GetIcon(name, size, userSize);
    if (!icon)
        return QImage();
    const QColor ground = ColorToQColor(ColorToRGB(transparantColor));
    QImage glyph(icon->Width(), icon->Height(), QImage::Format_RGB32);
    glyph.fill(ground);
    QPainter painter(&glyph);
    icon->Draw(painter, 0, 0);
    painter.end();
    if (!glyph.isNull())
        glyph.setPixelColor(0, 0, ground);
    return glyph;
}

void TIconListLibrary::Draw(QPainter& canvas, int x, int y, bool enabled, TIconListSize size, int imageIndex)
{
    if (const TImageList* list = ImageList(size))
        list->Draw(canvas, x, y, imageIndex, dsTransparent, enabled);
}

void TIconListLibrary::Draw(QPainter& canvas, int x, int y, bool enabled, TIconListSize size, const QString& name)
{
    // Looking up by name adds the icon on first use; an unknown name passes -1 on to the list's
    // Draw.
    Draw(canvas, x, y, enabled, size, GetImageListIndex(name));
}

TIconListLibrary* GetIconListLibrary()
{
    if (!gIconListLibrary) {
        // Freed while Qt still stands: when the application object goes.
        static bool freeAtExit = false;
        // Post routines run when the application object is destroyed; if none exists at this call
        // nothing is registered, and a later creation of the store tries again.
        if (!freeAtExit && QCoreApplication::instance()) {
            qAddPostRoutine(FreeIconListLibrary);
            freeAtExit = true;
        }
        gIconListLibrary = std::make_unique<TIconListLibrary>();
        // The file name is read now, so SetIconListLibraryFileName affects only a store created
        // after it.
        gIconListLibrary->Initialize(IconListLibraryFileName());
    }
    return gIconListLibrary.get();
}

QString IconListLibraryFileName()
{
    if (!gLibraryFileName.isEmpty())
        return gLibraryFileName;
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // A program at /opt/tool/editor looks for /opt/tool/editor.icl.
    return program.absolutePath() + QLatin1Char('/') + program.completeBaseName() + QStringLiteral(".icl");
}

void SetIconListLibraryFileName(const QString& fileName)
{
    gLibraryFileName = fileName;
}

void FreeIconListLibrary()
{
    gIconListLibrary.reset();
}
