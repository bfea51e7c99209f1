#pragma once

#include "platform/Colors.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

// In a namespace of its own: the model's sort modes also have an smNone.
namespace ColorPicker {
enum TSelectionMode : int { smNone, smColor, smBW, smRamp };
}  // namespace ColorPicker

struct TCombEntry {
    QPointF pos; // cell centre
    TColor Color = 0;
};
using TCombArray = std::vector<TCombEntry>;

// Cell indexes of the palette: 0..39 named colours, 40..64 system colours.
constexpr int kNoCell = -1;
constexpr int kCustomCell = -2;
constexpr int kDefaultCell = -3;
constexpr int kNamedCount = 40;
constexpr int kSysCount = 25;

struct TNamedColor {
    const char* name;
    TColor color;
};
extern const TNamedColor kNamedColors[kNamedCount];
extern const char* const kSysColorHints[kSysCount];

// Geometry and logic of the colour palette, without widgets: layout, hit tests, the colour
// comb with its grey row and intensity ramp, colour-to-cell, arrow keys and placement. Hit
// tests use the rectangles painting draws.
class TColorPaletteLogic
{
public:
    static constexpr int kBoxSize = 18;
    static constexpr int kColumnCount = 8;
    static constexpr int kRowCount = 5;
    static constexpr int kSysRowCount = 4;
    static constexpr int kLevels = 7;

    TColorPaletteLogic();

    // Lays the palette out; textExtent is the larger width and height of the two entry texts
    // in the palette's font (ignored while both texts are empty).
    void Layout(bool hasDefault, bool hasCustom, bool showSys, QSize textExtent, int spacing, int margin = 2);

    int Margin() const { return fMargin; }
    int Spacing() const { return fSpacing; }
    bool HasDefault() const { return fHasDefault; }
    bool HasCustom() const { return fHasCustom; }
    bool ShowSysColors() const { return fShowSys; }
    int Width() const { return fWidth; }
    int CompactHeight() const { return fCompactHeight; }
    int FullHeight() const { return fFullHeight; }
    QRect DefaultTextRect() const { return fDefaultTextRect; }
    QRect CustomTextRect() const { return fCustomTextRect; }
    QRect CustomColorRect() const { return fCustomColorRect; }
    QRect ColorCombRect() const { return fColorCombRect; }
    QRect BWCombRect() const { return fBWCombRect; }
    QRect SliderRect() const { return fSliderRect; }
    // The eyedropper zone at the default entry's right end (empty without a default entry).
    QRect PickerRect() const;
    int Radius() const { return fRadius; }
    int CombSize() const { return fCombSize; }
    int LastCell() const { return fShowSys ? kNamedCount + kSysCount - 1 : kNamedCount - 1; }

    QRect CellRect(int index) const;
    // The cell, entry (-2, -3) or -1 at a point of the compact area.
    int HitTest(QPoint p) const;
    // The separator line's height (with system colours).
    int SysSeparatorY() const;

    // Colour comb and grey row at the current intensity.
    double CenterIntensity() const { return fCenterIntensity; }
    void SetCenterIntensity(double value);
    const TCombArray& ColorCombs() const { return fColorCombs; }
    const TCombArray& BWCombs() const { return fBWCombs; }
    // Comb cell at a point (-1 none); grey cell likewise.
    int HitColorComb(QPointF p) const;
    int HitBWComb(QPointF p) const;
    // Intensity for a point's height on the ramp, clamped to 0..1.
    double RampIntensity(int y) const;
    // The triangle marker's tip on the ramp.
    QPoint RampMarker() const;
    // Colour of a custom index (k > 0 comb cell k-1, k < 0 grey cell -k-1); clNone for 0.
    TColor CustomIndexColor(int customIndex) const;

    // Selection for a colour: the cell (or -2 with a custom index, -3 for clDefault, -1).
    struct TSelection {
        int cell = kNoCell;
        int customIndex = 0;
    };
    TSelection SelectionForColor(TColor color) const;
    // Colour of a named or system cell.
    static TColor CellColor(int index);
    static QString CellHint(int index);

    // Hover after an arrow key (Qt::Key_Left/Right/Up/Down).
    int MoveHover(int current, int key) const;

    // Palette position below the button (one pixel left of it) kept on the screen.
    static QPoint PlacePopup(const QRect& button, QSize popup, const QRect& screen);

private:
    void BuildCombs();

    int fMargin = 2;
    int fSpacing = 8;
    bool fHasDefault = false, fHasCustom = false, fShowSys = false;
    int fWidth = 0, fCompactHeight = 0, fFullHeight = 0;
    QRect fDefaultTextRect, fCustomTextRect, fCustomColorRect, fColorCombRect, fBWCombRect, fSliderRect;
    int fRadius = 63, fCombSize = 11;
    double fCenterIntensity = 1.0;
    TCombArray fColorCombs, fBWCombs;
};
