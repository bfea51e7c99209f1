/*
 * Implements a colour button with a drop-down palette and an eyedropper. TColorPickerButton owns a
 * TColorPopup, a separate top-level popup window, and places it against itself with
 * TColorPaletteLogic::PlacePopup when it opens. The popup reports choices back through
 * SetSelectionColor, DoDefaultSelect and SetDroppedDown(false). Layout and hit tests for the
 * cells, text entries, comb and ramp come from fLogic. The popup keeps the selected, hovered and
 * custom indices and redraws its buffer from them. A screen colour is picked through the
 * PickScreenColor hook, through a TEyedropperWindow over a desktop grab, or through the desktop
 * portal.
 */
#include "controls/ColorPickerButton.h"

#include "controls/QuickHelpBalloon.h"
#include "controls/paint/EdgePaint.h"
#include "platform/ScreenColorPortal.h"
#include "platform/core/MathUtil.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

using namespace ColorPicker;

// --- the eyedropper picture and cursor ---------------------------------------------------

const QPixmap& ColorPickPicture()
{
    // Built on first use and kept for the run. Its 32 device pixels at ratio 2 make a 16x16
    // logical picture, the size Redraw draws it at.
    static const QPixmap picture = [] {
        QPixmap pm(32, 32);
        pm.setDevicePixelRatio(2);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // a pipette from the lower left (tip) to the upper right (bulb)
        p.setPen(QPen(QColor(30, 30, 30), 1));
        p.setBrush(QColor(235, 235, 235));
        QPainterPath tube;
        tube.moveTo(1.5, 14.5);
        tube.lineTo(2.5, 11.5);
        tube.lineTo(9, 5);
        tube.lineTo(11, 7);
        tube.lineTo(4.5, 13.5);
        tube.closeSubpath();
        p.drawPath(tube);
        p.setBrush(QColor(40, 40, 40));
        p.drawEllipse(QPointF(12, 4), 2.6, 2.6);
        p.drawLine(QPointF(8, 4), QPointF(12, 8));
        return pm;
    }();
    return picture;
}

const QCursor& ColorPickCursor()
{
    // one cursor for the whole program; its hot spot is the pipette's tip
    static const QCursor cursor = [] {
        QPixmap pm(32, 32);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        // Drawing the ratio-2 picture into a 32x32 rectangle of a ratio-1 pixmap gives a 32-pixel
        // cursor image, in whose pixels the hot spot is given.
        p.drawPixmap(QRect(0, 0, 32, 32), ColorPickPicture());
        return QCursor(pm, 3, 29);
    }();
    return cursor;
}

// --- eyedropper ---------------------------------------------------------------------------

TEyedropperWindow::TEyedropperWindow(const QImage& picture, const QRect& geometry)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      fPicture(picture), fGeometry(geometry)
{
    // The grabbed picture covers the whole window, so no background fill is needed.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(ColorPickCursor());
    // The window lies over the union of all screens, so ColorAt maps a global position to a
    // picture pixel by subtracting the window's top-left.
    setGeometry(geometry);
}

bool TEyedropperWindow::Available()
{
    // Wayland refuses screen grabs; there the eyedropper is not offered
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QImage TEyedropperWindow::GrabDesktop(QRect& geometry)
{
    // The union of all screen geometries in global coordinates. An empty union yields a null
    // image, which the caller treats as no pick.
    geometry = QRect();
    const auto screens = QGuiApplication::screens();
    for (QScreen* s : screens)
        geometry |= s->geometry();
    if (geometry.isEmpty())
        return {};
    QImage all(geometry.size(), QImage::Format_RGB32);
    // Black fills any part of the bounding rectangle that screens of unequal size leave uncovered.
    all.fill(Qt::black);
    QPainter p(&all);
    for (QScreen* s : screens) {
        const QPixmap shot = s->grabWindow(0);
        // Each whole-screen shot is drawn at its screen's offset in the union. For example, a
        // screen at x = 1920 with the union starting at 0 lands at column 1920.
        p.drawPixmap(QRect(s->geometry().topLeft() - geometry.topLeft(), s->geometry().size()), shot);
    }
    return all;
}

bool TEyedropperWindow::ColorAt(QPoint global, TColor& color) const
{
    // A position outside the picture fails and leaves color untouched.
    const QPoint at = global - fGeometry.topLeft();
    if (!fPicture.rect().contains(at))
        return false;
    color = QColorToColor(QColor(fPicture.pixel(at)));
    return true;
}

bool TEyedropperWindow::Pick(TColor& color)
{
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    // fLoop lets the press and Escape handlers end the nested loop. It is cleared after exec
    // returns, so later events do not reach a loop that no longer exists.
    fLoop = &loop;
    loop.exec();
    fLoop = nullptr;
    hide();
    // color is written only when the last press landed inside the picture.
    if (fPicked)
        color = fColor;
    return fPicked;
}

void TEyedropperWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(rect(), fPicture);
}

void TEyedropperWindow::mousePressEvent(QMouseEvent* e)
{
    // Any button ends the pick; a press outside the picture ends it with fPicked false.
    fPicked = ColorAt(e->globalPosition().toPoint(), fColor);
    if (fLoop)
        fLoop->quit();
}

void TEyedropperWindow::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && fLoop)
        fLoop->quit();
}

// --- palette ------------------------------------------------------------------------------

namespace {
QColor Q(TColor c) { return ColorToQColor(c); }

void FillRect(QPainter& p, const QRect& r, TColor c) { p.fillRect(r, Q(c)); }

// A 1-pixel raised or sunken edge, shrinking the rectangle.
void Edge(QPainter& p, QRect& r, bool sunken)
{
    QRect wr(r.left(), r.top(), r.width(), r.height());
    Frame3D(p, wr, sunken ? clBtnShadow : clBtnHighlight, sunken ? clBtnHighlight : clBtnShadow, 1);
    // Frame3D adjusts wr, so this write-back is what shrinks the caller's rectangle.
    r = wr;
}

QPolygonF Hexagon(QPointF centre, double size)
{
    QPolygonF poly;
    for (int j = 0; j < 6; ++j) {
        // Corners at 30°, 90°, … 330° with y pointing down give a hexagon with a point at the top
        // and bottom. size is the distance across corners, so the radius is size/2.
        const double a = M_PI / 6 + j * M_PI / 3;
        poly << centre + QPointF(std::cos(a), std::sin(a)) * size / 2.0;
    }
    return poly;
}

int AcceleratorOf(const QString& text)
{
    const qsizetype amp = text.indexOf(QLatin1Char('&'));
    // Gives the upper-cased character after the first '&' as a key code, so "&Default" gives 'D'.
    // It gives 0 when there is no '&' or the '&' is last.
    return amp >= 0 && amp + 1 < text.size() ? text.at(amp + 1).toUpper().unicode() : 0;
}
} // namespace

TColorPopup::TColorPopup(TColorPickerButton* owner)
    : TBufferedControl(nullptr), fOwner(owner)
{
    // As a popup window it takes the mouse while open. A press outside reaches mousePressEvent
    // with a position outside rect().
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // the press that closes the palette must not reopen it on the button
    setAttribute(Qt::WA_NoMouseReplay);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    move(-1000, 0); // created hidden far left
    // The layout must exist before the first SelectColor or paint, so it is built here from the
    // owner's current texts.
    AdjustWindow();
}

// Where the screen cannot be grabbed (Wayland), the desktop portal's colour picker stands in;
// asked once per run.
static bool PortalEyedropperAvailable()
{
    static const bool available = QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
                                  PortalPickColorAvailable();
    return available;
}

bool TColorPopup::EyedropperAvailable() const
{
    return PickScreenColor || TEyedropperWindow::Available() || PortalEyedropperAvailable();
}

void TColorPopup::AdjustWindow()
{
    fDefaultText = fOwner->DefaultText();
    fCustomText = fOwner->CustomText();
    QSize extent;
    if (!fDefaultText.isEmpty() || !fCustomText.isEmpty()) {
        // The width is the larger of two sides. One is the default text plus 20 pixels on each
        // side, which leaves room for the eyedropper zone; a 60-pixel text gives 100. The other is
        // the custom text plus two colour-box widths. extent stays an empty size when neither text
        // is set.
        const QFontMetrics fm(font());
        const QSize d = fm.size(Qt::TextShowMnemonic, fDefaultText);
        const QSize c = fm.size(Qt::TextShowMnemonic, fCustomText);
        // the eyedropper zone shares the default entry
        extent = QSize(std::max(d.width() + 2 * 20, c.width() + 2 * TColorPaletteLogic::kBoxSize),
                       std::max(d.height(), c.height()));
    }
    fLogic.Layout(!fDefaultText.isEmpty(), !fCustomText.isEmpty(), fOwner->ShowSystemColors(), extent,
                  fOwner->PopupSpacing());
    // Without a custom entry a custom selection has nothing to show, so it falls back to no cell
    // and no comb index. This also makes WantedSize give the compact height.
    if (fCustomText.isEmpty() && fSelectedIndex == kCustomCell) {
        fSelectedIndex = kNoCell;
        fCustomIndex = 0;
    }
    resize(WantedSize());
    Invalidate();
}

QSize TColorPopup::WantedSize() const
{
    // The comb area below CompactHeight is shown only while the custom entry is selected;
    // otherwise the window is cut to the compact height.
    return QSize(fLogic.Width(), fSelectedIndex == kCustomCell ? fLogic.FullHeight() : fLogic.CompactHeight());
}

void TColorPopup::SelectColor(TColor color)
{
    fCurrentColor = color;
    // fLogic maps the colour to a palette cell or to a comb index. The hover starts on the same
    // cell so that arrow keys move from the selection.
    const TColorPaletteLogic::TSelection s = fLogic.SelectionForColor(color);
    fSelectedIndex = s.cell;
    fCustomIndex = s.customIndex;
    fHoverIndex = s.cell;
    resize(WantedSize());
    Invalidate();
}

void TColorPopup::DrawCell(QPainter& p, int index)
{
    QRect r = fLogic.CellRect(index);
    const bool selected = index == fSelectedIndex;
    const bool hovered = index == fHoverIndex;
    // A selected cell is lit with clBtnHighlight unless the pointer is on it. In that case it
    // shows the face colour with a sunken edge.
    FillRect(p, r, selected && !hovered ? clBtnHighlight : clBtnFace);
    // Reads the live button state, so the hovered cell stays sunken while the left button is down.
    const bool pressed = hovered && (QGuiApplication::mouseButtons() & Qt::LeftButton);
    QRect inner = r;
    if (selected || pressed)
        Edge(p, inner, true);
    else if (hovered)
        Edge(p, inner, false);
    const int m = fLogic.Margin() + 1;
    const QRect colour = r.adjusted(m, m, -m, -m);
    p.setPen(QColor(128, 128, 128));
    p.setBrush(Q(ColorToRGB(TColorPaletteLogic::CellColor(index))));
    // The swatch is inset by the margin plus one pixel. The -1 on the right and bottom keeps
    // drawRect's 1-pixel outline inside the rectangle.
    p.drawRect(colour.adjusted(0, 0, -1, -1));
}

void TColorPopup::Redraw()
{
    // An empty window has no buffer, so nothing is drawn and fRequiresUpdate stays set; the next
    // paint tries again.
    if (!PrepareBuffer())
        return;
    QPainter p(&fBuffer);
    FillRect(p, rect(), clBtnFace);
    p.setFont(font());
    const int m = fLogic.Margin();
    // The default and custom text entries share the cell look (lit, sunken or raised) but have no
    // swatch.
    const auto entry = [&](int index, const QRect& r) {
        const bool selected = index == fSelectedIndex, hovered = index == fHoverIndex;
        FillRect(p, r, selected && !hovered ? clBtnHighlight : clBtnFace);
        QRect e = r;
        if (selected || (hovered && (QGuiApplication::mouseButtons() & Qt::LeftButton)))
            Edge(p, e, true);
        else if (hovered)
            Edge(p, e, false);
    };
    if (fLogic.HasDefault()) {
        const QRect r = fLogic.DefaultTextRect();
        entry(kDefaultCell, r);
        p.setPen(Q(clBtnShadow));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(m, m, -m - 1, -m - 1));
        p.setPen(Q(clBtnText));
        QRect textRect = r;
        if (EyedropperAvailable()) {
            const QRect pick = fLogic.PickerRect();
            // The eyedropper zone takes the right part of the default entry. The text is centred
            // in what is left and the 16x16 picture is centred in the zone.
            textRect.setRight(pick.left() - 1);
            const QPixmap& pm = ColorPickPicture();
            p.drawPixmap(QRect(pick.left() + (pick.width() - 16) / 2, pick.top() + (pick.height() - 16) / 2, 16, 16), pm);
        }
        p.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, fDefaultText);
    }
    // Named cells come first. The system colours, indices kNamedCount upwards, follow below a
    // separator when they are shown.
    for (int i = 0; i < kNamedCount; ++i)
        DrawCell(p, i);
    if (fLogic.ShowSysColors()) {
        const int y = fLogic.SysSeparatorY();
        p.setPen(Q(clBtnShadow));
        // An etched separator (a shadow line with a highlight line under it), inset by margin and
        // spacing at both ends.
        p.drawLine(m + fLogic.Spacing(), y, width() - m - fLogic.Spacing() - 1, y);
        p.setPen(Q(clBtnHighlight));
        p.drawLine(m + fLogic.Spacing(), y + 1, width() - m - fLogic.Spacing() - 1, y + 1);
        for (int i = kNamedCount; i < kNamedCount + kSysCount; ++i)
            DrawCell(p, i);
    }
    if (fLogic.HasCustom()) {
        const QRect r = fLogic.CustomTextRect();
        // The separator sits one margin above the custom entry.
        const int y = r.top() - m;
        p.setPen(Q(clBtnShadow));
        p.drawLine(m + fLogic.Spacing(), y, width() - m - fLogic.Spacing() - 1, y);
        p.setPen(Q(clBtnHighlight));
        p.drawLine(m + fLogic.Spacing(), y + 1, width() - m - fLogic.Spacing() - 1, y + 1);
        entry(kCustomCell, r);
        p.setPen(Q(clBtnText));
        QRect textRect = r;
        textRect.setRight(fLogic.CustomColorRect().left() - 1);
        p.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, fCustomText);
        const QRect box = fLogic.CustomColorRect();
        const TColor custom = fLogic.CustomIndexColor(fCustomIndex);
        // When the current comb index gives no colour (clNone), the box is drawn as an empty
        // shadow outline.
        if (custom != clNone) {
            p.setPen(QColor(128, 128, 128));
            p.setBrush(Q(custom));
        } else {
            p.setPen(Q(clBtnShadow));
            p.setBrush(Qt::NoBrush);
        }
        p.drawRect(box.adjusted(0, 0, -1, -1));
    }
    // The comb is drawn only when the custom entry is selected and the window has already grown to
    // full height.
    if (fSelectedIndex == kCustomCell && height() >= fLogic.FullHeight()) {
        p.setRenderHint(QPainter::Antialiasing);
        const double cs = fLogic.CombSize();
        for (const TCombEntry& e : fLogic.ColorCombs()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Q(e.Color));
            // Colour cells are drawn one pixel larger and without an outline, so neighbouring
            // hexagons meet without gaps.
            p.drawPolygon(Hexagon(e.pos, cs + 1));
        }
        const auto& bw = fLogic.BWCombs();
        for (size_t i = 0; i < bw.size(); ++i) {
            // The first and last cells of the grey row are drawn at double size. The outline of
            // the chosen cell below uses the same rule.
            const bool end = i == 0 || i + 1 == bw.size();
            p.setPen(QColor(160, 160, 160));
            p.setBrush(Q(bw[i].Color));
            p.drawPolygon(Hexagon(bw[i].pos, end ? 2 * cs : cs));
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        // intensity ramp: one 10-pixel line per row, white at the top
        const QRect s = fLogic.SliderRect();
        for (int row = 0; row < s.height(); ++row) {
            // Row 0 is 255 and the last row is 0. In a 101-row slider, row 20 gets Round(80 * 255
            // / 100) = 204. A one-row slider is plain white, which avoids dividing by zero.
            const int g = s.height() > 1 ? Round((s.height() - 1 - row) * 255.0 / (s.height() - 1)) : 255;
            p.setPen(QColor(g, g, g));
            p.drawLine(s.left(), s.top() + row, s.left() + 9, s.top() + row);
        }
        const QPoint tip = fLogic.RampMarker();
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        // A small black triangle pointing left, with its tip at RampMarker.
        p.drawPolygon(QPolygon({tip, tip + QPoint(5, -3), tip + QPoint(5, 3)}));
        // the chosen comb cell: outlined with a white pen in XOR mode on the buffer
        QPointF at;
        double size = 0;
        // fCustomIndex encodes the comb choice. k > 0 is colour cell k-1, k < 0 is grey cell -k-1
        // and 0 is none; so 3 is colour cell 2 and -1 is grey cell 0.
        if (fCustomIndex > 0) {
            at = fLogic.ColorCombs()[size_t(fCustomIndex - 1)].pos;
            size = cs;
        } else if (fCustomIndex < 0) {
            const size_t i = size_t(-fCustomIndex - 1);
            at = bw[i].pos;
            size = (i == 0 || i + 1 == bw.size()) ? 2 * cs : cs;
        }
        if (size > 0) {
            // XOR with white inverts the pixels under the outline, so it shows on any cell colour.
            // The mode is reset so that the window edge below draws normally.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(Hexagon(at, size));
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    // raised edge around the window
    QRect all = rect();
    DrawBevelEdge(p, all, EdgePaint::esRaised, EdgePaint::esRaised, TEdgeSides{}, EdgePaint::ekTile);
    // Cleared last; paintEvent copies the buffer right after.
    fRequiresUpdate = false;
}

void TColorPopup::SetHover(int index)
{
    // An unchanged index returns early, so moves inside one cell cause no redraws.
    if (index == fHoverIndex)
        return;
    fHoverIndex = index;
    Invalidate();
}

void TColorPopup::HandleComb(QPoint pos)
{
    // Comb input counts only while the comb is open.
    if (fSelectedIndex != kCustomCell)
        return;
    const QRect slider = fLogic.SliderRect();
    // A drag keeps the mode it began in. Once on the ramp, the y position keeps setting intensity
    // even outside the slider, and a drag begun on a grey cell never switches to a colour cell.
    if (fSelectionMode == smRamp || (fSelectionMode == smNone && slider.contains(pos))) {
        fSelectionMode = smRamp;
        fLogic.SetCenterIntensity(fLogic.RampIntensity(pos.y()));
        // Only a chosen colour cell (index > 0) has its colour read again after the intensity
        // changes.
        if (fCustomIndex > 0)
            fCurrentColor = fLogic.CustomIndexColor(fCustomIndex);
        Invalidate();
        return;
    }
    // Grey cells are tested first, so where both tests match, the grey cell wins.
    const int bw = fLogic.HitBWComb(pos);
    if (bw >= 0 && (fSelectionMode == smNone || fSelectionMode == smBW)) {
        fSelectionMode = smBW;
        fCustomIndex = -bw - 1;
    } else {
        const int comb = fLogic.HitColorComb(pos);
        if (comb >= 0 && (fSelectionMode == smNone || fSelectionMode == smColor)) {
            fSelectionMode = smColor;
            fCustomIndex = comb + 1;
        } else if (fSelectionMode == smNone) {
            // A new press on neither the ramp nor a cell clears the comb choice; a drag that
            // misses every cell keeps the last choice.
            fCustomIndex = 0;
        }
    }
    Invalidate();
}

void TColorPopup::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // While the left button is held after a press in the comb area, moves continue that drag
    // instead of tracking the hover.
    if (e->buttons() & Qt::LeftButton && fSelectionMode != smNone) {
        HandleComb(pos);
        return;
    }
    // Hover is tested only above CompactHeight; the comb area hovers nothing.
    SetHover(pos.y() < fLogic.CompactHeight() ? fLogic.HitTest(pos) : kNoCell);
}

void TColorPopup::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (!rect().contains(pos)) {
        // outside: close without a choice
        fOwner->SetDroppedDown(false);
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    // A press on a cell only lights it, and the choice is made on release. A press elsewhere
    // starts a new comb gesture.
    const int hit = pos.y() < fLogic.CompactHeight() ? fLogic.HitTest(pos) : kNoCell;
    if (hit == kNoCell) {
        fSelectionMode = smNone;
        HandleComb(pos);
    } else {
        SetHover(hit);
        // Needed even when the hover is unchanged, because the pressed look comes from the button
        // state read during Redraw.
        Invalidate();
    }
}

void TColorPopup::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pos = e->position().toPoint();
    // The mode is saved and reset first, so every return path ends the drag.
    const TSelectionMode mode = fSelectionMode;
    fSelectionMode = smNone;
    const int hit = pos.y() < fLogic.CompactHeight() ? fLogic.HitTest(pos) : kNoCell;
    // The rightmost 20 pixels of the default entry are the eyedropper zone. A release there closes
    // the palette before the pick starts.
    if (hit == kDefaultCell && EyedropperAvailable() && pos.x() > fLogic.DefaultTextRect().right() - 20) {
        fOwner->SetDroppedDown(false);
        TColor picked = clNone;
        bool ok = false;
        if (PickScreenColor) {
            ok = PickScreenColor(picked);
        } else if (!TEyedropperWindow::Available()) {
            QColor colour;
            ok = PortalPickColor(colour);
            if (ok)
                picked = QColorToColor(colour);
        } else {
            // let the closed palette leave the screen before it is read
            QEventLoop settle;
            // A nested loop of 150 ms lets the window system take the palette off the screen
            // before the grab.
            QTimer::singleShot(150, &settle, &QEventLoop::quit);
            settle.exec();
            QRect geometry;
            const QImage desktop = TEyedropperWindow::GrabDesktop(geometry);
            if (!desktop.isNull()) {
                TEyedropperWindow window(desktop, geometry);
                // Blocks until a press or Escape; the window is destroyed when this scope ends.
                ok = window.Pick(picked);
            }
        }
        if (ok) {
            fCurrentColor = picked;
            fOwner->SetSelectionColor(picked);
        }
        // Runs whether or not a colour was picked, and after SetSelectionColor when one was.
        fOwner->DoDefaultSelect();
        return;
    }
    if (hit == kCustomCell) {
        SelectCustomEntry();
        return;
    }
    if (hit != kNoCell) {
        EndSelection(hit);
        return;
    }
    // A release in the comb area ends the choice only when the gesture picked a colour or grey
    // cell. A ramp drag or a miss just repaints.
    if (fSelectedIndex == kCustomCell && fCustomIndex != 0 && (mode == smColor || mode == smBW)) {
        EndSelection(kCustomCell);
        return;
    }
    Invalidate();
}

void TColorPopup::SelectCustomEntry()
{
    // the custom entry opens the comb at full height
    fSelectedIndex = kCustomCell;
    fHoverIndex = kCustomCell;
    resize(WantedSize());
    // The height has changed, so an open window is placed again against the button and the screen.
    if (isVisible())
        move(TColorPaletteLogic::PlacePopup(QRect(fOwner->mapToGlobal(QPoint(0, 0)), fOwner->size()), size(),
                                            fOwner->screen()->geometry()));
    Invalidate();
}

void TColorPopup::EndSelection(int index)
{
    // The custom entry with no comb choice opens the comb instead of closing the palette.
    if (index == kCustomCell && fCustomIndex == 0) {
        SelectCustomEntry();
        return;
    }
    fChoosing = true;
    // Non-negative indices are palette cells; the special entries are tested only after them.
    if (index >= 0) {
        fSelectedIndex = index;
        fCurrentColor = TColorPaletteLogic::CellColor(index);
        // The palette is closed before the owner gets the colour, so SetSelectionColor does not
        // call back into SelectColor.
        fOwner->SetDroppedDown(false);
        fOwner->SetSelectionColor(fCurrentColor);
    } else if (index == kDefaultCell) {
        fSelectedIndex = index;
        fOwner->SetDroppedDown(false);
        fOwner->DoDefaultSelect();
    } else if (index == kCustomCell) {
        fCurrentColor = fLogic.CustomIndexColor(fCustomIndex);
        fOwner->SetDroppedDown(false);
        // clNone means the comb gave no colour, so the button keeps its own.
        if (fCurrentColor != clNone)
            fOwner->SetSelectionColor(fCurrentColor);
    }
    fChoosing = false;
}

int TColorPopup::DefaultAccelerator() const { return AcceleratorOf(fDefaultText); }

void TColorPopup::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        fOwner->SetDroppedDown(false);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Keys act on the hovered cell, which the arrows move; with nothing hovered, Enter and
        // Space do nothing.
        if (fHoverIndex != kNoCell)
            EndSelection(fHoverIndex);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // fLogic picks the next cell from the layout; SetHover repaints only when the cell
        // changes.
        SetHover(fLogic.MoveHover(fHoverIndex, e->key()));
        return;
    default:
        break;
    }
    // Alt plus the letter after '&' in an entry's text chooses that entry, so Alt+D works for
    // "&Default".
    if (e->modifiers() & Qt::AltModifier) {
        const int k = e->key();
        if (fLogic.HasDefault() && k == DefaultAccelerator()) {
            EndSelection(kDefaultCell);
            return;
        }
        if (fLogic.HasCustom() && k == AcceleratorOf(fCustomText)) {
            SelectCustomEntry();
            return;
        }
    }
    TBufferedControl::keyPressEvent(e);
}

void TColorPopup::hideEvent(QHideEvent* e)
{
    TBufferedControl::hideEvent(e);
    // closed by an outside press or deactivation: no choice
    if (fOwner->DroppedDown())
        fOwner->SetDroppedDown(false);
}

void TColorPopup::leaveEvent(QEvent* e)
{
    TBufferedControl::leaveEvent(e);
    // While the left button is held the hover stays, so a press dragged outside keeps its cell
    // lit.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        SetHover(kNoCell);
}

QString TColorPopup::HintAt(QPoint pos, int& timeoutMs, QRect& area) const
{
    // Only the ramp and comb hints get a 5000 ms timeout; every other hint keeps -1.
    timeoutMs = -1;
    // Anywhere else a move ends the hint.
    area = QRect(pos, QSize(1, 1));
    QString hint;
    const int hit = pos.y() < fLogic.CompactHeight() ? fLogic.HitTest(pos) : kNoCell;
    // Palette cells take their hint from fLogic and skip OnHint.
    if (hit >= 0) {
        area = fLogic.CellRect(hit);
        return TColorPaletteLogic::CellHint(hit);
    }
    if (hit == kDefaultCell)
        area = fLogic.DefaultTextRect();
    else if (hit == kCustomCell)
        area = fLogic.CustomTextRect();
    if (hit == kNoCell && fSelectedIndex == kCustomCell && pos.y() >= fLogic.CompactHeight()) {
        if (fLogic.SliderRect().contains(pos)) {
            timeoutMs = 5000;
            // Shows CenterIntensity as a percentage, so 0.42 gives "Intensity: 42%".
            return QStringLiteral("Intensity: %1%").arg(Round(fLogic.CenterIntensity() * 100));
        }
        const TCombEntry* cell = nullptr;
        const int bw = fLogic.HitBWComb(pos);
        const int comb = fLogic.HitColorComb(pos);
        // Grey cells are tested before colour cells, in the same order as HandleComb.
        if (bw >= 0)
            cell = &fLogic.BWCombs()[size_t(bw)];
        else if (comb >= 0)
            cell = &fLogic.ColorCombs()[size_t(comb)];
        if (cell) {
            timeoutMs = 5000;
            // The area is a square of side 2*half+1 around the cell centre, at least 3x3. CombSize
            // 11 gives half 5 and an 11x11 square.
            const int half = std::max(1, fLogic.CombSize() / 2);
            const QPoint centre = cell->pos.toPoint();
            area = QRect(centre.x() - half, centre.y() - half, 2 * half + 1, 2 * half + 1);
            const TColor c = cell->Color;
            return QStringLiteral("red: %1, green: %2, blue: %3").arg(GetRValue(c)).arg(GetGValue(c)).arg(GetBValue(c));
        }
    }
    // OnHint may fill the text for the default or custom entry or for a spot with no cell; hit
    // tells which one it is.
    if (fOwner->OnHint)
        fOwner->OnHint(fOwner, hit, hint);
    // When no handler gives text, the two entries use the button's tooltip.
    if (hint.isEmpty() && (hit == kDefaultCell || hit == kCustomCell))
        hint = fOwner->toolTip();
    return hint;
}

bool TColorPopup::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        int timeout = -1;
        QRect area;
        const QString hint = HintAt(he->pos(), timeout, area);
        // Like every hint of the program: a balloon, shown while the help switch allows it.
        ShowApplicationHint(he->globalPos(), hint, this, area, timeout);
        return true;
    }
    return TBufferedControl::event(e);
}

// --- button -------------------------------------------------------------------------------

TColorPickerButton::TColorPickerButton(QWidget* parent) : QWidget(parent)
{
    resize(45, 22);
    setAttribute(Qt::WA_Hover);
    // The popup has no parent and is a window of its own, so the destructor deletes it.
    fPopup = new TColorPopup(this);
}

TColorPickerButton::~TColorPickerButton()
{
    delete fPopup;
}

void TColorPickerButton::SetSelectionColor(TColor value)
{
    // An equal value returns without OnChange, so setting the current colour raises nothing.
    if (value == fSelectionColor)
        return;
    fSelectionColor = value;
    update();
    // An open palette follows the new colour.
    if (fDroppedDown)
        fPopup->SelectColor(value);
    if (OnChange)
        OnChange(this);
}

void TColorPickerButton::PopupLayoutChanged()
{
    fPopup->AdjustWindow();
    // AdjustWindow may resize an open popup, so it is placed again.
    if (fDroppedDown)
        fPopup->move(TColorPaletteLogic::PlacePopup(QRect(mapToGlobal(QPoint(0, 0)), size()), fPopup->size(),
                                                    screen()->geometry()));
}

void TColorPickerButton::SetDefaultText(const QString& value)
{
    if (value == fDefaultText)
        return;
    fDefaultText = value;
    PopupLayoutChanged();
}

void TColorPickerButton::SetCustomText(const QString& value)
{
    if (value == fCustomText)
        return;
    fCustomText = value;
    PopupLayoutChanged();
}

void TColorPickerButton::SetShowSystemColors(bool value)
{
    if (value == fShowSystemColors)
        return;
    fShowSystemColors = value;
    PopupLayoutChanged();
}

void TColorPickerButton::SetPopupSpacing(int value)
{
    fPopupSpacing = std::max(0, value);
    PopupLayoutChanged();
}

void TColorPickerButton::SetDroppedDown(bool value)
{
    if (value == fDroppedDown)
        return;
    if (value) {
        bool allowed = true;
        // OnDropChanging can stop the opening by clearing allowed; closing is never vetoed.
        if (OnDropChanging)
            OnDropChanging(this, allowed);
        if (!allowed)
            return;
        fDroppedDown = true;
        fState = bsDown;
        // The popup gets the colour and its final size before placement, since PlacePopup needs
        // that size.
        fPopup->SelectColor(fSelectionColor);
        fPopup->move(TColorPaletteLogic::PlacePopup(QRect(mapToGlobal(QPoint(0, 0)), size()), fPopup->size(),
                                                    screen()->geometry()));
        fPopup->show();
        fPopup->setFocus();
    } else {
        fDroppedDown = false;
        fState = bsUp;
        // hide() runs the popup's hideEvent, which finds fDroppedDown already false and does not
        // call back.
        fPopup->hide();
    }
    if (OnDropChanged)
        OnDropChanged(this);
    update();
}

void TColorPickerButton::SetFlat(bool value)
{
    fFlat = value;
    // Opaque only when paintEvent fills the whole rectangle with the face colour, that is, neither
    // flat nor transparent.
    setAttribute(Qt::WA_OpaquePaintEvent, !fFlat && !fTransparent);
    update();
}

void TColorPickerButton::SetTransparent(bool value)
{
    fTransparent = value;
    setAttribute(Qt::WA_OpaquePaintEvent, !fFlat && !fTransparent);
    update();
}

void TColorPickerButton::SetIndicatorBorder(TIndicatorBorder value)
{
    fIndicatorBorder = value;
    update();
}

void TColorPickerButton::SetDropDownWidth(int value)
{
    fDropDownWidth = std::max(0, value);
    update();
}

void TColorPickerButton::SetDropDownArrowColor(TColor value)
{
    fDropDownArrowColor = value;
    update();
}

void TColorPickerButton::SetGlyph(const QPixmap& value)
{
    fGlyph = value;
    update();
}

void TColorPickerButton::SetNumGlyphs(int value)
{
    // The glyph strip holds one to four images side by side.
    fNumGlyphs = std::clamp(value, 1, 4);
    update();
}

void TColorPickerButton::SetLayout(TButtonLayout value)
{
    fLayout = value;
    update();
}

void TColorPickerButton::SetMargin(int value)
{
    // -1 centres the glyph and caption (see paintEvent); smaller values are ignored.
    if (value >= -1) {
        fMargin = value;
        update();
    }
}

void TColorPickerButton::SetSpacing(int value)
{
    fSpacing = value;
    update();
}

void TColorPickerButton::SetCaption(const QString& value)
{
    fCaption = value;
    update();
}

void TColorPickerButton::SetDown(bool value)
{
    fDown = value;
    update();
}

void TColorPickerButton::DoDefaultSelect()
{
    if (OnDefaultSelect)
        OnDefaultSelect(this);
}

void TColorPickerButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && isEnabled()) {
        if (OnClick)
            OnClick(this);
        // The same press opens a closed palette and closes an open one.
        SetDroppedDown(!fDroppedDown);
    }
}

void TColorPickerButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (OnDblClick)
        OnDblClick(this);
    QWidget::mouseDoubleClickEvent(e);
}

void TColorPickerButton::enterEvent(QEnterEvent*)
{
    fHover = true;
    update();
}

void TColorPickerButton::leaveEvent(QEvent*)
{
    fHover = false;
    update();
}

void TColorPickerButton::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange)
        fState = isEnabled() ? (fDroppedDown ? bsDown : bsUp) : bsDisabled;
    QWidget::changeEvent(e);
    update();
}

void TColorPickerButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect all = rect();
    if (!fFlat && !fTransparent)
        p.fillRect(all, Q(clBtnFace));
    // An open palette or SetDown both draw the button pressed, moving its content one pixel right
    // and down.
    const bool down = fDroppedDown || fDown;
    if (!fFlat || fHover || down) {
        QRect r = all;
        if (down)
            DrawBevelEdge(p, r, EdgePaint::esLowered, EdgePaint::esLowered, TEdgeSides{}, EdgePaint::ekTile);
        else if (fFlat)
            DrawBevelEdge(p, r, EdgePaint::esRaised, EdgePaint::esNone, TEdgeSides{}, EdgePaint::ekTile);
        else
            DrawBevelEdge(p, r, EdgePaint::esRaised, EdgePaint::esRaised, TEdgeSides{}, EdgePaint::ekTile);
    }
    const int shift = down ? 1 : 0;
    // The face leaves out a 2-pixel bevel and, on the right, the arrow zone of fDropDownWidth.
    QRect face = all.adjusted(2, 2, -2 - fDropDownWidth, -2).translated(shift, shift);
    // glyph (the state's image of up to four side by side) and caption, laid out as a speed button
    QPixmap glyph;
    if (!fGlyph.isNull()) {
        // Each image is width/fNumGlyphs wide. Index 0 is up, 1 disabled, 2 down and 3 exclusive,
        // each used only when the strip has that many. A 64-pixel strip of 4 gives 16-pixel
        // images, with the down one at x = 32.
        const int w = fGlyph.width() / fNumGlyphs;
        int index = 0;
        if (!isEnabled() && fNumGlyphs > 1)
            index = 1;
        else if (down && fNumGlyphs > 2)
            index = 2;
        if (fDown && fGroupIndex != 0 && fNumGlyphs > 3)
            index = 3; // exclusive
        glyph = fGlyph.copy(index * w, 0, w, fGlyph.height());
        // without an image of its own the disabled look is derived from the up image
        if (!isEnabled() && fNumGlyphs < 2)
            glyph = QIcon(glyph).pixmap(glyph.size(), QIcon::Disabled);
    }
    const QFontMetrics fm(font());
    const QSize textSize = fCaption.isEmpty() ? QSize() : fm.size(Qt::TextShowMnemonic, fCaption);
    QRect indicator;
    if (!fCaption.isEmpty() || !glyph.isNull()) {
        const bool horizontal = fLayout == blGlyphLeft || fLayout == blGlyphRight;
        const int gap = (!glyph.isNull() && !fCaption.isEmpty()) ? fSpacing : 0;
        const QSize g = glyph.isNull() ? QSize() : glyph.size() / glyph.devicePixelRatio();
        const int total = horizontal ? g.width() + gap + textSize.width() : g.height() + gap + textSize.height();
        // With a caption, the bottom 6 pixels are kept for the colour bar under the text.
        const int room = horizontal ? face.width() : face.height() - (fCaption.isEmpty() ? 0 : 6);
        // A negative margin centres the block; room 40 and total 30 give start 5.
        const int start = fMargin < 0 ? (room - total) / 2 : fMargin;
        QPoint gp, tp;
        if (horizontal) {
            const int y = face.top() + (face.height() - (fCaption.isEmpty() ? 0 : 6) - std::max(g.height(), textSize.height())) / 2;
            if (fLayout == blGlyphLeft) {
                gp = QPoint(face.left() + start, y);
                tp = QPoint(gp.x() + g.width() + gap, y);
            } else {
                tp = QPoint(face.left() + start, y);
                gp = QPoint(tp.x() + textSize.width() + gap, y);
            }
        } else {
            const int x = face.left() + (face.width() - std::max(g.width(), textSize.width())) / 2;
            if (fLayout == blGlyphTop) {
                gp = QPoint(x, face.top() + start);
                tp = QPoint(x, gp.y() + g.height() + gap);
            } else {
                tp = QPoint(x, face.top() + start);
                gp = QPoint(x, tp.y() + textSize.height() + gap);
            }
        }
        if (!glyph.isNull())
            p.drawPixmap(gp, glyph);
        if (!fCaption.isEmpty()) {
            const QRect tr(tp, textSize);
            if (isEnabled()) {
                p.setPen(Q(clBtnText));
                p.drawText(tr, Qt::AlignCenter | Qt::TextShowMnemonic, fCaption);
            } else {
                DrawDisabledText(p, tr, Qt::AlignCenter | Qt::TextShowMnemonic, fCaption);
            }
            // With a caption the colour shows as a 6-pixel bar along the bottom of the face.
            indicator = QRect(face.left() + 2, face.bottom() - 6, face.width() - 4, 6);
        }
    }
    if (fCaption.isEmpty())
        indicator = face.adjusted(2, 2, -2, -2);
    if (!indicator.isEmpty()) {
        p.fillRect(indicator, Q(ColorToRGB(fSelectionColor)));
        QRect ir = indicator;
        switch (fIndicatorBorder) {
        case ibFlat:
            p.setPen(Q(clBtnShadow));
            p.setBrush(Qt::NoBrush);
            p.drawRect(indicator.adjusted(0, 0, -1, -1));
            break;
        case ibSunken:
            DrawBevelEdge(p, ir, EdgePaint::esLowered, EdgePaint::esNone, TEdgeSides{}, EdgePaint::ekTile);
            break;
        case ibRaised:
            DrawBevelEdge(p, ir, EdgePaint::esRaised, EdgePaint::esNone, TEdgeSides{}, EdgePaint::ekTile);
            break;
        case ibNone:
            break;
        }
    }
    // the arrow zone
    const int ax = all.right() - fDropDownWidth + (fDropDownWidth - 7) / 2 + shift;
    // The 7x4 arrow is centred in the arrow zone and moves with the pressed look. On a 45x22
    // button with fDropDownWidth 11: ax = 44 - 11 + 2 = 35 and ay = 9.
    const int ay = all.top() + (all.height() - 4) / 2 + shift;
    p.setPen(Qt::NoPen);
    p.setBrush(Q(isEnabled() ? fDropDownArrowColor : clBtnShadow));
    p.drawPolygon(QPolygon({QPoint(ax, ay), QPoint(ax + 7, ay), QPoint(ax + 3, ay + 4)}));
}
