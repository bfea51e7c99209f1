/*
 * Draws and manages balloon-shaped hints. TQuickHelpBalloonWindow splits a "message~header" text,
 * measures and lays out icon, header, message, link row and close button, and picks one of four
 * stem corners so the balloon fits the work area; it paints clipped to a rounded box joined to a
 * triangle. TQuickHelpBalloonWindowEx adds fading, a close button, links and mouse handling for a
 * TQuickHelpBalloonHint. The hint builds THintData from an anchor, shows the window, follows its
 * form through an event filter and closes on timeout, clicks or keys. TGlobalCtrl, a singleton
 * created on first use, keeps the registered hints, default icons and the shared application-hint
 * window.
 */
#include "controls/QuickHelpBalloon.h"
#include "controls/PlainText.h"

#include "platform/ImageList.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>

namespace {

// Rectangles here are read as (left, top, right, bottom) with exclusive right and bottom edges.
int RightOf(const QRect& r)
{
    // QRect::right() is x + width - 1, and this is one more: x 10 with width 5 gives 15.
    return r.x() + r.width();
}
int BottomOf(const QRect& r)
{
    return r.y() + r.height();
}

// The same flags are used to measure and to draw, so wrapping in the painted text follows the
// measured layout.
constexpr int TextFlags = Qt::TextWordWrap | Qt::TextExpandTabs;
constexpr int LinkGap = 10;
// Used as a diameter, so the box corners get a radius of 5.5.
constexpr int CornerEllipse = 11;

// Links stand 10 pixels apart. The " | " between them ends where the next link starts; where it
// is wider than 10 pixels (the light 11-point message font on this platform makes it 12 or
// more) it would lie over the end of the link before it and its bar would touch that link, so
// the gap is then the separator's own width.
int LinkSpacing(const QFontMetrics& Metrics)
{
    // For example, a 12-pixel separator puts links 12 apart, while an 8-pixel one leaves the
    // 10-pixel minimum.
    return std::max(LinkGap, Metrics.horizontalAdvance(QStringLiteral(" | ")));
}

// The hint whose balloon was shown last. It is cleared by that hint's CancelHint and destructor.
TQuickHelpBalloonHint* gCurrentBalloon = nullptr;
bool gHelpSwitch = false;
// Set by TGlobalCtrl::Instance and set back to null by Free before the delete.
TGlobalCtrl* gGlobalCtrl = nullptr;

// The part of the cursor below its hot spot that an application hint keeps clear of.
int CursorHeight()
{
    // A fixed 20 pixels. It serves as the switch height of application hints and as the drop below
    // the cursor in ShowHint.
    return 20;
}

QRect ScreenWorkArea(const QPoint& Anchor)
{
    QScreen* screen = QGuiApplication::screenAt(Anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Falls back to the primary screen, and then to 1024 x 768 when no screen exists at all.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect VirtualScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // The virtual geometry spans all screens. ShowBalloon keeps balloons inside it.
    return screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
}

int HalfScreenWidth()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Half of the primary screen width is the default maximum text width, with 512 when there is
    // no screen.
    return screen ? screen->geometry().width() / 2 : 512;
}

bool IsDown(TJvBalloonPosition p)
{
    // bpAuto counts as down and left, the same as in PositionOffset, until FitPosition resolves
    // it.
    return p == bpLeftDown || p == bpRightDown || p == bpAuto;
}
bool IsLeft(TJvBalloonPosition p)
{
    return p == bpLeftDown || p == bpLeftUp || p == bpAuto;
}

// A line break (CR, LF, VT, FF, U+2028, U+2029) with more text after it.
bool IsMultiLine(const QString& Text)
{
    for (int i = 0; i < Text.size(); ++i)
    {
        const QChar c = Text[i];
        if (c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' || c == QChar(0x2028) || c == QChar(0x2029))
        {
            int j = i + 1;
            // Only CR and LF are skipped after a break, so "a\r\n" is one line and "a\r\nb" is
            // two.
            while (j < Text.size() && (Text[j] == u'\r' || Text[j] == u'\n'))
                ++j;
            if (j < Text.size())
                return true;
        }
    }
    return false;
}

QSize MeasureText(const QFont& Font, int MaxWidth, const QString& Text)
{
    if (Text.isEmpty())
        return QSize(0, 0);
    // A height of 1 << 20 leaves the height unbounded. The width is at least 1, so a zero MaxWidth
    // still wraps.
    const QRect r = QFontMetrics(Font).boundingRect(QRect(0, 0, std::max(1, MaxWidth), 1 << 20), TextFlags, Text);
    // Drawn at exactly the widest line's rounded width, a line may wrap once more than measured
    // and its last words fall below the balloon: a little room, within the width measured at,
    // keeps the measured lines.
    return QSize(std::max(r.width(), std::min(r.width() + 2, MaxWidth)), r.height());
}

}  // namespace

// ---- unit state ---------------------------------------------------------------------------

int BalloonMaxWidth = 0;
// Replaced on each balloon measurement by 100 ms per character of the hint. ShowHint falls back to
// it when given no pause.
int ApplicationHintHidePause = 2500;

TBalloonFont& BalloonMessageFont()
{
    // Built once on first use and returned by reference, so changes reach windows constructed
    // later. Each window copies the font when it is built.
    static TBalloonFont font = [] {
        TBalloonFont f;
        f.Font = QToolTip::font();
        f.Font.setBold(false);
        f.Color = clInfoText;
        return f;
    }();
    return font;
}

TBalloonFont& BalloonHeaderFont()
{
    static TBalloonFont font = [] {
        TBalloonFont f;
        f.Font = QFont(QStringLiteral("Tahoma"));
        f.Font.setPixelSize(17);
        f.Font.setStyleStrategy(QFont::PreferAntialias);
        f.Color = clHotLight;
        return f;
    }();
    return font;
}

bool BalloonHelpSwitch()
{
    return gHelpSwitch;
}

void SetBalloonHelpSwitch(bool Value)
{
    gHelpSwitch = Value;
}

TQuickHelpBalloonHint* CurrentBalloon()
{
    return gCurrentBalloon;
}

// ---- hint texts -------------------------------------------------------------------------------

THintText SplitHintText(const QString& Hint)
{
    // Example: "!Save~File" gives message "Save" and header "File". Only the first tilde splits,
    // so "a~b~c" gives header "b~c".
    THintText t;
    QString text = Hint.startsWith(QLatin1Char('!')) ? Hint.mid(1) : Hint;
    // Only "~" separates: ";" is ordinary text (descriptions and attribute lists hold it).
    const int tilde = text.indexOf(QLatin1Char('~'));
    if (tilde < 0)
        t.Message = text;
    else
    {
        t.Message = text.left(tilde);
        t.Header = text.mid(tilde + 1);
        t.HasHeader = true;
    }
    return t;
}

bool HintAllowed(const QString& Hint, bool HelpSwitch)
{
    if (Hint.isEmpty())
        return false;
    // A hint starting with "!" shows even while the help switch is off.
    return HelpSwitch || Hint.startsWith(QLatin1Char('!'));
}

void ShowApplicationHint(const QPoint& GlobalPos, const QString& Hint, QWidget* Widget, const QRect& Rect,
                         int HidePause)
{
    TGlobalCtrl* ctrl = TGlobalCtrl::Instance();
    if (!HintAllowed(Hint, gHelpSwitch))
    {
        // A refused hint also closes whatever application hint is showing.
        HideApplicationHint();
        return;
    }
    if (ctrl->UseBalloonAsApplicationHint())
    {
        // Qt's tip is hidden first, so both kinds never show at once.
        QToolTip::hideText();
        ctrl->ShowHint(GlobalPos, Hint, Widget, Rect, HidePause);
        return;
    }
    // The platform's tooltip: the header after the message.
    const THintText t = SplitHintText(Hint);
    // For example, "Saves the file~Save" shows as "Save", a line break, then "Saves the file".
    const QString text = t.HasHeader && !t.Header.isEmpty() ? t.Header + QLatin1Char('\n') + t.Message : t.Message;
    // A pause of 0 or less passes -1, which lets Qt pick the display time from the text length.
    QToolTip::showText(GlobalPos, ShownAsWritten(text), Widget, Rect.isValid() ? Rect : QRect(), HidePause > 0 ? HidePause : -1);
}

void HideApplicationHint()
{
    QToolTip::hideText();
    // Reads the global instead of calling Instance, so hiding never creates the singleton.
    if (gGlobalCtrl)
        gGlobalCtrl->HideHint();
}

// ---- TQuickHelpBalloonWindow ----------------------------------------------------------------

TQuickHelpBalloonWindow::TQuickHelpBalloonWindow(QWidget* Parent, Qt::WindowFlags Flags) : QWidget(Parent, Flags)
{
    // Showing without activation leaves keyboard focus in the form under the balloon.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground, false);
    setMouseTracking(true);
    AssignMessageFont(BalloonMessageFont());
    AssignHeaderFont(BalloonHeaderFont());
}

TQuickHelpBalloonWindow::~TQuickHelpBalloonWindow() = default;

void TQuickHelpBalloonWindow::AssignMessageFont(const TBalloonFont& Font)
{
    FMessageFont = Font;
}

void TQuickHelpBalloonWindow::AssignHeaderFont(const TBalloonFont& Font)
{
    FHeaderFont = Font;
}

void TQuickHelpBalloonWindow::MeasureHeader(int MaxWidth, int& Width, int& Height)
{
    // A hidden header measures 0 x 0, so it adds no height and the message starts at y 12.
    const QSize s = FShowHeader ? MeasureText(FHeaderFont.Font, MaxWidth, FHeader) : QSize(0, 0);
    Width = s.width();
    Height = s.height();
}

void TQuickHelpBalloonWindow::MeasureMessage(int MaxWidth, int& Width, int& Height)
{
    const QSize s = MeasureText(FMessageFont.Font, MaxWidth, FMsg);
    Width = s.width();
    Height = s.height();
}

void TQuickHelpBalloonWindow::InitFromData(const THintData&)
{
    // An application hint takes its looks from the main component.
    TGlobalCtrl* ctrl = TGlobalCtrl::Instance();
    TQuickHelpBalloonHint* main = ctrl->MainCtrl();
    const TJvIconKind kind = main->DefaultIcon();
    // The icon shows only when the option is set and a kind is chosen. A custom icon also needs an
    // index of 0 or more.
    FShowIcon = main->ApplicationHintOptions().Contains(ahShowIconInHint) && kind != ikNone &&
                !(kind == ikCustom && main->DefaultImageIndex() < 0);
    FShowHeader = main->ApplicationHintOptions().Contains(ahShowHeaderInHint) && !main->DefaultHeader().isEmpty();
    FHeader = main->DefaultHeader();
    FCurrentPosition = main->DefaultBalloonPosition();
    // Upward balloons are lifted by this much, so they clear the cursor.
    FSwitchHeight = CursorHeight();
    FIconKind = kind;
    FImageIndex = main->DefaultImageIndex();
    FImageSize = FShowIcon ? ctrl->HintImageSize(kind, FImageIndex) : QSize(0, 0);
}

QRect TQuickHelpBalloonWindow::CalcHintRectUTF8(int MaxWidth, const QByteArray& Hint, const THintData& Data)
{
    return CalcHintRectW(MaxWidth, QString::fromUtf8(Hint), Data);
}

QRect TQuickHelpBalloonWindow::CalcHintRectW(int MaxWidth, const QString& Hint, const THintData& Data)
{
    // A MaxWidth of 0 or less uses BalloonMaxWidth when that is set, and otherwise half the
    // primary screen width.
    if (MaxWidth <= 0)
        MaxWidth = BalloonMaxWidth > 0 ? BalloonMaxWidth : HalfScreenWidth();
    FUseRegion = false;
    InitFromData(Data);
    // A 25-character hint gives 2500 ms.
    ApplicationHintHidePause = 100 * int(Hint.size());

    const THintText t = SplitHintText(Hint);
    FMsg = t.Message;
    // Without a tilde, the default header set by InitFromData stays.
    if (t.HasHeader)
        FHeader = t.Header;
    FIsMultiLineMsg = IsMultiLine(FMsg);

    int hw = 0, hh = 0, mw = 0, mh = 0;
    MeasureHeader(MaxWidth, hw, hh);
    MeasureMessage(MaxWidth, mw, mh);
    // The icon pushes header and message right by its width plus 5: a 16-pixel icon starts the
    // text at x 33.
    const int shift = FShowIcon ? FImageSize.width() + 5 : 0;
    const QSize close = CloseButtonSize();

    FIconPos = QPoint(12, 12);
    FHeaderRect = QRect(12 + shift, 9, hw, hh);
    // The message starts 3 pixels below the header's exclusive bottom.
    FMsgRect = QRect(12 + shift, BottomOf(FHeaderRect) + 3, mw, mh);
    FLinkRect = QRect();
    if (LinksShown())
    {
        const QFontMetrics fm(FMessageFont.Font);
        // The height of "Hj", which has both an ascender and a descender, gives one full line for
        // the links.
        FLinkRect = QRect(FMsgRect.x(), BottomOf(FMsgRect) + 3, FMsgRect.width(),
                          fm.boundingRect(QStringLiteral("Hj")).height());
    }
    if (close.width() > 0)
    {
        // Widening every row reserves a column on the right where the close button sits.
        FHeaderRect.setWidth(FHeaderRect.width() + close.width());
        FMsgRect.setWidth(FMsgRect.width() + close.width());
        if (FLinkRect.isValid())
            FLinkRect.setWidth(FLinkRect.width() + close.width());
    }

    int width = std::max(RightOf(FHeaderRect), RightOf(FMsgRect));
    int height = std::max({BottomOf(FHeaderRect), BottomOf(FMsgRect), FLinkRect.isValid() ? BottomOf(FLinkRect) : 0});
    // The links and the icon are not cut off by a short text.
    if (FLinkRect.isValid())
        width = std::max(width, FLinkRect.x() + LinkRowWidth());
    if (FShowIcon)
        height = std::max(height, FIconPos.y() + FImageSize.height());
    // Adds 13 pixels on the right and 10 at the bottom as inner margins.
    width += 13;
    height += 10;

    if (close.width() > 0)
        FCloseBtnRect = QRect(width - 6 - close.width(), 6, close.width(), close.height());
    else
        FCloseBtnRect = QRect();

    const bool header = FShowHeader && hw > 0;
    // Without a shown header the stem is 12 x 12. With one it is 19, or 21 when the message has
    // several lines.
    FTipHeight = FTipWidth = !header ? 12 : (FIsMultiLineMsg ? 21 : 19);
    FRoundRect = QRect(0, 0, width, height);
    // The stem starts one row inside the box, so the two overlap and join without a seam.
    FStemRect = QRect(FTipDelta, height - 1, FTipWidth, FTipHeight);
    // The layout for the up positions is kept, and ApplyPosition starts from it again on every
    // placement.
    fBase = {FIconPos, FRoundRect, FStemRect, FHeaderRect, FMsgRect, FLinkRect, FCloseBtnRect};
    FUseRegion = true;
    // For example, a box 100 high with a 12-pixel stem gives a window 111 high.
    return QRect(0, 0, width, height + FTipHeight - 1);
}

int TQuickHelpBalloonWindow::LinkRowWidth() const
{
    // The plain balloon has no links, so its link row takes no width.
    return 0;
}

void TQuickHelpBalloonWindow::ApplyPosition()
{
    // Restoring the base first keeps repeated placements from shifting the content twice.
    FIconPos = fBase.Icon;
    FRoundRect = fBase.Round;
    FStemRect = fBase.Stem;
    FHeaderRect = fBase.Header;
    FMsgRect = fBase.Msg;
    FLinkRect = fBase.Link;
    FCloseBtnRect = fBase.Close;
    if (IsDown(FCurrentPosition))
    {
        // In the down positions the stem sits on top, so the content moves down by the stem's
        // height less the overlap.
        const int d = FTipHeight - 1;
        FRoundRect.translate(0, d);
        FHeaderRect.translate(0, d);
        FMsgRect.translate(0, d);
        if (FLinkRect.isValid())
            FLinkRect.translate(0, d);
        FIconPos += QPoint(0, d);
        if (FCloseBtnRect.isValid())
            FCloseBtnRect.translate(0, FTipHeight);
        FStemRect.moveTop(0);
    }
    if (IsLeft(FCurrentPosition))
        FStemRect.moveLeft(RightOf(FRoundRect) - FTipDelta - FTipWidth);
}

QPoint TQuickHelpBalloonWindow::PositionOffset(const QSize& Size) const
{
    // The offset is from the anchor to the window's top-left corner. For example, for size 200 x
    // 80 with a switch height of 20, bpRightUp gives (-FTipDelta, -100), which lifts the balloon
    // clear of the control.
    switch (FCurrentPosition)
    {
    case bpRightDown: return QPoint(-FTipDelta, 0);
    case bpLeftUp: return QPoint(FTipDelta - Size.width(), -Size.height() - FSwitchHeight);
    case bpRightUp: return QPoint(-FTipDelta, -Size.height() - FSwitchHeight);
    case bpAuto:
    case bpLeftDown:
    default: return QPoint(FTipDelta - Size.width(), 0);
    }
}

QRect TQuickHelpBalloonWindow::PlacedRect(const QPoint& Anchor, const QSize& Size) const
{
    return QRect(Anchor + PositionOffset(Size), Size);
}

void TQuickHelpBalloonWindow::FitPosition(QRect& Rect, const QPoint& Anchor, const QRect& WorkArea)
{
    // bpAuto is resolved once. The concrete choice is kept for later placements of this window.
    if (FCurrentPosition == bpAuto)
    {
        // The quadrant of the work area the anchor lies in decides; the balloon opens towards
        // the centre. A point on a centre line counts as below and right.
        FCurrentPosition = bpLeftDown;
        // Estimates the stem point as it would be in bpLeftDown: the top edge, FTipDelta in from
        // the right.
        const QPoint stem = PlacedRect(Anchor, Rect.size()).topLeft() + QPoint(Rect.width() - FTipDelta, 0);
        const QPoint centre(WorkArea.x() + WorkArea.width() / 2, WorkArea.y() + WorkArea.height() / 2);
        const bool below = stem.y() >= centre.y();
        const bool right = stem.x() >= centre.x();
        // For example, an anchor in the lower right quarter gives bpLeftUp, so the balloon opens
        // up and to the left.
        if (below)
            FCurrentPosition = right ? bpLeftUp : bpRightUp;
        else
            FCurrentPosition = right ? bpLeftDown : bpRightDown;
    }
    // Places the rectangle again for the current position at the same anchor, keeping its size.
    auto reanchor = [&] { Rect = PlacedRect(Anchor, Rect.size()); };
    reanchor();
    auto flipLeft = [&] {
        if (FCurrentPosition == bpLeftDown && Rect.x() < WorkArea.x())
            FCurrentPosition = bpRightDown;
        else if (FCurrentPosition == bpLeftUp && Rect.x() < WorkArea.x())
            FCurrentPosition = bpRightUp;
        else
            return;
        reanchor();
    };
    auto flipTop = [&] {
        if (FCurrentPosition == bpLeftUp && Rect.y() < WorkArea.y())
            FCurrentPosition = bpLeftDown;
        else if (FCurrentPosition == bpRightUp && Rect.y() < WorkArea.y())
            FCurrentPosition = bpRightDown;
        else
            return;
        reanchor();
    };
    // Edges are compared with the work area's edges, wherever the screen lies.
    if (BottomOf(Rect) > BottomOf(WorkArea))
    {
        // Overflowing the bottom turns a down position into the matching up position.
        if (FCurrentPosition == bpLeftDown)
            FCurrentPosition = bpLeftUp;
        else if (FCurrentPosition == bpRightDown)
            FCurrentPosition = bpRightUp;
        reanchor();
    }
    if (RightOf(Rect) > RightOf(WorkArea))
    {
        // Overflowing the right turns a right position into the matching left position.
        if (FCurrentPosition == bpRightDown)
            FCurrentPosition = bpLeftDown;
        else if (FCurrentPosition == bpRightUp)
            FCurrentPosition = bpLeftUp;
        reanchor();
    }
    // Two rounds of left and top checks let a flip that causes the other overflow be reconsidered.
    // No further checks follow.
    flipLeft();
    flipTop();
    flipLeft();
    flipTop();
    ApplyPosition();
}

QPoint TQuickHelpBalloonWindow::StemPointPosition() const
{
    QPoint local;
    switch (FCurrentPosition)
    {
    case bpRightDown: local = QPoint(FStemRect.x(), FStemRect.y()); break;
    case bpLeftUp: local = QPoint(RightOf(FStemRect), BottomOf(FStemRect)); break;
    case bpRightUp: local = QPoint(FStemRect.x(), BottomOf(FStemRect)); break;
    default: local = QPoint(RightOf(FStemRect), FStemRect.y()); break;
    }
    // The stem's point in global coordinates: the corner of FStemRect that matches the position,
    // plus the window's position.
    return pos() + local;
}

namespace {

QPainterPath BalloonPath(const QRect& Round, const QRect& Stem, TJvBalloonPosition Position)
{
    QPainterPath box;
    // The radius is half of CornerEllipse, 5.5 pixels.
    box.addRoundedRect(QRectF(Round), CornerEllipse / 2.0, CornerEllipse / 2.0);
    const qreal l = Stem.x(), t = Stem.y(), r = RightOf(Stem), b = BottomOf(Stem);
    QPolygonF tri;
    switch (Position)
    {
    // The first vertex is the stem's point, as in StemPointPosition. The other two lie on the
    // stem's edge that meets the box.
    case bpRightDown: tri << QPointF(l, t) << QPointF(l, b) << QPointF(r, b); break;
    case bpLeftUp: tri << QPointF(r, b) << QPointF(l, t) << QPointF(r, t); break;
    case bpRightUp: tri << QPointF(l, b) << QPointF(l, t) << QPointF(r, t); break;
    default: tri << QPointF(r, t) << QPointF(l, b) << QPointF(r, b); break;
    }
    QPainterPath stem;
    stem.addPolygon(tri);
    stem.closeSubpath();
    // The union gives a single outline, so mask and frame follow both box and stem.
    return box.united(stem);
}

}  // namespace

QRegion TQuickHelpBalloonWindow::BalloonRegion() const
{
    // toFillPolygon turns the curves into line segments, and toPolygon rounds them to whole
    // pixels.
    return QRegion(BalloonPath(FRoundRect, FStemRect, FCurrentPosition).toFillPolygon().toPolygon());
}

void TQuickHelpBalloonWindow::PaintBackground(QPainter& Painter)
{
    // The frame is the shape's outermost pixels, so it shows whatever the shape is cut to.
    const QRegion shape = BalloonRegion();
    // Inner holds the pixels whose four neighbours all lie in the shape, so shape minus inner is a
    // one-pixel rim.
    const QRegion inner = shape & shape.translated(1, 0) & shape.translated(-1, 0) & shape.translated(0, 1) &
                          shape.translated(0, -1);
    // The whole window is filled with clInfoBk. The mask set from the same region hides whatever
    // lies outside the shape.
    Painter.fillRect(rect(), ColorToQColor(clInfoBk));
    Painter.setClipRegion(shape - inner);
    Painter.fillRect(rect(), ColorToQColor(clSilver));
    Painter.setClipping(false);
}

void TQuickHelpBalloonWindow::DrawIcon(QPainter& Painter)
{
    TGlobalCtrl::Instance()->DrawHintImage(Painter, FIconPos.x(), FIconPos.y(), FIconKind, FImageIndex,
                                           TGlobalCtrl::Instance()->BkColor());
}

void TQuickHelpBalloonWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintBackground(p);
    if (FShowIcon)
        DrawIcon(p);
    p.setFont(FMessageFont.Font);
    p.setPen(ColorToQColor(FMessageFont.Color));
    p.drawText(FMsgRect, TextFlags, FMsg);
    // Unless ActivateHint clears fPaintHeader, the header is painted whenever it is shown.
    if (FShowHeader && fPaintHeader)
    {
        p.setFont(FHeaderFont.Font);
        p.setPen(ColorToQColor(FHeaderFont.Color));
        p.drawText(FHeaderRect, TextFlags, FHeader);
    }
}

void TQuickHelpBalloonWindow::ActivateHint(const QPoint& AnchorPosition, const QString& Hint)
{
    // A component balloon still showing is closed first.
    if (TQuickHelpBalloonHint* current = CurrentBalloon())
        current->CancelHint();
    const QRect measured = CalcHintRectW(0, Hint, THintData());
    // Without "~" the header's room stays but nothing is painted there.
    fPaintHeader = SplitHintText(Hint).HasHeader;
    QRect r = PlacedRect(AnchorPosition, measured.size());
    FitPosition(r, AnchorPosition, ScreenWorkArea(AnchorPosition));
    ApplyPosition();
    // The mask comes from the layout just applied, so it matches the stem corner chosen.
    if (FUseRegion)
        setMask(BalloonRegion());
    setGeometry(r);
    TQuickHelpBalloonHint* main = TGlobalCtrl::Instance()->MainCtrl();
    // Sound follows the main component's options, with its default icon kind.
    if (main->ApplicationHintOptions().Contains(ahPlaySound))
        TGlobalCtrl::Instance()->PlaySound(main->DefaultIcon());
    update();
    show();
}

// ---- TQuickHelpBalloonWindowEx ----------------------------------------------------------------

TQuickHelpBalloonWindowEx::TQuickHelpBalloonWindowEx(TQuickHelpBalloonHint* Owner)
    : TQuickHelpBalloonWindow(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      fOwner(Owner)
{
    // No focus policy, together with the window flags, keeps the balloon out of keyboard
    // navigation.
    setFocusPolicy(Qt::NoFocus);
    fFade = new QVariantAnimation(this);
    // The animation runs between opacities 0 and 1 in both directions.
    connect(fFade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setWindowOpacity(v.toDouble()); });
    connect(fFade, &QVariantAnimation::finished, this, [this] {
        // A fade-in also ends in finished; only a fade-out, marked by fFadingOut, hides the
        // window.
        if (fFadingOut)
        {
            fFadingOut = false;
            hide();
            // Hidden balloons belong to no form.
            if (parentWidget())
                setParent(nullptr, windowFlags() & ~Qt::WindowStaysOnTopHint);
            // Opacity goes back to 1, so a later show without a fade starts fully visible.
            setWindowOpacity(1.0);
        }
    });
}

TQuickHelpBalloonWindowEx::~TQuickHelpBalloonWindowEx() = default;

void TQuickHelpBalloonWindowEx::InitFromData(const THintData& Data)
{
    TGlobalCtrl* ctrl = TGlobalCtrl::Instance();
    FIconKind = Data.RIconKind;
    FImageIndex = Data.RImageIndex;
    // Unlike the plain balloon, a custom kind with a bad index still shows an icon: DrawHintImage
    // then draws the default information image.
    FShowIcon = FIconKind != ikNone;
    FImageSize = FShowIcon ? ImageSizeFor(FIconKind, FImageIndex) : QSize(0, 0);
    (void)ctrl;
    FHeader = QString::fromUtf8(Data.RUTF8Header);
    FShowHeader = !FHeader.isEmpty();
    // Without an owner the position is bpAuto, which FitPosition resolves from the anchor's
    // quarter of the screen.
    FCurrentPosition = fOwner ? fOwner->DefaultBalloonPosition() : bpAuto;
    FSwitchHeight = Data.RSwitchHeight;
    FShowCloseBtn = Data.RShowCloseBtn;
    FAnimationStyle = Data.RAnimationStyle;
    FAnimationTime = Data.RAnimationTime;
    fLinkText = fOwner ? fOwner->Links() : QStringList();
    // Links count only when at least one text is not empty.
    FShowLinks = std::any_of(fLinkText.begin(), fLinkText.end(), [](const QString& s) { return !s.isEmpty(); });
}

QSize TQuickHelpBalloonWindowEx::ImageSizeFor(TJvIconKind Kind, int Index) const
{
    TImageList* images = fOwner ? fOwner->Images() : nullptr;
    // Only a valid index into the owner's list uses that list's size. Everything else takes the
    // sizes the global control gives.
    if (Kind == ikCustom && images && Index >= 0 && Index < images->Count())
        return QSize(images->Width(), images->Height());
    return TGlobalCtrl::Instance()->HintImageSize(Kind, Index);
}

QSize TQuickHelpBalloonWindowEx::CloseButtonSize() const
{
    if (!FShowCloseBtn)
        return QSize(0, 0);
    // The close button is a square of the style's small icon size.
    const int s = style()->pixelMetric(QStyle::PM_SmallIconSize);
    return QSize(s, s);
}

int TQuickHelpBalloonWindowEx::LinkRowWidth() const
{
    const QFontMetrics fm(FMessageFont.Font);
    int width = 0;
    bool first = true;
    // For example, links 30 and 28 wide with a 12-pixel spacing give 70. Empty links add neither
    // width nor spacing.
    for (const QString& link : fLinkText)
    {
        if (link.isEmpty())
            continue;
        if (!first)
            width += LinkSpacing(fm);
        width += fm.horizontalAdvance(link);
        first = false;
    }
    return width;
}

void TQuickHelpBalloonWindowEx::LayoutLinks()
{
    // The vectors match fLinkText in size, so index i is link i. Empty links keep an invalid
    // rectangle, which LinkAt skips.
    fLinkRects.assign(fLinkText.size(), QRect());
    fSeparatorRects.clear();
    fLinkState.assign(fLinkText.size(), bsNormal);
    if (!FShowLinks || !FLinkRect.isValid())
        return;
    const QFontMetrics fm(FMessageFont.Font);
    const QString separator = QStringLiteral(" | ");
    const int sepWidth = fm.horizontalAdvance(separator);
    int x = FLinkRect.x();
    bool first = true;
    for (int i = 0; i < fLinkText.size(); ++i)
    {
        const QString& link = fLinkText[i];
        if (link.isEmpty())
            continue;  // takes no place
        if (!first)
        {
            x += LinkSpacing(fm);
            // The separator ends where the next link starts. With a link ending at 100 and spacing
            // 12, a 12-wide separator covers 100 to 112 and the next link starts at 112.
            fSeparatorRects.push_back(QRect(x - sepWidth, FLinkRect.y(), sepWidth, FLinkRect.height()));
        }
        fLinkRects[i] = QRect(x, FLinkRect.y(), fm.horizontalAdvance(link), FLinkRect.height());
        x += fLinkRects[i].width();
        first = false;
    }
}

void TQuickHelpBalloonWindowEx::ApplyPosition()
{
    TQuickHelpBalloonWindow::ApplyPosition();
    // The links are laid out again after each placement, because FLinkRect moves with the
    // position.
    LayoutLinks();
}

void TQuickHelpBalloonWindowEx::ShowBalloon(const QRect& Rect, const QPoint& Anchor, QWidget* AnchorForm,
                                            TJvAnimationStyle Style, int Time)
{
    // Clears the fade and the pressed and hot states left by the previous showing.
    fFade->stop();
    fFadingOut = false;
    FCloseState = bsNormal;
    fPressedLink = -1;
    fClosePressed = fBodyPressed = false;
    QRect r = Rect;
    // Only Rect's size matters here: FitPosition places it again from the anchor.
    FitPosition(r, Anchor, ScreenWorkArea(Anchor));
    ApplyPosition();
    if (isVisible())
        hide();
    FIsAnchored = AnchorForm != nullptr;
    // Above its form (and with it), not above other programs; without a form above everything.
    // One that only tells is a hint window: no window manager frames it or takes its clicks.
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    if (fOwner && fOwner->TransparentForMouse())
        flags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput;
    else if (!AnchorForm)
        flags |= Qt::WindowStaysOnTopHint;
    // Parented to the form's top-level window, the balloon moves and minimises with that window.
    QWidget* parent = AnchorForm ? AnchorForm->window() : nullptr;
    // Calls setParent only on a real change, since it hides the widget and rebuilds its native
    // window.
    if (parentWidget() != parent || windowFlags() != flags)
        setParent(parent, flags);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Inside the virtual screen.
    const QRect screen = VirtualScreen();
    // Right and bottom are clamped before left and top, so a balloon larger than the screen keeps
    // its top-left on screen. For example, x 1850 with width 200 on a 1920-wide screen moves to x
    // 1720.
    if (RightOf(r) > RightOf(screen))
        r.translate(RightOf(screen) - RightOf(r), 0);
    if (BottomOf(r) > BottomOf(screen))
        r.translate(0, BottomOf(screen) - BottomOf(r));
    if (r.x() < screen.x())
        r.translate(screen.x() - r.x(), 0);
    if (r.y() < screen.y())
        r.translate(0, screen.y() - r.y());
    setGeometry(r);
    if (FUseRegion)
        setMask(BalloonRegion());
    // A hidden or minimised form gets the geometry but no show. The hint's event filter shows the
    // balloon once the form comes back.
    if (AnchorForm && (!AnchorForm->isVisible() || AnchorForm->window()->isMinimized()))
        return;
    // Every animation is a blend here.
    if (Style != atNone && Time > 0)
    {
        setWindowOpacity(0.0);
        show();
        fFade->setDuration(Time);
        fFade->setStartValue(0.0);
        fFade->setEndValue(1.0);
        fFade->start();
    }
    else
    {
        setWindowOpacity(1.0);
        show();
    }
    update();
}

void TQuickHelpBalloonWindowEx::FadeOut(int Time)
{
    fFade->stop();
    // A balloon that is not visible, or a time of 0 or less, hides at once and drops its parent.
    if (!isVisible() || Time <= 0)
    {
        hide();
        if (parentWidget())
            setParent(nullptr, windowFlags() & ~Qt::WindowStaysOnTopHint);
        return;
    }
    fFadingOut = true;
    fFade->setDuration(Time);
    // Starting from the current opacity lets a fade-out that begins during a fade-in continue
    // without a jump.
    fFade->setStartValue(windowOpacity());
    fFade->setEndValue(0.0);
    fFade->start();
}

void TQuickHelpBalloonWindowEx::DrawIcon(QPainter& Painter)
{
    TGlobalCtrl::Instance()->DrawHintImage(Painter, FIconPos.x(), FIconPos.y(), FIconKind, FImageIndex,
                                           TGlobalCtrl::Instance()->BkColor(), fOwner ? fOwner->Images() : nullptr);
}

void TQuickHelpBalloonWindowEx::paintEvent(QPaintEvent* Event)
{
    // The base paints background, icon, message and header; close button and links are drawn over
    // them.
    TQuickHelpBalloonWindow::paintEvent(Event);
    QPainter p(this);
    if (FShowCloseBtn && FCloseBtnRect.isValid())
    {
        const QRect r = FCloseBtnRect;
        p.setRenderHint(QPainter::Antialiasing, true);
        // The button background shows only while the button is hot or pushed, darker red when
        // pushed.
        if (FCloseState != bsNormal)
        {
            const bool pushed = FCloseState == bsPushed || FCloseState == bsPushedHot;
            p.setPen(Qt::NoPen);
            p.setBrush(pushed ? QColor(0xB0, 0x2A, 0x1E) : QColor(0xE8, 0x48, 0x3A));
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        }
        p.setPen(QPen(FCloseState == bsNormal ? QColor(0x60, 0x60, 0x60) : QColor(Qt::white), 1.6));
        // The cross is inset 30 percent of the button's size on each side.
        const QRectF x = QRectF(r).adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3);
        p.drawLine(x.topLeft(), x.bottomRight());
        p.drawLine(x.topRight(), x.bottomLeft());
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    if (FShowLinks)
    {
        QFont f = FMessageFont.Font;
        p.setPen(ColorToQColor(clBlue));
        size_t sep = 0;
        bool first = true;
        for (int i = 0; i < fLinkText.size(); ++i)
        {
            if (fLinkText[i].isEmpty())
                continue;
            // Separators are counted apart from i, so they stay in step with the non-empty links
            // only.
            if (!first && sep < fSeparatorRects.size())
            {
                p.setFont(FMessageFont.Font);
                p.drawText(fSeparatorRects[sep++], Qt::AlignLeft | Qt::AlignTop, QStringLiteral(" | "));
            }
            first = false;
            // Links are underlined while hot or pushed.
            f.setUnderline(fLinkState[i] != bsNormal);
            p.setFont(f);
            p.drawText(fLinkRects[i], Qt::AlignLeft | Qt::AlignTop, fLinkText[i]);
        }
    }
}

int TQuickHelpBalloonWindowEx::LinkAt(const QPoint& Pos) const
{
    for (size_t i = 0; i < fLinkRects.size(); ++i)
        if (fLinkRects[i].isValid() && fLinkRects[i].contains(Pos))
            return int(i);
    return -1;
}

QWidget* TQuickHelpBalloonWindowEx::WidgetBelow(const QPoint& Global) const
{
    // The window system may still report the balloon there: look among the program's windows,
    // the active one first.
    QWidgetList windows = QApplication::topLevelWidgets();
    // The active window is put first, so it is checked before the other windows.
    if (QWidget* active = QApplication::activeWindow())
        windows.prepend(active);
    for (QWidget* w : windows)
    {
        if (w == this || !w->isVisible() || !w->frameGeometry().contains(Global))
            continue;
        QWidget* child = w->childAt(w->mapFromGlobal(Global));
        // The deepest child at the point, or the window itself when it has none there.
        return child ? child : w;
    }
    return nullptr;
}

void TQuickHelpBalloonWindowEx::mousePressEvent(QMouseEvent* Event)
{
    if (fOwner && fOwner->TransparentForMouse())
    {
        // It goes at once and the click reaches what lies below. (Input-transparent windows are
        // not honoured everywhere, and Qt then drops their clicks altogether.)
        const QPoint global = Event->globalPosition().toPoint();
        fOwner->CancelHint();
        fFade->stop();
        hide();
        if (QWidget* below = WidgetBelow(global))
        {
            // The press is sent again in the target widget's own coordinates.
            QMouseEvent press(QEvent::MouseButtonPress, below->mapFromGlobal(global), global, Event->button(),
                              Event->buttons(), Event->modifiers());
            QApplication::sendEvent(below, &press);
        }
        Event->accept();
        return;
    }
    const QPoint pos = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton)
    {
        // The close button wins over links, and links win over the body, so each press marks
        // exactly one target.
        fClosePressed = FShowCloseBtn && FCloseBtnRect.contains(pos);
        fPressedLink = fClosePressed ? -1 : LinkAt(pos);
        fBodyPressed = !fClosePressed && fPressedLink < 0;
        if (fClosePressed)
            FCloseState = bsPushedHot;
        if (fPressedLink >= 0)
            fLinkState[fPressedLink] = bsPushed;
        update();
    }
    // OnMouseDown may destroy the window, and the QPointer shows whether it is still there before
    // the event is touched.
    QPointer<TQuickHelpBalloonWindowEx> self(this);
    if (fOwner && fOwner->OnMouseDown)
        fOwner->OnMouseDown(fOwner, Event->button(), Event->modifiers(), pos.x(), pos.y());
    if (self)
        Event->accept();
}

void TQuickHelpBalloonWindowEx::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint pos = Event->position().toPoint();
    if (FShowCloseBtn)
    {
        const bool over = FCloseBtnRect.contains(pos);
        // A press begun on the close button reads pushed-hot over it and pushed away from it.
        // Without a press it reads hot or normal.
        TButtonState s = fClosePressed ? (over ? bsPushedHot : bsPushed) : (over ? bsHot : bsNormal);
        if (s != FCloseState)
        {
            FCloseState = s;
            update();
        }
    }
    const int link = LinkAt(pos);
    for (int i = 0; i < int(fLinkState.size()); ++i)
    {
        TButtonState s = i == link ? (i == fPressedLink ? bsPushed : bsHot) : bsNormal;
        if (s != fLinkState[i])
        {
            fLinkState[i] = s;
            update();
        }
    }
    // The hand cursor shows over any link.
    setCursor(link >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (fOwner && fOwner->OnMouseMove)
        fOwner->OnMouseMove(fOwner, Event->modifiers(), pos.x(), pos.y());
}

void TQuickHelpBalloonWindowEx::mouseReleaseEvent(QMouseEvent* Event)
{
    const QPoint pos = Event->position().toPoint();
    QPointer<TQuickHelpBalloonWindowEx> self(this);
    QPointer<TQuickHelpBalloonHint> owner(fOwner);
    // OnMouseUp runs before any click handling and may destroy the window or its owner. The
    // pointers catch both.
    if (owner && owner->OnMouseUp)
        owner->OnMouseUp(owner, Event->button(), Event->modifiers(), pos.x(), pos.y());
    if (!self || Event->button() != Qt::LeftButton)
        return;
    // A balloon fading out takes no more clicks.
    if (!owner || !owner->Active())
    {
        fClosePressed = fBodyPressed = false;
        fPressedLink = -1;
        return;
    }
    // The press state is copied and cleared before any handler runs, so a handler that shows the
    // balloon again starts clean.
    const bool closePressed = fClosePressed;
    const int pressedLink = fPressedLink;
    const bool bodyPressed = fBodyPressed;
    fClosePressed = fBodyPressed = false;
    fPressedLink = -1;
    if (closePressed)
    {
        // Released over the button it turns hot and counts as a click. Released elsewhere it turns
        // normal and does nothing.
        FCloseState = FCloseBtnRect.contains(pos) ? bsHot : bsNormal;
        update();
        if (FCloseBtnRect.contains(pos) && owner)
            owner->DoCloseBtnClick();
        return;
    }
    if (pressedLink >= 0)
    {
        // A link counts as clicked only when the release lands on the same link that was pressed.
        if (LinkAt(pos) == pressedLink)
        {
            fLinkState[pressedLink] = bsHot;
            update();
            if (owner)
                owner->DoLinkClick(pressedLink);
        }
        return;
    }
    // A body click needs both the press and the release inside the window.
    if (bodyPressed && rect().contains(pos) && owner)
        owner->DoBalloonClick();
}

void TQuickHelpBalloonWindowEx::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (fOwner)
        fOwner->DoDblClick();
    Event->accept();
}

void TQuickHelpBalloonWindowEx::leaveEvent(QEvent* Event)
{
    // A pushed close button keeps its state while the mouse is outside, so coming back shows it
    // pushed again.
    if (FCloseState != bsNormal && !fClosePressed)
        FCloseState = bsNormal;
    for (auto& s : fLinkState)
        s = bsNormal;
    update();
    TQuickHelpBalloonWindow::leaveEvent(Event);
}

// ---- TQuickHelpBalloonHint ------------------------------------------------------------------

TQuickHelpBalloonHint::TQuickHelpBalloonHint(QObject* Owner) : QObject(Owner)
{
    fTimer = new QTimer(this);
    fTimer->setSingleShot(true);
    connect(fTimer, &QTimer::timeout, this, &TQuickHelpBalloonHint::TimerExpired);
    // Every hint registers itself, but Add ignores the one the singleton builds as its private
    // main hint.
    TGlobalCtrl::Instance()->Add(this);
    fRegistered = true;
}

TQuickHelpBalloonHint::~TQuickHelpBalloonHint()
{
    // No handler runs for a component going away.
    OnClose = nullptr;
    // The balloon fades out through CancelHint before the window is deleted below.
    CancelHint();
    if (gCurrentBalloon == this)
        gCurrentBalloon = nullptr;
    // The timer is deleted here and set to null; CancelHint checks it for null before stopping it.
    delete fTimer;
    fTimer = nullptr;
    if (fWindow)
        delete fWindow.data();
    // The global is checked instead of calling Instance, so a hint destroyed after Free does not
    // create the singleton again.
    if (fRegistered && gGlobalCtrl)
        gGlobalCtrl->Remove(this);
}

bool TQuickHelpBalloonHint::UseBalloonAsApplicationHint() const
{
    return TGlobalCtrl::Instance()->UseBalloonAsApplicationHint();
}

void TQuickHelpBalloonHint::SetUseBalloonAsApplicationHint(bool Value)
{
    TGlobalCtrl::Instance()->SetUseBalloonAsApplicationHint(Value);
}

void TQuickHelpBalloonHint::ActivateHint(QWidget* ACtrl, const QString& AHint, int VisibleTime, const QString& AHeader)
{
    InternalActivateHint(ACtrl, AHint, fDefaultIcon, fDefaultImageIndex, VisibleTime, AHeader);
}

void TQuickHelpBalloonHint::ActivateHint(QWidget* ACtrl, const QString& AHint, int AImageIndex, int VisibleTime,
                                         const QString& AHeader)
{
    InternalActivateHint(ACtrl, AHint, ikCustom, AImageIndex, VisibleTime, AHeader);
}

void TQuickHelpBalloonHint::ActivateHint(QWidget* ACtrl, const QString& AHint, TJvIconKind AIconKind,
                                         int VisibleTime, const QString& AHeader)
{
    InternalActivateHint(ACtrl, AHint, AIconKind, -1, VisibleTime, AHeader);
}

void TQuickHelpBalloonHint::InternalActivateHint(QWidget* ACtrl, const QString& AHint, TJvIconKind AIconKind,
                                                 int AImageIndex, int VisibleTime, const QString& AHeader)
{
    CancelHint();
    if (!ACtrl)
        return;
    QWidget* form = ACtrl->window();
    fData = THintData();
    fData.RAnchorWindow = form;
    // The anchor is the bottom centre of the control, in form coordinates. For the form itself it
    // is the bottom centre of the form.
    fData.RAnchorPosition = ACtrl == form ? QPoint(form->width() / 2, form->height())
                                          : ACtrl->mapTo(form, QPoint(ACtrl->width() / 2, ACtrl->height()));
    // An upward balloon is lifted by the control's height, so it sits above the control.
    fData.RSwitchHeight = ACtrl->height();
    fData.RUTF8Header = AHeader.toUtf8();
    fData.RUTF8Hint = AHint.toUtf8();
    fData.RIconKind = AIconKind;
    fData.RImageIndex = AImageIndex;
    fData.RVisibleTime = VisibleTime;
    InternalActivateHintPos();
}

void TQuickHelpBalloonHint::ActivateHintPos(QWidget* AAnchorWindow, const QPoint& AAnchorPosition,
                                            const QString& AHeader, const QString& AHint, int VisibleTime,
                                            TJvIconKind AIconKind, int AImageIndex)
{
    CancelHint();
    fData = THintData();
    fData.RAnchorWindow = AAnchorWindow ? AAnchorWindow->window() : nullptr;
    // The position is turned into form coordinates. Without a window it is used as a global
    // position.
    fData.RAnchorPosition = AAnchorWindow && AAnchorWindow != AAnchorWindow->window()
                                ? AAnchorWindow->mapTo(AAnchorWindow->window(), AAnchorPosition)
                                : AAnchorPosition;
    fData.RSwitchHeight = 0;
    fData.RUTF8Header = AHeader.toUtf8();
    fData.RUTF8Hint = AHint.toUtf8();
    fData.RIconKind = AIconKind;
    fData.RImageIndex = AImageIndex;
    fData.RVisibleTime = VisibleTime;
    InternalActivateHintPos();
}

void TQuickHelpBalloonHint::ActivateHintRect(const QRect& ARect, const QString& AHeader, const QString& AHint,
                                             int VisibleTime, TJvIconKind AIconKind, int AImageIndex)
{
    CancelHint();
    fData = THintData();
    // With no anchor window, the rectangle is read as global. The anchor is its bottom centre, on
    // the exclusive bottom edge.
    fData.RAnchorPosition = QPoint(ARect.x() + ARect.width() / 2, BottomOf(ARect));
    fData.RSwitchHeight = ARect.height();
    fData.RUTF8Header = AHeader.toUtf8();
    fData.RUTF8Hint = AHint.toUtf8();
    fData.RIconKind = AIconKind;
    fData.RImageIndex = AImageIndex;
    fData.RVisibleTime = VisibleTime;
    InternalActivateHintPos();
}

void TQuickHelpBalloonHint::InternalActivateHintPos()
{
    // 1. Options.
    if (fOptions.Contains(boUseDefaultHeader))
        fData.RUTF8Header = fDefaultHeader.toUtf8();
    if (fOptions.Contains(boUseDefaultIcon))
        fData.RIconKind = fDefaultIcon;
    if (fOptions.Contains(boUseDefaultImageIndex))
        fData.RImageIndex = fDefaultImageIndex;
    fData.RShowCloseBtn = fOptions.Contains(boShowCloseBtn);
    // 2. Animation.
    if (fOptions.Contains(boCustomAnimation))
    {
        fData.RAnimationStyle = fCustomAnimationStyle;
        fData.RAnimationTime = fCustomAnimationTime;
    }
    else
    {
        // Fade-enabled tips give atBlend, otherwise atSlide. With neither effect enabled, atNone.
        // ShowBalloon blends every style except atNone.
        fData.RAnimationStyle = QApplication::isEffectEnabled(Qt::UI_FadeTooltip) ? atBlend : atSlide;
        if (!QApplication::isEffectEnabled(Qt::UI_AnimateTooltip) && !QApplication::isEffectEnabled(Qt::UI_FadeTooltip))
            fData.RAnimationStyle = atNone;
        fData.RAnimationTime = 100;
    }
    // 3. Active, hooked, measured.
    fActive = true;
    // The key being handled when the balloon came up does not close it; the next one does.
    fKeysClose = false;
    // The zero-delay shot runs after the current event has been handled, and it enables closing by
    // key only if the balloon is still up.
    QTimer::singleShot(0, this, [this] { fKeysClose = fActive; });
    QWidget* form = fData.RAnchorWindow;
    // The window is created once per hint and reused for later showings.
    if (!fWindow)
        fWindow = new TQuickHelpBalloonWindowEx(this);
    if (form)
        HookAnchor();
    // Measurement also sets layout, header and stem sizes from fData.
    const QRect measured = fWindow->CalcHintRectUTF8(0, fData.RUTF8Hint, fData);
    const QPoint anchor = form ? form->mapToGlobal(fData.RAnchorPosition) : fData.RAnchorPosition;
    // The first placement only gives the size and a starting point; ShowBalloon fits it to the
    // work area.
    const QRect r = fWindow->PlacedRect(anchor, measured.size());
    if (fOptions.Contains(boPlaySound))
        TGlobalCtrl::Instance()->PlaySound(fData.RIconKind);
    // 4. Shown.
    fWindow->ShowBalloon(r, anchor, form, fData.RAnimationStyle, fData.RAnimationTime);
    // 5. The anchor in the form's terms follows the form.
    if (form)
        fFormPos = form->mapToGlobal(QPoint(0, 0));
    fData.RStemPointPosition = fWindow->StemPointPosition();
    // A visible time of 0 or less leaves the balloon up until it is cancelled.
    if (fData.RVisibleTime > 0)
        fTimer->start(fData.RVisibleTime);
    // 6.
    gCurrentBalloon = this;
}

void TQuickHelpBalloonHint::CancelHint()
{
    // Cleared even when inactive, so the global never points at a hint that is not showing.
    if (gCurrentBalloon == this)
        gCurrentBalloon = nullptr;
    if (!fActive)
        return;
    fActive = false;
    if (fTimer)
        fTimer->stop();
    UnhookAnchor();
    if (fWindow)
    {
        // A mouse grab held by the balloon is released before it fades.
        if (QWidget::mouseGrabber() == fWindow)
            fWindow->releaseMouse();
        fWindow->FadeOut(100);
    }
    // OnClose runs after the state is reset, so a handler may show a new balloon.
    if (OnClose)
        OnClose(this);
}

void TQuickHelpBalloonHint::TimerExpired()
{
    // OnClose has already run when OnHintTimeOut is called.
    CancelHint();
    if (OnHintTimeOut)
        OnHintTimeOut(this);
}

// A handler may end the balloon: one that opens a window can run the deferred deletes that free it.
void TQuickHelpBalloonHint::DoCloseBtnClick()
{
    const QPointer<TQuickHelpBalloonHint> alive(this);
    bool canClose = true;
    if (OnCloseBtnClick)
        OnCloseBtnClick(this, canClose);
    // A handler may set canClose to false to keep the balloon up.
    if (alive && canClose)
        CancelHint();
}

void TQuickHelpBalloonHint::DoLinkClick(int Index)
{
    const QPointer<TQuickHelpBalloonHint> alive(this);
    bool closeHint = true;
    if (OnHintBtnClick)
        OnHintBtnClick(this, Index, closeHint);
    // A link handler may set closeHint to false to keep the balloon up after the click.
    if (alive && closeHint)
        CancelHint();
}

void TQuickHelpBalloonHint::DoBalloonClick()
{
    if (OnBalloonClick)
        OnBalloonClick(this);
}

void TQuickHelpBalloonHint::DoDblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TQuickHelpBalloonHint::HookAnchor()
{
    // Only one form is watched at a time; the previous one is released first.
    UnhookAnchor();
    fHookedForm = fData.RAnchorWindow;
    if (fHookedForm)
        fHookedForm->installEventFilter(this);
}

void TQuickHelpBalloonHint::UnhookAnchor()
{
    if (fHookedForm)
        fHookedForm->removeEventFilter(this);
    fHookedForm = nullptr;
}

void TQuickHelpBalloonHint::AnchorMoved()
{
    if (!fHookedForm || !fWindow)
        return;
    const QPoint now = fHookedForm->mapToGlobal(QPoint(0, 0));
    // For example, a form moved from (100, 100) to (130, 90) moves the balloon by (30, -10).
    const QPoint delta = now - fFormPos;
    if (delta.isNull())
        return;
    fFormPos = now;
    fWindow->move(fWindow->pos() + delta);
    fData.RStemPointPosition = fWindow->StemPointPosition();
}

void TQuickHelpBalloonHint::SetTransparentForMouse(bool Value)
{
    if (Value == fTransparentForMouse)
        return;
    fTransparentForMouse = Value;
    // In transparent mode the whole application is watched, so presses anywhere close the balloon.
    if (Value)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool TQuickHelpBalloonHint::eventFilter(QObject* Watched, QEvent* Event)
{
    // The press or key goes on to where it was aimed; the balloon only goes.
    if (fTransparentForMouse && fActive && Watched->isWidgetType() && Watched != fWindow.data() &&
        (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick ||
         (fKeysClose && (Event->type() == QEvent::KeyPress || Event->type() == QEvent::ShortcutOverride))))
        CancelHint();
    // Anything beyond transparent mode concerns only the watched form while a balloon is up.
    if (Watched != fHookedForm || !fActive)
        return QObject::eventFilter(Watched, Event);
    QWidget* form = fHookedForm;
    switch (Event->type())
    {
    case QEvent::Move:
        AnchorMoved();
        break;
    case QEvent::Resize:
        AnchorMoved();
        // The stem must still point into the form.
        if (!form->rect().contains(fData.RAnchorPosition))
            CancelHint();
        break;
    case QEvent::Close:
        CancelHint();
        break;
    case QEvent::Hide:
        // The balloon hides and shows with its form, without being cancelled.
        if (fWindow)
            fWindow->hide();
        break;
    case QEvent::Show:
        if (fWindow && !form->isMinimized())
            fWindow->show();
        break;
    case QEvent::WindowStateChange:
        if (fWindow)
        {
            // A minimised form hides the balloon, and restoring a visible form brings it back.
            if (form->isMinimized())
                fWindow->hide();
            else if (form->isVisible())
                fWindow->show();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(Watched, Event);
}

// ---- TGlobalCtrl --------------------------------------------------------------------------------

TGlobalCtrl::TGlobalCtrl()
{
    // The image order 0 to 4 matches the indexes used in DrawHintImage: application, error,
    // information, question, warning.
    fDefaultImages = std::make_unique<TImageList>(16, 16);
    QStyle* style = QApplication::style();
    QIcon application = QApplication::windowIcon();
    if (application.isNull() && style)
        application = style->standardIcon(QStyle::SP_DesktopIcon);
    auto add = [&](const QIcon& icon) {
        QImage image = icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage();
        // A missing icon becomes a transparent 16 x 16 image, so the later indexes keep their
        // places.
        if (image.isNull())
        {
            image = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
        }
        fDefaultImages->Add(image);
    };
    add(application);
    add(style ? style->standardIcon(QStyle::SP_MessageBoxCritical) : QIcon());
    add(style ? style->standardIcon(QStyle::SP_MessageBoxInformation) : QIcon());
    add(style ? style->standardIcon(QStyle::SP_MessageBoxQuestion) : QIcon());
    add(style ? style->standardIcon(QStyle::SP_MessageBoxWarning) : QIcon());
    fHideTimer = new QTimer(this);
    fHideTimer->setSingleShot(true);
    connect(fHideTimer, &QTimer::timeout, this, &TGlobalCtrl::HideHint);
}

TGlobalCtrl::~TGlobalCtrl()
{
    // The application filter is installed only while balloons serve as application hints, so it is
    // removed only then.
    if (fUseBalloonAsApplicationHint && qApp)
        qApp->removeEventFilter(this);
    delete fHintWindow.data();
    fPrivateMainCtrl.reset();
    // Hints still alive are marked unregistered, so their destructors do not call Remove.
    for (TQuickHelpBalloonHint* c : fCtrls)
        c->fRegistered = false;
}

TGlobalCtrl* TGlobalCtrl::Instance()
{
    if (!gGlobalCtrl)
    {
        gGlobalCtrl = new TGlobalCtrl();
        // qAddPostRoutine runs Free when the QCoreApplication object is destroyed.
        qAddPostRoutine(&TGlobalCtrl::Free);
    }
    return gGlobalCtrl;
}

void TGlobalCtrl::Free()
{
    TGlobalCtrl* ctrl = gGlobalCtrl;
    // The global is set to null before the delete, so destructors that run meanwhile see no
    // instance.
    gGlobalCtrl = nullptr;
    delete ctrl;
}

void TGlobalCtrl::Add(TQuickHelpBalloonHint* Ctrl)
{
    // The private main hint is never listed, so it never becomes the main component itself.
    if (fCreatingPrivate)
        return;
    fCtrls.push_back(Ctrl);
}

void TGlobalCtrl::Remove(TQuickHelpBalloonHint* Ctrl)
{
    auto it = std::find(fCtrls.begin(), fCtrls.end(), Ctrl);
    if (it == fCtrls.end())
        return;
    fCtrls.erase(it);
    if (fCtrls.empty())
        SetUseBalloonAsApplicationHint(false);
}

TQuickHelpBalloonHint* TGlobalCtrl::MainCtrl()
{
    // The first registered hint is the main component. Without any, a private hint supplies
    // defaults.
    if (!fCtrls.empty())
        return fCtrls.front();
    if (!fPrivateMainCtrl)
    {
        fCreatingPrivate = true;
        fPrivateMainCtrl = std::make_unique<TQuickHelpBalloonHint>();
        fPrivateMainCtrl->fRegistered = false;
        fCreatingPrivate = false;
    }
    return fPrivateMainCtrl.get();
}

void TGlobalCtrl::SetUseBalloonAsApplicationHint(bool Value)
{
    if (Value == fUseBalloonAsApplicationHint)
        return;
    fUseBalloonAsApplicationHint = Value;
    // Switching the mode hides both Qt's tip and the balloon hint.
    QToolTip::hideText();
    HideHint();
    if (Value)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

QSize TGlobalCtrl::HintImageSize(TJvIconKind IconKind, int ImageIndex)
{
    if (IconKind == ikNone)
        return QSize(0, 0);
    if (IconKind == ikCustom)
    {
        TImageList* images = MainCtrl()->Images();
        if (images && ImageIndex >= 0 && ImageIndex < images->Count())
            return QSize(images->Width(), images->Height());
    }
    // Any other kind, and a custom kind with a bad index, measures 16 x 16.
    return QSize(16, 16);
}

QSize TGlobalCtrl::HintImageSize()
{
    return HintImageSize(MainCtrl()->DefaultIcon(), MainCtrl()->DefaultImageIndex());
}

void TGlobalCtrl::DrawHintImage(QPainter& Canvas, int X, int Y, TJvIconKind IconKind, int ImageIndex, TColor,
                                TImageList* Images)
{
    if (IconKind == ikNone)
        return;
    if (IconKind == ikCustom)
    {
        TImageList* images = Images ? Images : MainCtrl()->Images();
        if (images && ImageIndex >= 0 && ImageIndex < images->Count())
            images->Draw(Canvas, X, Y, ImageIndex, dsTransparent, true);
        else
            fDefaultImages->Draw(Canvas, X, Y, 2, dsTransparent, true);
        return;
    }
    int index = 0;
    switch (IconKind)
    {
    case ikApplication: index = 0; break;
    case ikError: index = 1; break;
    case ikInformation: index = 2; break;
    case ikQuestion: index = 3; break;
    case ikWarning: index = 4; break;
    // Unknown kinds also draw the information image.
    default: index = 2; break;
    }
    fDefaultImages->Draw(Canvas, X, Y, index, dsTransparent, true);
}

void TGlobalCtrl::DrawHintImage(QPainter& Canvas, int X, int Y, TColor BkColor)
{
    DrawHintImage(Canvas, X, Y, MainCtrl()->DefaultIcon(), MainCtrl()->DefaultImageIndex(), BkColor);
}

void TGlobalCtrl::PlaySound(TJvIconKind)
{
    // Linux desktops have no per-program event sounds to play here.
}

TQuickHelpBalloonWindow* TGlobalCtrl::HintWindow()
{
    if (!fHintWindow)
        fHintWindow = new TQuickHelpBalloonWindow();
    return fHintWindow;
}

void TGlobalCtrl::ShowHint(const QPoint& GlobalPos, const QString& Hint, QWidget* Widget, const QRect& Rect,
                           int HidePause)
{
    TQuickHelpBalloonWindow* window = HintWindow();
    // The area is the given rectangle or the widget's own, taken to global coordinates. A widget
    // at global (200, 300) with area (0, 0, 80, 20) gives (200, 300, 80, 20).
    QRect area = Rect.isValid() ? Rect : (Widget ? Widget->rect() : QRect());
    if (Widget && area.isValid())
        area = QRect(Widget->mapToGlobal(area.topLeft()), area.size());
    // The same hint for the same spot stays as it is.
    if (window->isVisible() && Hint == fHintText && Widget == fHintWidget && area == fHintRect)
    {
        // The same hint only gets its hide timer started again.
        fHideTimer->start(HidePause > 0 ? HidePause : std::max(ApplicationHintHidePause, 1));
        return;
    }
    fHintText = Hint;
    fHintWidget = Widget;
    fHintRect = area;
    window->hide();
    // The balloon is anchored CursorHeight pixels below the hint point, clear of the cursor.
    window->ActivateHint(GlobalPos + QPoint(0, CursorHeight()), Hint);
    // A pause of 0 or less uses the pause set by the last measurement, 100 ms per character, and
    // at least 1 ms.
    fHideTimer->start(HidePause > 0 ? HidePause : std::max(ApplicationHintHidePause, 1));
}

void TGlobalCtrl::HideHint()
{
    if (fHideTimer)
        fHideTimer->stop();
    if (fHintWindow)
        fHintWindow->hide();
    // Clearing the remembered hint means the same text later is shown afresh instead of only
    // extending the timer.
    fHintText.clear();
    fHintWidget = nullptr;
    fHintRect = QRect();
}

bool TGlobalCtrl::HintShowing() const
{
    return fHintWindow && fHintWindow->isVisible();
}

bool TGlobalCtrl::eventFilter(QObject* Watched, QEvent* Event)
{
    switch (Event->type())
    {
    case QEvent::ToolTip:
        if (Watched->isWidgetType())
        {
            auto* w = static_cast<QWidget*>(Watched);
            const QString tip = w->toolTip();
            // Controls without a hint of their own may show one through ShowApplicationHint.
            if (tip.isEmpty())
                break;
            ShowApplicationHint(static_cast<QHelpEvent*>(Event)->globalPos(), tip, w, w->rect());
            // Returning true stops Qt from showing its own tip as well.
            return true;
        }
        break;
    case QEvent::MouseMove:
        // Moves anywhere in the application hide the balloon once the cursor leaves the hint's
        // area.
        if (HintShowing() && fHintRect.isValid() && !fHintRect.contains(QCursor::pos()))
            HideHint();
        break;
    case QEvent::Leave:
        // Leaving the hint's widget hides the balloon unless the cursor is still in the hint's
        // area.
        if (HintShowing() && Watched == fHintWidget && !(fHintRect.isValid() && fHintRect.contains(QCursor::pos())))
            HideHint();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::WindowDeactivate:
        // Presses, wheel turns, keys and deactivation close the hint, except events aimed at the
        // hint window itself.
        if (HintShowing() && Watched != fHintWindow)
            HideHint();
        break;
    default:
        break;
    }
    return QObject::eventFilter(Watched, Event);
}
