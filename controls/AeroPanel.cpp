/*
 * Paints two double-buffered controls with the AeroPaint helpers. TAeroPanel redraws its buffer in
 * DoDraw in this order: edge frame, gradient body, progress band, up to four images placed by
 * PlaceImages, an elided caption, and the OnPaint hook. It then redraws every TAeroButton below
 * it, so that buttons copying its background stay current. childEvent and an event filter watch
 * the children, and their changes schedule one deferred AlignControls that moves the visible
 * children to FlowLayout positions. TAeroButton follows normal, hot, pressed and disabled states
 * from mouse events, draws its body and content, and fires its click callbacks on release.
 */
#include "controls/AeroPanel.h"

#include "platform/ImageList.h"
#include "platform/core/MathUtil.h"

#include <QChildEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

using namespace AeroPaint;
using namespace AeroPanel;

namespace {

// The rectangle (0, 0, W, H) with each side whose edge is not drawn moved one pixel out.
QRect EdgeRect(int w, int h, TDrawEdges edges)
{
    // Example: w 10, h 5, with only the left and top edges drawn, gives QRect(0, 0, 11, 6), so the
    // right and bottom frame lines fall outside the widget.
    const int l = edges.Contains(deLeft) ? 0 : -1;
    const int t = edges.Contains(deTop) ? 0 : -1;
    const int r = edges.Contains(deRight) ? w : w + 1;
    const int b = edges.Contains(deBottom) ? h : h + 1;
    return QRect(l, t, r - l, b - t);
}

QFont WithDefaultFace(QFont f)
{
    // Keeps the widget font's size and style but takes the application font's family.
    f.setFamilies(QStringList{QGuiApplication::font().family()});
    return f;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TAeroPanel

TAeroPanel::TAeroPanel(QWidget* parent) : TBufferedControl(parent)
{
}

TAeroPanel::~TAeroPanel() = default;

void TAeroPanel::SetAeroStyle(TAeroStyle value)
{
    fAeroStyle = value;
    Invalidate();
}

void TAeroPanel::SetAeroDirection(TAeroDirection value)
{
    fAeroDirection = value;
    Invalidate();
}

void TAeroPanel::SetColor(TColor value)
{
    fColor = value;
    Invalidate();
}

void TAeroPanel::SetDrawEdges(TDrawEdges value)
{
    fDrawEdges = value;
    Invalidate();
}

void TAeroPanel::SetFontColor(TColor value)
{
    fFontColor = value;
    Invalidate();
}

void TAeroPanel::SetBorderWidth(int value)
{
    // Negative widths become 0. The flow client rectangle depends on the border, so the children
    // are realigned.
    fBorderWidth = std::max(0, value);
    Invalidate();
    ScheduleAlign();
}

void TAeroPanel::SetAlignment(Qt::Alignment value)
{
    // Vertical bits are dropped because DoDraw always adds AlignVCenter.
    fAlignment = value & Qt::AlignHorizontal_Mask;
    Invalidate();
}

TImageList* TAeroPanel::Images(int slot) const
{
    // Slots outside 0..3 read as null. The QPointer also makes a deleted list read as null.
    return slot >= 0 && slot < 4 ? fSlots[slot].Images.data() : nullptr;
}

void TAeroPanel::SetImages(int slot, TImageList* list)
{
    if (slot >= 0 && slot < 4)
        fSlots[slot].Images = list;
}

int TAeroPanel::ImageIndex(int slot) const
{
    return slot >= 0 && slot < 4 ? fSlots[slot].ImageIndex : -1;
}

void TAeroPanel::SetImageIndex(int slot, int index)
{
    if (slot >= 0 && slot < 4)
        fSlots[slot].ImageIndex = index;
}

QRect TAeroPanel::ImageRect(int slot) const
{
    return slot >= 0 && slot < 4 ? fSlots[slot].HitRect : QRect();
}

void TAeroPanel::SetCaption(const QString& value)
{
    fCaption = value;
    // Marks the buffer stale and updates CaptionRight at once, without waiting for a paint.
    fRequiresUpdate = true;
    ComputeCaptionRight();
    update();
}

void TAeroPanel::SetProgress(int value)
{
    // Unlike the other setters, this redraws the buffer and repaints synchronously.
    fProgress = std::clamp(value, 0, 1000);
    DoDraw();
    repaint();
}

void TAeroPanel::SetUseFlowPanel(bool value)
{
    fUseFlowPanel = value;
    AlignControls();
}

void TAeroPanel::SetFlowStyle(TFlowStyle value)
{
    fFlowStyle = value;
    AlignControls();
}

void TAeroPanel::SetAutoWrap(bool value)
{
    fAutoWrap = value;
    AlignControls();
}

void TAeroPanel::SetAutoSizeHeight(bool value)
{
    if (fAutoSizeHeight == value)
        return;
    fAutoSizeHeight = value;
    // Turning the option off lifts the fixed height that AlignControls set.
    if (!value) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    AlignControls();
}

bool TAeroPanel::SlotDrawn(int slot) const
{
    // Callers must pass 0..3; this does no bounds check.
    return fSlots[slot].Images && fSlots[slot].ImageIndex >= 0;
}

TColor TAeroPanel::TextColor() const
{
    return fFontColor == clWindowText ? ContrastTextColor(fColor) : fFontColor;
}

QFont TAeroPanel::CaptionFont() const
{
    return WithDefaultFace(font());
}

int TAeroPanel::PlaceImages(QPainter* paint)
{
    const int w = width();
    const int h = height();
    // The width of the images in a row, gaps included; the close button sits apart.
    int sum = 0;
    int count = 0;
    // With CloseButton set, slot 3 is placed on its own and left out of the row width.
    for (int i = 0; i < 4; ++i)
        if (SlotDrawn(i) && !(i == 3 && fCloseButton)) {
            sum += fSlots[i].Images->Width();
            ++count;
        }
    // Adds a 4-pixel gap between images. Example: widths 16 and 24 give a sum of 44.
    if (count > 1)
        sum += 4 * (count - 1);
    const bool anyImage = count > 0;

    int x = 0;
    // ImageLeft -1 centres the row and -2 right-aligns it. Other values offset it from the border.
    // Example: w 100, sum 44, -1 gives x 28. With no images, ImageLeft counts only when painting
    // and positive.
    if (!anyImage)
        x = fBorderWidth + (paint && fImageLeft > 0 ? fImageLeft : 0);
    else if (fImageLeft == -1)
        x = (w - sum) / 2;
    else if (fImageLeft == -2)
        x = w - sum - fBorderWidth;
    else
        x = fBorderWidth + fImageLeft;

    for (int i = 0; i < 4; ++i) {
        // Hit rectangles are reset only on a painting pass, so ComputeCaptionRight leaves the last
        // drawn ones in place.
        if (paint)
            fSlots[i].HitRect = QRect();
        if (!SlotDrawn(i))
            continue;
        const TImageList* list = fSlots[i].Images;
        const int iw = list->Width();
        const int ih = list->Height();
        const bool close = i == 3 && fCloseButton;
        // The close button sits at the top right, 3 pixels below the border. ImageTop -1 centres
        // the other images vertically.
        const int ix = close ? w - fBorderWidth - iw : x;
        const int iy = close ? fBorderWidth + 3 : (fImageTop == -1 ? (h - ih) / 2 : fBorderWidth + fImageTop);
        if (paint) {
            list->Draw(*paint, ix, iy, fSlots[i].ImageIndex, true);
            fSlots[i].HitRect = QRect(ix, iy, iw, ih);
        }
        // The close button does not advance x, so the caption ignores it.
        if (!close)
            x += iw + 4;
    }
    // Right-aligned images leave the caption to start at the border. Otherwise it starts after the
    // last image and its trailing 4-pixel gap.
    return fImageLeft == -2 ? fBorderWidth : x;
}

void TAeroPanel::ComputeCaptionRight()
{
    const int start = PlaceImages(nullptr);
    // Uses the full caption width, not the elided one DoDraw shows.
    fCaptionRight = start + QFontMetrics(CaptionFont()).horizontalAdvance(fCaption);
}

void TAeroPanel::DoDraw(TColor aColor)
{
    // When PrepareBuffer fails nothing is drawn, but the stale flag is still cleared.
    if (!PrepareBuffer()) {
        fRequiresUpdate = false;
        return;
    }
    {
        QPainter p(&fBuffer);
        const int w = width();
        const int h = height();
        const QRect outer = EdgeRect(w, h, fDrawEdges);
        FrameRect(p, outer, ChangeLuminance(fColor, fBorderColorOffset));
        // The gradient fills inside the one-pixel frame.
        QRect body = outer.adjusted(1, 1, -1, -1);
        DrawAeroGradient(p, body, fAeroStyle, aColor, fAeroDirection);

        if (fProgress > 0) {
            // The band covers Progress thousandths of the inner width, from the left.
            body.setWidth(Round(fProgress / 1000.0 * (w - 2)));
            DrawAeroGradient(p, body, fAeroStyle, ChangeLuminance(aColor, fProgressColorOffset), fAeroDirection);
        }

        const int start = PlaceImages(&p);
        // With an empty caption, CaptionRight is just the caption's start.
        fCaptionRight = start;
        if (!fCaption.isEmpty()) {
            const QFont f = CaptionFont();
            const QFontMetrics fm(f);
            const QRect textRect(start, fBorderWidth, w - fBorderWidth - start, h - 2 * fBorderWidth);
            p.setFont(f);
            p.setPen(ColorToQColor(TextColor()));
            // Elides to the text rectangle; a negative width is clamped to 0.
            const QString shown = fm.elidedText(fCaption, Qt::ElideRight, std::max(0, textRect.width()));
            p.drawText(textRect, int(fAlignment | Qt::AlignVCenter | Qt::TextSingleLine), shown);
            // Measured unelided, so CaptionRight can pass the panel's right edge.
            fCaptionRight = start + fm.horizontalAdvance(fCaption);
        }
        // OnPaint draws last, over everything the panel drew.
        if (OnPaint)
            OnPaint(this, p);
    }
    // Cleared before the buttons redraw. A UseParent button whose panel still reports
    // RequiresUpdate calls the panel's DoDraw again.
    fRequiresUpdate = false;
    // Buttons that show this panel through UseParent follow its new look.
    for (TAeroButton* b : findChildren<TAeroButton*>()) {
        b->DoDraw();
        b->update();
    }
}

void TAeroPanel::resizeEvent(QResizeEvent* event)
{
    TBufferedControl::resizeEvent(event);
    // A resize realigns at once instead of through the timer.
    AlignControls();
}

void TAeroPanel::mousePressEvent(QMouseEvent* event)
{
    TBufferedControl::mousePressEvent(event);
    const QPoint pt = event->position().toPoint();
    // A click handler may destroy the panel; the guard stops the loop then. Overlapping hit
    // rectangles each fire.
    QPointer<TAeroPanel> self(this);
    for (int i = 0; i < 4 && self; ++i) {
        const QRect r = fSlots[i].HitRect;
        if (r.isEmpty())
            continue;
        // Edges included on all four sides.
        if (pt.x() >= r.left() && pt.x() <= r.left() + r.width() && pt.y() >= r.top()
            && pt.y() <= r.top() + r.height())
            DoImageClick(i);
    }
}

void TAeroPanel::DoImageClick(int image)
{
    if (OnImageClick)
        OnImageClick(this, image);
}

void TAeroPanel::childEvent(QChildEvent* event)
{
    TBufferedControl::childEvent(event);
    // Each widget child gets this filter, so its show, hide and resize schedule a realignment.
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    if (event->added() || event->removed())
        ScheduleAlign();
}

bool TAeroPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Only direct children count; events of deeper descendants pass through.
    if (watched->parent() == this) {
        switch (event->type()) {
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::Resize:
            ScheduleAlign();
            break;
        default:
            break;
        }
    }
    return TBufferedControl::eventFilter(watched, event);
}

bool TAeroPanel::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest)
        ScheduleAlign();
    return TBufferedControl::event(event);
}

void TAeroPanel::ScheduleAlign()
{
    // Coalesces requests: a pending timer or an alignment in progress absorbs new ones, and
    // without UseFlowPanel nothing is scheduled.
    if (!fUseFlowPanel || fAligning || fAlignPending)
        return;
    fAlignPending = true;
    // The panel is the timer's context, so the lambda is dropped if the panel is destroyed first.
    QTimer::singleShot(0, this, [this] {
        fAlignPending = false;
        AlignControls();
    });
}

void TAeroPanel::AlignControls()
{
    // fAligning blocks re-entry from the resize that setFixedHeight triggers below.
    if (!fUseFlowPanel || fAligning)
        return;
    std::vector<QWidget*> children;
    for (QObject* o : this->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            children.push_back(w);
    if (children.empty())
        return;

    std::vector<QWidget*> placed;
    std::vector<QSize> sizes;
    for (QWidget* w : children)
        if (!w->isHidden()) {
            placed.push_back(w);
            sizes.push_back(w->size());
        }
    // The flow area is the contents rectangle inset by BorderWidth on every side.
    const QRect client = contentsRect().adjusted(fBorderWidth, fBorderWidth, -fBorderWidth, -fBorderWidth);
    const FlowLayout::TFlowResult flow = FlowLayout::ArrangeFlow(client, fFlowStyle, fAutoWrap, sizes);

    fAligning = true;
    for (size_t i = 0; i < placed.size(); ++i) {
        placed[i]->move(flow.Positions[i]);
        // A UseParent button copies the panel background at its position, so a move needs a full
        // refresh.
        if (auto* b = qobject_cast<TAeroButton*>(placed[i]); b && b->UseParent())
            b->FullRefresh();
    }
    if (fAutoSizeHeight) {
        // Example: LastRowY 30 and RowHeight 22 give a height of 54.
        const int h = flow.LastRowY + flow.RowHeight + 2;
        // Sets the height only when it or its limits differ, which avoids needless resizes.
        if (h != height() || minimumHeight() != h || maximumHeight() != h)
            setFixedHeight(h);
    }
    fAligning = false;
}

// ---------------------------------------------------------------------------------------------
// TAeroButton

TAeroButton::TAeroButton(QWidget* parent) : TBufferedControl(parent)
{
}

TAeroButton::~TAeroButton() = default;

void TAeroButton::SetCaption(const QString& value)
{
    fCaption = value;
    Invalidate();
    // Caption, image list and image index setters refit the size when AutoSize is on.
    FitSize();
}

void TAeroButton::SetImages(TImageList* value)
{
    fImages = value;
    Invalidate();
    FitSize();
}

void TAeroButton::SetImageIndex(int value)
{
    fImageIndex = value;
    Invalidate();
    FitSize();
}

void TAeroButton::SetIcon(const QPixmap& value)
{
    fIcon = value;
    Invalidate();
}

void TAeroButton::SetStyle(TAeroButtonStyle value)
{
    fStyle = value;
    Invalidate();
}

void TAeroButton::SetCheveronDirection(TDrawEdge value)
{
    fCheveronDirection = value;
    Invalidate();
}

void TAeroButton::SetAeroStyle(TAeroStyle value)
{
    fAeroStyle = value;
    Invalidate();
}

void TAeroButton::SetAeroDirection(TAeroDirection value)
{
    fAeroDirection = value;
    Invalidate();
}

void TAeroButton::SetColor(TColor value)
{
    fColor = value;
    Invalidate();
}

void TAeroButton::SetFontColor(TColor value)
{
    fFontColor = value;
    Invalidate();
}

void TAeroButton::SetDown(bool value)
{
    fDown = value;
    // Marks nothing stale; DoDraw forces the pressed look whenever the button is enabled and down.
    fState = value ? bsPressed : bsNormal;
}

void TAeroButton::SetDrawEdges(bool value)
{
    fDrawEdges = value;
    Invalidate();
}

void TAeroButton::SetDrawEdgesType(TDrawEdges value)
{
    fDrawEdgesType = value;
    Invalidate();
}

void TAeroButton::SetFlat(bool value)
{
    fFlat = value;
    Invalidate();
}

void TAeroButton::SetUseParent(bool value)
{
    fUseParent = value;
    Invalidate();
}

void TAeroButton::SetHasSubFolderArrow(bool value)
{
    fHasSubFolderArrow = value;
    Invalidate();
}

void TAeroButton::SetDropDownMenu(QMenu* value)
{
    if (fDropDownMenu == value)
        return;
    // Drops only the old menu's connections to this button.
    if (fDropDownMenu)
        disconnect(fDropDownMenu, nullptr, this, nullptr);
    fDropDownMenu = value;
    if (value)
        connect(value, &QMenu::aboutToHide, this, [this] {
            // When the menu closes, the hot or normal look returns, depending on where the pointer
            // is.
            SetState(underMouse() ? bsHot : bsNormal);
            FullRefresh();
        });
    Invalidate();
}

void TAeroButton::SetAutoSize(bool value)
{
    fAutoSize = value;
    FitSize();
}

void TAeroButton::SetDisabledGray(bool value)
{
    fDisabledGray = value;
    Invalidate();
}

void TAeroButton::SetTextShadow(bool value)
{
    fTextShadow = value;
    Invalidate();
}

void TAeroButton::SetLumaOffsetHot(int value)
{
    fLumaOffsetHot = value;
    Invalidate();
}

void TAeroButton::SetLumaOffsetPressed(int value)
{
    fLumaOffsetPressed = value;
    Invalidate();
}

void TAeroButton::SetState(TAeroButtonState state)
{
    fState = state;
    // Marks the buffer stale but does not paint; callers call update or FullRefresh.
    fRequiresUpdate = true;
}

TAeroPanel* TAeroButton::ParentAeroPanel() const
{
    // Returns the nearest TAeroPanel ancestor, not only the direct parent.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* panel = qobject_cast<TAeroPanel*>(p))
            return panel;
    return nullptr;
}

QFont TAeroButton::MeasureFont() const
{
    return WithDefaultFace(font());
}

int TAeroButton::ImageWidth() const
{
    if (fImages)
        return fImages->Width();
    // Icon width in device-independent pixels.
    if (!fIcon.isNull())
        return qRound(fIcon.width() / fIcon.devicePixelRatio());
    return 0;
}

TColor TAeroButton::BodyColor() const
{
    // Only disabled buttons with DisabledGray get the gray body.
    if (!isEnabled() && fDisabledGray)
        return RGB(187, 187, 187);
    return fColor;
}

TColor TAeroButton::TextColor() const
{
    // A disabled button without DisabledGray always gets silver text.
    if (isEnabled() || fDisabledGray) {
        const TColor body = BodyColor();
        return fFontColor == clWindowText ? ContrastTextColor(body) : fFontColor;
    }
    return clSilver;
}

QSize TAeroButton::GetDesiredSize() const
{
    // A button with only an icon also gets (-1, -1).
    if (fCaption.isEmpty() && !fImages)
        return QSize(-1, -1);
    const bool arrow = fHasSubFolderArrow || fDropDownMenu;
    if (!fCaption.isEmpty()) {
        const QFontMetrics fm(MeasureFont());
        // Example: caption 40, images 16 wide, with an arrow: 40 + 10 + 20 + 16 = 86.
        int w = fm.horizontalAdvance(fCaption) + 10;
        if (fImages)
            w += fImages->Width() + 4;
        if (arrow)
            w += 16;
        return QSize(w, fm.height() + 6);
    }
    return QSize(fImages->Width() + 4, fImages->Height() + 4);
}

void TAeroButton::FitSize()
{
    if (!fAutoSize)
        return;
    const QFontMetrics fm(MeasureFont());
    // Same widths as GetDesiredSize. The icon and the image height are ignored.
    int w = fm.horizontalAdvance(fCaption) + (fImages ? fImages->Width() + 14 : 10);
    if (fHasSubFolderArrow || fDropDownMenu)
        w += 16;
    const QSize size(w, fm.height() + 6);
    if (size != this->size())
        resize(size);
}

void TAeroButton::DoDraw()
{
    if (!PrepareBuffer()) {
        fRequiresUpdate = false;
        return;
    }
    fRequiresUpdate = false;
    // State rules in order: disabled forces bsDisabled, re-enabling clears it, and Down forces
    // bsPressed.
    if (!isEnabled())
        fState = bsDisabled;
    else if (fState == bsDisabled)
        fState = bsNormal;
    if (isEnabled() && fDown)
        fState = bsPressed;

    const int w = width();
    const int h = height();
    const TColor body = BodyColor();
    const TColor text = TextColor();
    // Only hot and pressed shift the body's luminance.
    const int offset = fState == bsHot ? fLumaOffsetHot : (fState == bsPressed ? fLumaOffsetPressed : 0);

    QPainter p(&fBuffer);
    // Separators never draw the hot or pressed frame.
    const bool active = (fState == bsHot || fState == bsPressed) && fStyle != bsSeparator;
    if (active) {
        if (fHasSubFolderArrow) {
            DrawAeroFrame(p, QRect(0, 0, w, h), fAeroStyle, false, offset, body, fAeroDirection);
            // The etched line splits off the 16-pixel arrow strip on the right.
            DrawEtchedLine(p, QRect(w - 16, 0, 1, h));
        } else {
            DrawAeroFrame(p, EdgeRect(w, h, fDrawEdgesType), fAeroStyle, false, offset, body, fAeroDirection);
        }
    } else {
        TAeroPanel* panel = fUseParent ? ParentAeroPanel() : nullptr;
        if (panel) {
            // The panel's buffer is stale. The painter is ended because the panel's DoDraw redraws
            // this button into the same buffer, and that redraw is the result, so this pass
            // returns.
            if (panel->RequiresUpdate() || panel->Buffer().isNull()) {
                // The panel's redraw redraws this button as well.
                p.end();
                panel->DoDraw();
                return;
            }
            const QImage& source = panel->Buffer();
            const qreal dpr = source.devicePixelRatio();
            // The source rectangle is scaled by the buffer's pixel ratio, since mapTo gives
            // logical pixels. The panel colour fill shows where the copy falls short.
            const QPoint at = mapTo(panel, QPoint(0, 0));
            p.fillRect(QRect(0, 0, w, h), ColorToQColor(panel->Color()));
            p.drawImage(QPointF(0, 0), source, QRectF(QPointF(at) * dpr, QSizeF(w, h) * dpr));
            if (fHasSubFolderArrow)
                DrawEtchedLine(p, QRect(w - 16, 0, 1, h));
        } else if (fFlat) {
            p.fillRect(QRect(0, 0, w, h), ColorToQColor(body));
        } else if (fDrawEdges) {
            DrawAeroFrame(p, EdgeRect(w, h, fDrawEdgesType), fAeroStyle, false, 0, body, fAeroDirection);
        } else {
            DrawAeroGradient(p, QRect(0, 0, w, h), fAeroStyle, body, fAeroDirection);
        }
    }

    bool defaultDraw = true;
    // A subclass that clears defaultDraw replaces the style drawing, image, caption and arrows.
    DrawContent(p, defaultDraw);
    if (!defaultDraw)
        return;

    switch (fStyle) {
    case bsSeparator:
        DrawEtchedLine(p, QRect(0, 0, 1, h));
        break;
    case bsCheveron: {
        const TColor c = ChangeLuminance(body, -50);
        // Draws two chevrons 4 pixels apart along the chevron's direction, centred in a 6x6 box.
        const int x = (w - 6) / 2;
        const int y = (h - 6) / 2;
        DrawChevron(p, fCheveronDirection, c, y, x);
        if (fCheveronDirection == deTop || fCheveronDirection == deBottom)
            DrawChevron(p, fCheveronDirection, c, y + 4, x);
        else
            DrawChevron(p, fCheveronDirection, c, y, x + 4);
        break;
    }
    case bsButton:
    default: {
        if (fImages) {
            const int room = fHasSubFolderArrow ? w - 16 : w;
            // An image-only button centres its image in the width left of the arrow strip.
            // Otherwise -1 puts it at x 4.
            DrawImage(p, fCaption.isEmpty() ? (room - fImages->Width()) / 2 : -1, -1);
        } else if (!fIcon.isNull()) {
            DrawImage(p, -1, -1);
        }
        const int iw = ImageWidth();
        if (!fCaption.isEmpty()) {
            p.setFont(font());
            const QFontMetrics fm(font());
            // Baseline that centres the text's line height vertically.
            const int ty = (h - fm.height()) / 2 + fm.ascent();
            if (fTextShadow) {
                p.setPen(ColorToQColor(ChangeLuminance(body, -50)));
                // The shadow sits one pixel right of and below the caption, in a darker body
                // colour.
                p.drawText(QPoint(iw + 9, ty + 1), fCaption);
            }
            TColor captionColor = text;
            if (!isEnabled())
                captionColor = fDisabledGray ? ChangeLuminance(text, -25) : clSilver;
            p.setPen(ColorToQColor(captionColor));
            // The caption starts 8 pixels after the image width, at 8 with no image.
            p.drawText(QPoint(iw + 8, ty), fCaption);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(ColorToQColor(text));
        if (fHasSubFolderArrow) {
            const int y = (h - 8) / 2;
            // Right-pointing triangle, 4 by 8, for the sub-folder arrow.
            const QPoint tri[3] = {{w - 10, y}, {w - 6, y + 4}, {w - 10, y + 8}};
            p.drawPolygon(tri, 3);
        }
        if (fDropDownMenu) {
            const int y = (h - 4) / 2;
            // Down-pointing triangle, 8 by 4, for the drop-down menu.
            const QPoint tri[3] = {{w - 14, y}, {w - 6, y}, {w - 10, y + 4}};
            p.drawPolygon(tri, 3);
        }
        break;
    }
    }
}

void TAeroButton::DrawContent(QPainter&, bool&)
{
}

void TAeroButton::DrawImage(QPainter& buffer, int x, int y)
{
    if (x == -1)
        x = 4;
    if (fImages) {
        if (y == -1)
            y = (height() - fImages->Height()) / 2;
        // The enabled flag lets the list draw a disabled image.
        fImages->Draw(buffer, x, y, fImageIndex, dsTransparent, isEnabled());
    } else if (!fIcon.isNull()) {
        if (y == -1)
            y = (height() - qRound(fIcon.height() / fIcon.devicePixelRatio())) / 2;
        buffer.drawPixmap(x, y, fIcon);
    }
}

void TAeroButton::changeEvent(QEvent* event)
{
    TBufferedControl::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Re-enabling resets the state that DoDraw set to bsDisabled.
        if (isEnabled() && fState == bsDisabled)
            fState = bsNormal;
        Invalidate();
    } else if (event->type() == QEvent::FontChange) {
        FitSize();
    }
}

void TAeroButton::enterEvent(QEnterEvent* event)
{
    TBufferedControl::enterEvent(event);
    // Disabled buttons keep their look when the pointer enters or leaves.
    if (!isEnabled())
        return;
    SetState(bsHot);
    update();
}

void TAeroButton::leaveEvent(QEvent* event)
{
    TBufferedControl::leaveEvent(event);
    if (!isEnabled())
        return;
    SetState(bsNormal);
    update();
}

QPoint TAeroButton::DropDownMenuPosition(const QRect& buttonRect, const QRect& monitor, int menuHeight)
{
    const QPoint below(buttonRect.left(), buttonRect.top() + buttonRect.height());
    // Example: monitor top 0 and height 1000; a button bottom at 800 passes 750, so the menu opens
    // above the button.
    if (below.y() > monitor.top() + monitor.height() * 3 / 4)
        return QPoint(buttonRect.left(), buttonRect.top() - menuHeight);
    return below;
}

void TAeroButton::PopupDropDown()
{
    QMenu* menu = fDropDownMenu;
    if (!menu)
        return;
    // Lets the menu's handlers find the button that opened it.
    menu->setProperty("PopupComponent", QVariant::fromValue<QObject*>(this));
    const QRect global(mapToGlobal(QPoint(0, 0)), size());
    const QPoint below(global.left(), global.top() + global.height());
    // Uses the screen under the menu's corner, then the button's screen, then a huge rectangle in
    // which the menu always opens below.
    QScreen* screen = QGuiApplication::screenAt(below);
    if (!screen)
        screen = this->screen();
    const QRect monitor = screen ? screen->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
    menu->popup(DropDownMenuPosition(global, monitor, menu->sizeHint().height()));
}

void TAeroButton::mousePressEvent(QMouseEvent* event)
{
    TBufferedControl::mousePressEvent(event);
    // The button acts on the release: its press stays here instead of reaching the parent,
    // which might start a window drag that swallows the release.
    event->accept();
    SetState(bsPressed);
    FullRefresh();
    // A button-style drop-down opens its menu on the press, not on the release.
    if (event->button() == Qt::LeftButton && fStyle == bsButton && fDropDownMenu)
        PopupDropDown();
}

void TAeroButton::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    const bool inside = rect().contains(pt);
    // The look after release depends on whether the pointer is still over the button.
    SetState(inside ? bsHot : bsNormal);
    FullRefresh();
    TBufferedControl::mouseReleaseEvent(event);
    // A press dragged off the button before release is a cancelled click.
    if (event->button() != Qt::LeftButton || !inside)
        return;
    // OnClick may destroy the button; the guard stops the second callback then.
    QPointer<TAeroButton> self(this);
    if (OnClick)
        OnClick(this);
    if (!self)
        return;
    // OnButtonClick fires only for bsButton, and not for clicks in the sub-folder arrow strip.
    if (fStyle == bsButton && (!fHasSubFolderArrow || pt.x() < width() - 16) && OnButtonClick)
        OnButtonClick(this);
}
