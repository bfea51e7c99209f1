#pragma once

#include "controls/BufferedControl.h"
#include "controls/paint/AeroPaint.h"
#include "controls/paint/FlowLayout.h"
#include "platform/ImageList.h"

#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class TAeroButton;

namespace AeroPanel {
enum TAeroButtonState : int { bsNormal, bsHot, bsPressed, bsDisabled };
enum TAeroButtonStyle : int { bsButton, bsSeparator, bsCheveron };
} // namespace AeroPanel

using AeroPanel::TAeroButtonState;
using AeroPanel::TAeroButtonStyle;

class TAeroPanel;
using TAeroPanelPaintEvent = std::function<void(TAeroPanel* sender, QPainter& canvas)>;
using TAeroPanelImageClickEvent = std::function<void(TAeroPanel* sender, int image)>;

// A double-buffered panel with a gradient body, a border, up to four images, a caption, a
// progress band and an optional flow layout of its children. It paints only from its buffer;
// property changes mark the buffer stale and the next paint redraws it.
class TAeroPanel : public TBufferedControl
{
    Q_OBJECT
public:
    explicit TAeroPanel(QWidget* parent = nullptr);
    ~TAeroPanel() override;

    TAeroStyle AeroStyle() const { return fAeroStyle; }
    void SetAeroStyle(TAeroStyle value);
    TAeroDirection AeroDirection() const { return fAeroDirection; }
    void SetAeroDirection(TAeroDirection value);
    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    TDrawEdges DrawEdges() const { return fDrawEdges; }
    void SetDrawEdges(TDrawEdges value);
    // Caption colour; clWindowText means the contrast colour of Color.
    TColor FontColor() const { return fFontColor; }
    void SetFontColor(TColor value);
    // Inset of images and caption from the panel's edges.
    int BorderWidth() const { return fBorderWidth; }
    void SetBorderWidth(int value);
    // Horizontal alignment of the caption (left, right or centre).
    Qt::Alignment Alignment() const { return fAlignment; }
    void SetAlignment(Qt::Alignment value);

    // Image slots 0..3: Images(0) is the platform's Images, Images(1) Images1, and so on.
    TImageList* Images(int slot = 0) const;
    void SetImages(int slot, TImageList* list);
    int ImageIndex(int slot = 0) const;
    void SetImageIndex(int slot, int index);
    bool CloseButton() const { return fCloseButton; }
    void SetCloseButton(bool value) { fCloseButton = value; }
    int ImageTop() const { return fImageTop; }
    void SetImageTop(int value) { fImageTop = value; }
    int ImageLeft() const { return fImageLeft; }
    void SetImageLeft(int value) { fImageLeft = value; }
    int BorderColorOffset() const { return fBorderColorOffset; }
    void SetBorderColorOffset(int value) { fBorderColorOffset = value; }
    int ProgressColorOffset() const { return fProgressColorOffset; }
    void SetProgressColorOffset(int value) { fProgressColorOffset = value; }

    QString Caption() const { return fCaption; }
    void SetCaption(const QString& value);
    int Progress() const { return fProgress; }
    void SetProgress(int value);

    bool UseFlowPanel() const { return fUseFlowPanel; }
    void SetUseFlowPanel(bool value);
    TFlowStyle FlowStyle() const { return fFlowStyle; }
    void SetFlowStyle(TFlowStyle value);
    bool AutoWrap() const { return fAutoWrap; }
    void SetAutoWrap(bool value);
    bool AutoSizeHeight() const { return fAutoSizeHeight; }
    void SetAutoSizeHeight(bool value);

    TAeroPanelPaintEvent OnPaint;
    TAeroPanelImageClickEvent OnImageClick;

    // Where the caption ends after the last redraw or ComputeCaptionRight.
    int CaptionRight() const { return fCaptionRight; }
    // The hit rectangle of an image slot from the last redraw (empty when not drawn).
    QRect ImageRect(int slot) const;
    void DoDraw() { DoDraw(fColor); }
    void ComputeCaptionRight();
    // Lays the children out as a flow (with UseFlowPanel and at least one child).
    void AlignControls();

protected:
    virtual void DoImageClick(int image);
    virtual void DoDraw(TColor aColor);
    void Redraw() override { DoDraw(fColor); }

    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Slot
    {
        QPointer<TImageList> Images;
        int ImageIndex = -1;
        QRect HitRect;
    };
    bool SlotDrawn(int slot) const;
    // Steps shared by the redraw and ComputeCaptionRight: places the images and returns the
    // caption's start; Paint draws the images into it when given.
    int PlaceImages(QPainter* paint);
    QFont CaptionFont() const;
    TColor TextColor() const;
    void ScheduleAlign();

    TAeroStyle fAeroStyle = AeroPaint::asGlass;
    TAeroDirection fAeroDirection = AeroPaint::adTopBottom;
    TColor fColor = clBtnFace;
    TDrawEdges fDrawEdges = AeroPaint::AllDrawEdges;
    TColor fFontColor = clWindowText;
    int fBorderWidth = 0;
    Qt::Alignment fAlignment = Qt::AlignHCenter;
    std::array<Slot, 4> fSlots;
    bool fCloseButton = false;
    int fImageTop = -1;
    int fImageLeft = -1;
    int fBorderColorOffset = -25;
    int fProgressColorOffset = 25;
    QString fCaption;
    int fProgress = 0;
    bool fUseFlowPanel = false;
    TFlowStyle fFlowStyle = FlowLayout::fsLeftRightTopBottom;
    bool fAutoWrap = true;
    bool fAutoSizeHeight = false;

    int fCaptionRight = 0;
    bool fAligning = false;
    bool fAlignPending = false;
};

using TButtonClickEvent = std::function<void(QWidget* sender)>;

// A double-buffered button with hot and pressed looks, an image, a caption, a drop-down menu or
// sub-folder arrow, and separator and chevron styles.
class TAeroButton : public TBufferedControl
{
    Q_OBJECT
public:
    explicit TAeroButton(QWidget* parent = nullptr);
    ~TAeroButton() override;

    QString Caption() const { return fCaption; }
    void SetCaption(const QString& value);
    TImageList* Images() const { return fImages; }
    void SetImages(TImageList* value);
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int value);
    // Drawn when Images is not set.
    QPixmap Icon() const { return fIcon; }
    void SetIcon(const QPixmap& value);
    TAeroButtonStyle Style() const { return fStyle; }
    void SetStyle(TAeroButtonStyle value);
    TDrawEdge CheveronDirection() const { return fCheveronDirection; }
    void SetCheveronDirection(TDrawEdge value);
    TAeroStyle AeroStyle() const { return fAeroStyle; }
    void SetAeroStyle(TAeroStyle value);
    TAeroDirection AeroDirection() const { return fAeroDirection; }
    void SetAeroDirection(TAeroDirection value);
    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    // Caption colour; clWindowText means the contrast colour of the body.
    TColor FontColor() const { return fFontColor; }
    void SetFontColor(TColor value);
    bool Down() const { return fDown; }
    void SetDown(bool value);
    bool DrawEdges() const { return fDrawEdges; }
    void SetDrawEdges(bool value);
    TDrawEdges DrawEdgesType() const { return fDrawEdgesType; }
    void SetDrawEdgesType(TDrawEdges value);
    bool Flat() const { return fFlat; }
    void SetFlat(bool value);
    bool UseParent() const { return fUseParent; }
    void SetUseParent(bool value);
    bool HasSubFolderArrow() const { return fHasSubFolderArrow; }
    void SetHasSubFolderArrow(bool value);
    QMenu* DropDownMenu() const { return fDropDownMenu; }
    void SetDropDownMenu(QMenu* value);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool value);
    bool DisabledGray() const { return fDisabledGray; }
    void SetDisabledGray(bool value);
    bool TextShadow() const { return fTextShadow; }
    void SetTextShadow(bool value);
    int LumaOffsetHot() const { return fLumaOffsetHot; }
    void SetLumaOffsetHot(int value);
    int LumaOffsetPressed() const { return fLumaOffsetPressed; }
    void SetLumaOffsetPressed(int value);

    TButtonClickEvent OnClick;
    TButtonClickEvent OnButtonClick;

    TAeroButtonState State() const { return fState; }

    // The size that fits caption and image; (-1, -1) with neither caption nor image list.
    QSize GetDesiredSize() const;
    virtual void DoDraw();

    // Where a drop-down menu of the given height opens for a button at ButtonRect (global
    // coordinates) on a monitor: below the button, or above it when the button's bottom-left
    // corner lies lower than 3/4 of the monitor's height.
    static QPoint DropDownMenuPosition(const QRect& buttonRect, const QRect& monitor, int menuHeight);

protected:
    // A subclass paints its own content here and clears DefaultDraw.
    virtual void DrawContent(QPainter& buffer, bool& defaultDraw);
    // The image at (X, Y): X -1 means 4, Y -1 vertically centred.
    virtual void DrawImage(QPainter& buffer, int x, int y);
    void Redraw() override { DoDraw(); }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

    void SetState(TAeroButtonState state);
    TAeroPanel* ParentAeroPanel() const;
    // Body and text colours for the current state.
    TColor BodyColor() const;
    TColor TextColor() const;
    int ImageWidth() const;
    QFont MeasureFont() const;

private:
    void FitSize();
    void PopupDropDown();

    QString fCaption;
    QPointer<TImageList> fImages;
    int fImageIndex = 0;
    QPixmap fIcon;
    TAeroButtonStyle fStyle = AeroPanel::bsButton;
    TDrawEdge fCheveronDirection = AeroPaint::deLeft;
    TAeroStyle fAeroStyle = AeroPaint::asGlass;
    TAeroDirection fAeroDirection = AeroPaint::adTopBottom;
    TColor fColor = clWindow;
    TColor fFontColor = clWindowText;
    bool fDown = false;
    bool fDrawEdges = false;
    TDrawEdges fDrawEdgesType = AeroPaint::AllDrawEdges;
    bool fFlat = false;
    bool fUseParent = false;
    bool fHasSubFolderArrow = false;
    QPointer<QMenu> fDropDownMenu;
    bool fAutoSize = false;
    bool fDisabledGray = false;
    bool fTextShadow = false;
    int fLumaOffsetHot = -25;
    int fLumaOffsetPressed = -50;

    TAeroButtonState fState = AeroPanel::bsNormal;
};
