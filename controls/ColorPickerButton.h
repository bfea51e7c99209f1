#pragma once

#include "controls/BufferedControl.h"
#include "controls/paint/ColorPickerLogic.h"
#include "platform/Colors.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

enum TButtonLayout : int { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState : int { bsUp, bsDisabled, bsDown, bsExclusive };
enum TIndicatorBorder : int { ibNone, ibFlat, ibSunken, ibRaised };

using TDropChangingEvent = std::function<void(QObject* Sender, bool& Allowed)>;
using THintEvent = std::function<void(QObject* Sender, int Cell, QString& Hint)>;

class QEventLoop;
class TColorPickerButton;

// The "COLORPICK" eyedropper picture (drawn once, shared) and its process-wide cursor.
const QPixmap& ColorPickPicture();
const QCursor& ColorPickCursor();

// Picks a colour from the screen: on X11 a picture of every screen is shown in a frameless
// top-most window with the eyedropper cursor, and the first press takes its pixel. Where the
// screen cannot be read (Wayland refuses grabs) the desktop portal's picker is used instead, and
// without one the eyedropper is not offered.
class TEyedropperWindow : public QWidget
{
    Q_OBJECT
public:
    // Picture of the desktop placed at the virtual geometry's origin.
    TEyedropperWindow(const QImage& picture, const QRect& geometry);
    // Runs until the first press; false when closed without one.
    bool Pick(TColor& color);
    // The pixel at a global point (false outside the picture).
    bool ColorAt(QPoint global, TColor& color) const;

    static bool Available();
    // Grabs every screen into one picture of the virtual desktop.
    static QImage GrabDesktop(QRect& geometry);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QImage fPicture;
    QRect fGeometry;
    bool fPicked = false;
    TColor fColor = clNone;
    QEventLoop* fLoop = nullptr;
};

// The drop-down palette of a TColorPickerButton: 40 named colours, optionally the 25 system
// colours, a default entry with the eyedropper and a custom entry that opens a colour comb.
class TColorPopup : public TBufferedControl
{
    Q_OBJECT
public:
    explicit TColorPopup(TColorPickerButton* owner);

    TColorPaletteLogic& Logic() { return fLogic; }
    const TColorPaletteLogic& Logic() const { return fLogic; }
    int SelectedIndex() const { return fSelectedIndex; }
    int HoverIndex() const { return fHoverIndex; }
    int CustomIndex() const { return fCustomIndex; }
    ColorPicker::TSelectionMode SelectionMode() const { return fSelectionMode; }
    TColor CurrentColor() const { return fCurrentColor; }

    void SelectColor(TColor color);
    void AdjustWindow();
    // The size for the current selection: full height while the custom entry is selected.
    QSize WantedSize() const;
    // Chooses the cell (closing the palette with that choice); the custom entry without a
    // custom colour only opens the comb.
    void EndSelection(int index);
    void SelectCustomEntry();
    // Test seam: the eyedropper's result instead of the screen.
    std::function<bool(TColor&)> PickScreenColor;
    bool EyedropperAvailable() const;

protected:
    void Redraw() override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void DrawCell(QPainter& p, int index);
    void HandleComb(QPoint pos);
    void SetHover(int index);
    // The hint at a point, how long it shows (-1: as long as its text asks) and the area it
    // belongs to.
    QString HintAt(QPoint pos, int& timeoutMs, QRect& area) const;
    int DefaultAccelerator() const;

    TColorPickerButton* fOwner;
    TColorPaletteLogic fLogic;
    QString fDefaultText, fCustomText;
    TColor fCurrentColor = clNone;
    int fSelectedIndex = kNoCell;
    int fHoverIndex = kNoCell;
    int fCustomIndex = 0;
    ColorPicker::TSelectionMode fSelectionMode = ColorPicker::smNone;
    bool fChoosing = false;
    friend class TColorPickerButton;
};

// A small button showing a colour that drops down a TColorPopup.
class TColorPickerButton : public QWidget
{
    Q_OBJECT
public:
    explicit TColorPickerButton(QWidget* parent = nullptr);
    ~TColorPickerButton() override;

    TColor SelectionColor() const { return fSelectionColor; }
    void SetSelectionColor(TColor value);
    QString DefaultText() const { return fDefaultText; }
    void SetDefaultText(const QString& value);
    QString CustomText() const { return fCustomText; }
    void SetCustomText(const QString& value);
    bool ShowSystemColors() const { return fShowSystemColors; }
    void SetShowSystemColors(bool value);
    int PopupSpacing() const { return fPopupSpacing; }
    void SetPopupSpacing(int value);
    bool DroppedDown() const { return fDroppedDown; }
    void SetDroppedDown(bool value);
    bool Flat() const { return fFlat; }
    void SetFlat(bool value);
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool value);
    TIndicatorBorder IndicatorBorder() const { return fIndicatorBorder; }
    void SetIndicatorBorder(TIndicatorBorder value);
    int DropDownWidth() const { return fDropDownWidth; }
    void SetDropDownWidth(int value);
    TColor DropDownArrowColor() const { return fDropDownArrowColor; }
    void SetDropDownArrowColor(TColor value);
    QPixmap Glyph() const { return fGlyph; }
    void SetGlyph(const QPixmap& value);
    int NumGlyphs() const { return fNumGlyphs; }
    void SetNumGlyphs(int value);
    TButtonLayout Layout() const { return fLayout; }
    void SetLayout(TButtonLayout value);
    int Margin() const { return fMargin; }
    void SetMargin(int value);
    int Spacing() const { return fSpacing; }
    void SetSpacing(int value);
    QString Caption() const { return fCaption; }
    void SetCaption(const QString& value);
    bool Down() const { return fDown; }
    void SetDown(bool value);
    int GroupIndex() const { return fGroupIndex; }
    void SetGroupIndex(int value) { fGroupIndex = value; }
    bool AllowAllUp() const { return fAllowAllUp; }
    void SetAllowAllUp(bool value) { fAllowAllUp = value; }
    TButtonState State() const { return fState; }

    TColorPopup* Popup() const { return fPopup; }

    std::function<void(QObject* Sender)> OnChange;
    std::function<void(QObject* Sender)> OnDefaultSelect;
    TDropChangingEvent OnDropChanging;
    std::function<void(QObject* Sender)> OnDropChanged;
    THintEvent OnHint;
    std::function<void(QObject* Sender)> OnClick;
    std::function<void(QObject* Sender)> OnDblClick;

    virtual void DoDefaultSelect();
    QSize sizeHint() const override { return QSize(45, 22); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    void PopupLayoutChanged();
    friend class TColorPopup;

    TColor fSelectionColor = 0;
    QString fDefaultText, fCustomText, fCaption;
    bool fShowSystemColors = false;
    int fPopupSpacing = 8;
    bool fDroppedDown = false;
    bool fFlat = false;
    bool fTransparent = true;
    TIndicatorBorder fIndicatorBorder = ibFlat;
    int fDropDownWidth = 15;
    TColor fDropDownArrowColor = clBlack;
    QPixmap fGlyph;
    int fNumGlyphs = 1;
    TButtonLayout fLayout = blGlyphLeft;
    int fMargin = -1;
    int fSpacing = 4;
    bool fDown = false;
    int fGroupIndex = 0;
    bool fAllowAllUp = false;
    bool fHover = false;
    TButtonState fState = bsUp;
    TColorPopup* fPopup = nullptr;
};
