#pragma once

#include "controls/paint/JpegImage.h"
#include "platform/Colors.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

// Picture files chosen by the user turned into the bitmaps, icons and PNG data the program
// keeps. Bitmaps and icons are QImages; a null image means "none". The loaders never raise: a
// missing file, a picture that does not decode or one larger than MaxPictureSide gives none.
// Transparent is set True only for a non-JPEG picture with an alpha channel.

// The extensions decoded as JPEG through libjpeg; every other file goes through QImageReader.
inline constexpr const char* JpegExtensions = ";.jpg;.jpeg";

// True when Ext, with or without its leading ".", is an entry of List (";.jpg;.jpeg"),
// ignoring case; False for an empty Ext.
bool ExtensionInList(const QString& ext, const QString& list);

// A Size x Size bitmap of the centre square of the picture: RGB32 for a JPEG, otherwise
// ARGB32 (premultiplied) with the picture's alpha.
QImage LoadSquareBitmap(const QString& fileName, bool& transparent, int size);
// The picture scaled into MaxWidth x MaxHeight with its aspect ratio kept.
QImage LoadFittedBitmap(const QString& fileName, int maxWidth, int maxHeight, bool& transparent);
// A Size x Size icon (ARGB32 premultiplied) of the picture's centre square.
QImage LoadFileIcon(const QString& fileName, int size);

// The graphic as PNG bytes. Transparent keeps the graphic's alpha; otherwise the graphic is
// drawn on BackColor (system colours resolved; clNone means white) and written opaque, with no
// colour marked transparent. Empty for a null graphic.
QByteArray GraphicToPng(const QImage& graphic, bool transparent, TColor backColor);

// The geometry the loaders use, for callers that lay pictures out themselves.
// Where a picture is stretched so that a Size x Size square shows its centre: a landscape
// picture into (-d, 0, Size + d, Size) with d = Round((W - H) * (Size div 2) / H), a portrait
// or square one into (0, -d, Size, Size + d) with d = Round((H - W) * (Size div 2) / W). The
// overflow falls outside the square.
QRect SquareStretchRect(const QSize& picture, int size);
// Width = the smaller of MaxWidth and MaxHeight * W / H, height = the smaller of MaxHeight and
// MaxWidth * H / W, each rounded and at least 1.
QSize FittedSize(const QSize& picture, int maxWidth, int maxHeight);
// The smallest JPEG scale whose shorter side reaches 256 pixels (or Size, when larger).
TJPEGScale SquareJpegScale(int fullWidth, int fullHeight, int size);
// The smallest JPEG scale larger than the box in both directions; full size when none is.
TJPEGScale FittedJpegScale(int fullWidth, int fullHeight, int maxWidth, int maxHeight);
