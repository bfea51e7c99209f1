/*
 * Implements the floating project window as a frameless, always-on-top tool window. It also holds
 * the small painted buttons that window uses, the alert component that owns the window, and the
 * root's view that feeds it from the model. TJvDesktopAlert creates one TJvFormDesktopAlert and
 * hands it to the base alert as its window. Its Execute wires the window's events to the alert's
 * own, builds the optional button row, shows the window without taking focus and adds it to the
 * stack. The window paints its header, polls the cursor every 200 ms to pause or start the style
 * handler's animations, and copies user moves of a custom-placed window into the alert's Location.
 * TDesktopAlertFloatingWindow subscribes to model changes, drops freed project data at once and
 * posts a rebuild; RebuildFromModel then brings the rows in line with the root's sorted projects.
 */
#include "app/floating/FloatingWindow.h"

#include "app/mainwindow/MainFormLogic.h"
#include "controls/QuickHelpIntro.h"
#include "model/Projects.h"
#include "controls/paint/DPIScaling.h"
#include "controls/paint/IconsUnit.h"
#include "platform/core/DateTime.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

// Short form of ScaleDPI, so layout numbers below read as unscaled pixels.
int s(int Pixels)
{
    return ScaleDPI(Pixels);
}

constexpr TColor WindowColor = 0x3D3D4D;

// Wraps one code point in a QString; fromUcs4 handles code points outside the 16-bit range as
// well.
QString GlyphText(char32_t glyph)
{
    return QString::fromUcs4(&glyph, 1);
}

} // namespace

// ---- tool button -------------------------------------------------------------------------------

TJvDesktopAlertButton::TJvDesktopAlertButton(QWidget* Parent) : QWidget(Parent)
{
    // Square button of 21 unscaled pixels; WA_Hover is set so enter and leave events arrive and
    // the hover colour can follow them.
    resize(s(21), s(21));
    setAttribute(Qt::WA_Hover);
}

void TJvDesktopAlertButton::SetToolType(TJvDesktopAlertButtonType Value)
{
    // Each setter repaints only on a real change, so setting the same value again costs nothing.
    if (Value == fToolType)
        return;
    fToolType = Value;
    update();
}

void TJvDesktopAlertButton::SetImages(TImageList* Value)
{
    if (Value == fImages)
        return;
    // The old list's change signal is disconnected so a list no longer shown cannot keep
    // repainting this button.
    if (fImages)
        disconnect(fImages, nullptr, this, nullptr);
    fImages = Value;
    // The button repaints whenever the image list reports a change, so new images appear without a
    // further call.
    if (fImages)
        connect(fImages, &TImageList::changed, this, qOverload<>(&QWidget::update));
    update();
}

void TJvDesktopAlertButton::SetImageIndex(int Value)
{
    if (Value == fImageIndex)
        return;
    fImageIndex = Value;
    update();
}

void TJvDesktopAlertButton::SetCaption(const QString& Value)
{
    if (Value == fCaption)
        return;
    fCaption = Value;
    update();
}

char32_t TJvDesktopAlertButton::SymbolGlyph(TJvDesktopAlertButtonType Type)
{
    // Maps a symbol button type to its icon-font code point; types without a symbol, such as
    // abtImage, get 0 and are painted by other branches of paintEvent.
    switch (Type)
    {
    case abtArrowLeft:
        return 0xF104;  // angle-left
    case abtArrowRight:
        return 0xF105;  // angle-right
    case abtClose:
        return 0xF00D;  // times
    case abtMaximize:
        return 0xF2D0;  // window-maximize
    case abtMinimize:
        return 0xF2D1;  // window-minimize
    case abtDropDown:
        return 0xF0D7;  // caret-down
    case abtRestore:
        return 0xF2D2;  // window-restore
    default:
        return 0;
    }
}

void TJvDesktopAlertButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // While the left button is held down, everything is drawn one pixel right and down, which
    // gives the pressed look.
    const int push = fPushed ? 1 : 0;
    if (fToolType == abtImage)
    {
        // An image button with no list or an index outside the list paints nothing at all, not
        // even a caption.
        if (!fImages || fImageIndex < 0 || fImageIndex >= fImages->Count())
            return;
        const int iw = fImages->Width();
        const int ih = fImages->Height();
        // Without a caption the image is centred in the button.
        if (fCaption.isEmpty())
        {
            fImages->Draw(p, (width() - iw) / 2 + push, (height() - ih) / 2 + push, fImageIndex, dsTransparent, true);
            return;
        }
        QFont font = this->font();
        font.setPointSize(9);
        font.setBold(false);
        p.setFont(font);
        // The caption is light grey under the cursor and white otherwise, matching the symbol
        // buttons below.
        p.setPen(fMouseOver ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::white));
        const int imageY = (height() - ih) / 2 + 1;
        // A caption equal to this text puts the image at the right edge and right-aligns the text
        // before it. With width 100 and an image 16 wide, the image goes to x = 82 and the text
        // gets the first 74 pixels.
        if (fCaption == QLatin1String("Trayicon"))
        {
            const int imageX = width() - iw - 2 + push;
            fImages->Draw(p, imageX, imageY, fImageIndex, dsTransparent, true);
            const QRect text(0, 0, width() - iw - 2 - 8, height());
            p.drawText(text, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                       p.fontMetrics().elidedText(fCaption, Qt::ElideRight, text.width()));
            return;
        }
        fImages->Draw(p, 2 + push, imageY, fImageIndex, dsTransparent, true);
        // Otherwise the image sits at x = 2 and the text starts 8 pixels past the image width. The
        // width is clamped at 0 so a narrow button gets an empty rectangle rather than a negative
        // one.
        const QRect text(iw + 8, 0, qMax(0, width() - iw - 8), height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(fCaption, Qt::ElideRight, text.width()));
        return;
    }
    p.setPen(fMouseOver ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::white));
    if (fToolType == abtDropDownChevron)
    {
        // The chevron is two stacked V shapes, 4 pixels apart, each reaching 3 pixels out from the
        // centre.
        const int cx = width() / 2 + push, cy = height() / 2 + push;
        for (int i = 0; i < 2; ++i)
        {
            p.drawLine(cx - 3, cy - 3 + i * 4, cx, cy + i * 4);
            p.drawLine(cx, cy + i * 4, cx + 3, cy - 3 + i * 4);
        }
        return;
    }
    QFont font(QStringLiteral("FontAwesome"));
    // The close symbol uses a smaller point size (7) than the other symbols (10).
    font.setPointSize(fToolType == abtClose ? 7 : 10);
    p.setFont(font);
    p.drawText(rect().translated(push, push), Qt::AlignCenter, GlyphText(SymbolGlyph(fToolType)));
}

void TJvDesktopAlertButton::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton)
    {
        // Only a left press marks the button as pushed; the event is accepted in every case so the
        // press does not reach the window and start a drag.
        fPushed = true;
        update();
    }
    Event->accept();
}

void TJvDesktopAlertButton::mouseReleaseEvent(QMouseEvent* Event)
{
    // A click needs three things: a left press on this button, a left release, and the cursor
    // still inside the button at release. Releasing outside only clears the pushed look.
    const bool wasPushed = fPushed;
    fPushed = false;
    update();
    Event->accept();
    if (!wasPushed || Event->button() != Qt::LeftButton || !rect().contains(Event->position().toPoint()))
        return;
    // OnClick may destroy the button. The guard stops InternalClick from running on a deleted
    // object.
    QPointer<TJvDesktopAlertButton> self(this);
    if (OnClick)
        OnClick(this);
    if (self && InternalClick)
        InternalClick(this);
}

void TJvDesktopAlertButton::enterEvent(QEnterEvent*)
{
    fMouseOver = true;
    update();
}

void TJvDesktopAlertButton::leaveEvent(QEvent*)
{
    fMouseOver = false;
    update();
}

// ---- the window --------------------------------------------------------------------------------

bool TJvFormDesktopAlert::CompositorPlacesWindows()
{
    // True when the platform name begins with "wayland". There the compositor decides where
    // windows go, and pos() does not tell where the window is.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

TJvFormDesktopAlert::TJvFormDesktopAlert(TJvDesktopAlert* AOwner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), fAlert(AOwner)
{
    // No taskbar button, never activated by showing, never ends the program by closing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing the window must not end the program, so it does not count for
    // quit-on-last-window-closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Zentavo"));
    resize(s(270), s(76));
    setFont(QApplication::font());
    // The focus flags are applied after the window flags are set, so the window starts out
    // refusing focus unless SetAllowFocus allows it.
    ApplyFocusFlags();

    // The mouse poll runs every 200 ms while the window is shown; ShowNoActivate starts it and
    // CloseWindow stops it.
    MouseTimer.setInterval(200);
    connect(&MouseTimer, &QTimer::timeout, this, &TJvFormDesktopAlert::MouseTimerTick);
    // Single shot of 600 ms. moveEvent restarts it on every user move, so KeepDroppedOnScreen runs
    // 600 ms after the last move of a drag.
    DropTimer.setSingleShot(true);
    DropTimer.setInterval(600);
    connect(&DropTimer, &QTimer::timeout, this, &TJvFormDesktopAlert::KeepDroppedOnScreen);

    // An invisible 48 x 48 anchor in the top-left corner for tour steps. It lets mouse events
    // through, so it never blocks the icon or a drag.
    PopupCtrl = new QWidget(this);
    PopupCtrl->setGeometry(0, 0, s(48), s(48));
    PopupCtrl->setAttribute(Qt::WA_TransparentForMouseEvents);

    acClose = new QAction(QStringLiteral("Close"), this);
    acClose->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // The shortcut works only while this window is active. It asks before ending the program
    // instead of closing the window at once.
    acClose->setShortcutContext(Qt::WindowShortcut);
    connect(acClose, &QAction::triggered, this, &TJvFormDesktopAlert::acCloseExecute);
    addAction(acClose);

    lblHeader = new QLabel(this);
    lblHeader->hide();
    lblText = new QLabel(this);
    lblText->hide();

    fProjects = std::make_unique<TProjectButtons>();
    fProjects->SetParent(this);

    TIconListLibrary* icons = GetIconListLibrary();
    tbMinimize = new TJvDesktopAlertButton(this);
    tbMinimize->SetToolType(abtImage);
    tbMinimize->resize(s(20), s(20));
    tbMinimize->SetImages(icons->SmallImageList());
    tbMinimize->SetImageIndex(icons->GetImageListIndex(QStringLiteral("MinimizeButton")));
    tbMinimize->setToolTip(QStringLiteral("Minimize"));

    tbProperties = new TJvDesktopAlertButton(this);
    tbProperties->SetToolType(abtImage);
    tbProperties->SetCaption(QStringLiteral("Administer"));
    QFont captionFont = font();
    captionFont.setPointSize(9);
    // The button is as wide as the caption at 9 points plus 50 scaled pixels, which leaves room
    // for the image and the gaps paintEvent uses around it.
    tbProperties->resize(QFontMetrics(captionFont).horizontalAdvance(QStringLiteral("Administer")) + s(50), s(22));
    tbProperties->SetImages(icons->SmallImageList());
    tbProperties->SetImageIndex(icons->GetImageListIndex(QStringLiteral("AdminButton")));

    tbDropDown = new TJvDesktopAlertButton(this);
    tbDropDown->SetToolType(abtDropDown);
    tbDropDown->hide();

    // An invisible, transparent-looking child that catches clicks on the painted hamburger glyph
    // in the bottom-right corner; eventFilter turns its clicks into OnHamburgerClick.
    Test = new QWidget(this);
    Test->resize(s(24), s(26));
    Test->setCursor(Qt::PointingHandCursor);
    Test->installEventFilter(this);

    // Both header buttons go through ButtonClick, which tells them apart by sender.
    tbMinimize->OnClick = [this](TJvDesktopAlertButton* b) { ButtonClick(b); };
    tbProperties->OnClick = [this](TJvDesktopAlertButton* b) { ButtonClick(b); };

    CreateTour();
    // CreateTour needs tbMinimize, tbProperties and PopupCtrl, so it runs after all of them exist.
    // LayOutChildren runs last so the first positions use the final size.
    LayOutChildren();
}

TJvFormDesktopAlert::~TJvFormDesktopAlert()
{
    // The poll stops first so no tick can reach a window that is being torn down.
    MouseTimer.stop();
    // The tour steps point at this window's children, so the group is removed before those
    // children go.
    QuickHelpIntro()->RemoveGroup(QStringLiteral("Popup"));
    // The project buttons are freed here, while the window and its children still exist, before
    // the QWidget destructor deletes the children.
    fProjects.reset();
}

void TJvFormDesktopAlert::CreateTour()
{
    TQuickHelpIntro* intro = QuickHelpIntro();
    // Removing the group first means calling CreateTour again replaces the steps instead of adding
    // them twice.
    intro->RemoveGroup(QStringLiteral("Popup"));
    const QString group = QStringLiteral("Popup");
    // Steps that point into the window hang on PopupCtrl at the window's top-left corner: the
    // same screen points, without a hint for the whole window.
    auto* welcome = intro->Add<TQuickHelpIntroControlItem>(
        group, QStringLiteral("Welcome to Zentavo"),
        QStringLiteral("This is the first time you start Zentavo. This introduction hints will guide you through the "
                       "most important parts of the program. The close button at the top-right stops the introduction "
                       "hint sequence. You can always enable the introduction hints in the settings panel."),
        PopupCtrl, bpLeftUp, s(13), s(13));
    welcome->Links = {QStringLiteral("Close hints")};
    welcome->OnHintQuery = [](TQuickHelpIntroItem* Item, int LinkIndex, bool& CloseHint) {
        // Only the first link ("Close hints") acts: it turns the whole tour off and closes this
        // hint.
        if (LinkIndex != 0)
            return;
        Item->Intro()->SetEnabled(false);
        CloseHint = true;
    };
    auto* minimize = intro->Add<TQuickHelpIntroControlItem>(
        group, QStringLiteral("Minimize to tray icon"),
        QStringLiteral("Minimizes the Zentavo to the tray icon. The color and animation of the Zentavo icon in the "
                       "notification area indicates which timer is running at the moment. We recommend you to change "
                       "the notification tray icon behaviour to show the Zentavo icon at all times (Show icon and "
                       "notifications)."),
        tbMinimize, bpLeftUp, 0, 2);
    minimize->Links = {QStringLiteral("Open notification area icons panel")};
    // That settings panel belongs to another desktop: the link does nothing and starts no
    // process, and the hint stays open.
    minimize->OnHintQuery = [](TQuickHelpIntroItem*, int LinkIndex, bool& CloseHint) {
        if (LinkIndex == 0)
            CloseHint = false;
    };
    intro->Add<TQuickHelpIntroControlItem>(group, QStringLiteral("Start project"),
                                           QStringLiteral("Press this > icon to start a new activity timer."),
                                           PopupCtrl, bpAuto, s(13), s(61));
    auto* administer = intro->Add<TQuickHelpIntroControlItem>(
        group, QStringLiteral("Administer projects"),
        QStringLiteral("Opens the Zentavo window window where you can administer the different projects, create "
                       "reports and exports them and change the configuration."),
        tbProperties, bpAuto, 0, 2);
    administer->Links = {QStringLiteral("Administer now...")};
    // The hint can outlive the window, so the handler holds a guarded pointer and does nothing
    // once the window is gone.
    QPointer<TJvFormDesktopAlert> self(this);
    administer->OnHintQuery = [self](TQuickHelpIntroItem*, int LinkIndex, bool& CloseHint) {
        if (LinkIndex != 0)
            return;
        if (self && self->OnProperties)
            self->OnProperties(self.data());
        CloseHint = true;
    };
}

void TJvFormDesktopAlert::LayOutChildren()
{
    // Children are anchored to the edges. With the default 270 x 76 at 100% scale, minimize goes
    // to (246, 14), the admin button to (4, 52) and the hamburger catcher to (246, 50).
    const int w = width();
    const int h = height();
    tbMinimize->move(w - s(24), s(14));
    tbProperties->move(s(4), h - s(24));
    Test->move(w - s(24), h - s(26));
}

void TJvFormDesktopAlert::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    LayOutChildren();
}

void TJvFormDesktopAlert::SetAllowFocus(bool Value)
{
    fAllowFocus = Value;
    ApplyFocusFlags();
}

void TJvFormDesktopAlert::ApplyFocusFlags()
{
    // The window refuses focus unless focus is allowed or an editor is typing. Showing without
    // activation follows the allow flag alone.
    const bool refuse = !fAllowFocus && !fTyping;
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, refuse);
    setAttribute(Qt::WA_ShowWithoutActivating, !fAllowFocus);
    // The flag is also set on the native window when one already exists, so an existing window
    // follows the new state as well.
    if (QWindow* handle = windowHandle())
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, refuse);
}

void TJvFormDesktopAlert::BeginTyping(QWidget* Editor)
{
    // fTyping keeps ApplyFocusFlags and the activation bounce in event() from taking focus away
    // while an editor is in use.
    fTyping = true;
    // The refusal is lifted on the native window before activateWindow; otherwise the activation
    // request would be turned down.
    if (QWindow* handle = windowHandle())
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    activateWindow();
    if (Editor)
        Editor->setFocus(Qt::MouseFocusReason);
}

void TJvFormDesktopAlert::EndTyping()
{
    fTyping = false;
    // Focus is cleared first; then the native window refuses focus again unless focus is allowed
    // in general.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    if (QWindow* handle = windowHandle())
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, !fAllowFocus);
}

void TJvFormDesktopAlert::SetIconImageList(TImageList* Value)
{
    fIconImageList = Value;
    // Only the icon area (37 x 48 unscaled) is repainted, since only the icon changes.
    update(0, 0, s(37), s(48));
}

void TJvFormDesktopAlert::SetIconImageIndex(int Value)
{
    fIconImageIndex = Value;
    // Called for each icon animation frame. A hidden window does no work at all.
    if (!Showing())
        return;
    update(0, 0, s(37), s(48));
    update(fHamburgerRect);
    const qint64 now = GetTickCount64();
    // The header and the active project buttons are refreshed at most every 15 seconds of tick
    // count, not on every frame, because they change only slowly.
    if (now - fLastActiveProjectUpdate > 15000)
    {
        RefreshHeader();
        fLastActiveProjectUpdate = now;
        fProjects->RefreshActiveButtons();
    }
}

void TJvFormDesktopAlert::RefreshHeader()
{
    // Clearing the cached text makes the next paintEvent compute the totals again from the model
    // as it is then.
    fTotalText.clear();
    update();
}

void TJvFormDesktopAlert::paintEvent(QPaintEvent*)
{
    // The totals string is computed once and cached until RefreshHeader clears it. Nothing is
    // drawn for it when the buttons have no totals source.
    if (fTotalText.isEmpty() && fProjects->Totals)
        fTotalText = fProjects->Totals->GetTotalStr(fProjects->Layout());
    QPainter p(this);
    const QColor window = ColorToQColor(WindowColor);
    p.fillRect(rect(), window);
    p.fillRect(QRect(0, 0, s(37), s(48)), window);
    if (fIconImageList)
        fIconImageList->Draw(p, s(12), s(12), fIconImageIndex, dsTransparent, true);

    const int h = MenuGlyph(QStringLiteral("HAMBURGER1")).height();
    const int w = width(), ht = height();
    const int hh = s(26);
    // Places the hamburger glyph at the centre of the bottom-right square of side hh. For example,
    // with w = 270, height 76, a glyph 16 high and hh = 26, the rectangle runs from (247, 55) to
    // (264, 70).
    fHamburgerRect = QRect(QPoint(w - (h + hh) / 2 - 2, ht - (h + hh) / 2), QPoint(w - (hh - h) / 2 - 1, ht - (hh - h) / 2 - 1));
    p.drawImage(fHamburgerRect.topLeft(), MenuGlyph(QStringLiteral("HAMBURGERW")));

    QFont bold(QString::fromLatin1(FontNames[CurrentFontType]));
    bold.setPointSize(12);
    bold.setBold(true);
    QFont light(QString::fromLatin1(LightFontNames[CurrentFontType]));
    light.setPointSize(12);
    light.setBold(false);
    p.setPen(Qt::white);
    const QString product = QStringLiteral("Zentavo");
    const QFontMetrics boldMetrics(bold);
    p.setFont(bold);
    // The title is drawn in two fonts: the first three characters bold, the rest light, starting
    // at the bold part's advance so the two halves join.
    p.drawText(QPoint(s(42), s(6) + boldMetrics.ascent()), product.left(3));
    p.setFont(light);
    p.drawText(QPoint(s(42) + boldMetrics.horizontalAdvance(product.left(3)), s(6) + boldMetrics.ascent()),
               product.mid(3));
    // A long total (four hour digits, a large amount) is not cut: it takes a smaller size and,
    // when that is not enough, moves below the minimize button to use the header's whole width.
    QFont totals = font();
    // First choice: right under the title, between the icon column (42) and the minimize button
    // (28 from the right). At width 270 and 100% scale that leaves 200 pixels.
    int totalTop = s(6) + boldMetrics.height();
    int totalRoom = qMax(0, w - s(42) - s(28));
    // Each call to fits also sets the font to that size, so the font left in totals is the one
    // last tried.
    const auto fits = [&](double Size) {
        totals.setPointSizeF(Size);
        return QFontMetricsF(totals, this).horizontalAdvance(fTotalText) <= totalRoom;
    };
    if (!fits(8) && !fits(7.5) && !fits(7)) {
        totalTop = qMax(totalTop, s(34));
        totalRoom = qMax(0, w - s(42) - s(4));
        // Steps down by 0.5 points from 8 until the text fits; at 6 points the loop stops whether
        // or not it fits, and elidedText cuts the rest. Below the minimize button the room grows
        // to 224 pixels at width 270.
        for (double size = 8; !fits(size) && size > 6;)
            size -= 0.5;
    }
    p.setFont(totals);
    const QFontMetrics totalMetrics(totals, this);
    p.drawText(QRect(s(42), totalTop, totalRoom, totalMetrics.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               totalMetrics.elidedText(fTotalText, Qt::ElideRight, totalRoom));
    p.setPen(window);
    p.setBrush(Qt::NoBrush);
    // The outline is inset by one pixel so the right and bottom edges lie inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

TMenuAnchor TJvFormDesktopAlert::HamburgerAnchor() const
{
    // Without an alert, the menu opens as for a bottom-right window.
    return HamburgerMenuAnchor(fAlert ? fAlert->Location()->Position() : dapBottomRight, fHamburgerRect);
}

void TJvFormDesktopAlert::OnHamburgerClick()
{
    PopupMenuAt(fPopupMenu, this, HamburgerAnchor());
}

void TJvFormDesktopAlert::acCloseExecute()
{
    TQuestionData none;
    QPointer<TJvFormDesktopAlert> self(this);
    // The confirmation goes through the questions list with type 1000. The answer ends the program
    // only for that type, only when confirmed, and only while the window still exists.
    fProjects->Questions()->Add(QStringLiteral("Close Zentavo?"), QString(), none, 1000,
                                [self](QObject*, TQuestionData&, int DataType, bool Confirmed) {
                                    if (self && DataType == 1000 && Confirmed && self->OnTerminate)
                                        self->OnTerminate(self.data());
                                },
                                10);
}

void TJvFormDesktopAlert::ButtonClick(TJvDesktopAlertButton* Sender)
{
    // The admin button always forwards. Minimize acts only when the alert's options made the
    // window closeable.
    if (Sender == tbProperties)
    {
        if (OnProperties)
            OnProperties(this);
    }
    else if (Sender == tbMinimize && Closeable)
    {
        // Closing only hides: the program keeps running in the notification area.
        if (fAlert)
            fAlert->Close(true);
        else
            CloseWindow();
    }
}

void TJvFormDesktopAlert::DoButtonClick(TJvDesktopAlertButton* Sender)
{
    // While the item's own handler runs, the handler's end interval is set to zero, so an end
    // animation started from inside the click sees no delay; the saved value is restored
    // afterwards.
    TJvCustomDesktopAlertStyleHandler* handler = fAlert ? fAlert->StyleHandler() : nullptr;
    const int saved = handler ? handler->EndInterval() : 0;
    if (handler)
        handler->SetEndInterval(0);
    QPointer<TJvFormDesktopAlert> self(this);
    if (Sender && Sender->InternalClick)
        Sender->InternalClick(Sender);
    // The item's handler may delete the window; then nothing more may touch it.
    if (!self)
        return;
    if (handler)
        handler->SetEndInterval(saved);
    // After a click the window starts to hide, unless the cursor is still over it.
    if (!MouseUnderWindow() && handler)
        handler->DoEndAnimation();
}

void TJvFormDesktopAlert::ShowWindowNoActivate()
{
    // A window that is already visible is neither shown nor raised again.
    if (isVisible())
        return;
    show();
    raise();
}

void TJvFormDesktopAlert::ShowNoActivate()
{
    // The show handling.
    fShowHandled = true;
    if (OnShowing)
        OnShowing(this);
    ShowWindowNoActivate();
    if (OnShow)
        OnShow(this);
    // OnShowing runs before the window appears and OnShow after. Any running animation is aborted
    // before the start animation begins, so the two never overlap.
    StopAnimation();
    tbDropDown->hide();
    QuickHelpIntro()->Execute(QStringLiteral("Popup"), 1000);
    if (fAlert && fAlert->StyleHandler())
        fAlert->StyleHandler()->DoStartAnimation();
    // Polling starts only once the window is shown; it drives the hide-on-leave logic in
    // MouseTimerTick.
    MouseTimer.start();
    if (OnShown)
        OnShown(this);
}

void TJvFormDesktopAlert::StopAnimation()
{
    if (fAlert && fAlert->StyleHandler())
        fAlert->StyleHandler()->AbortAnimation();
}

void TJvFormDesktopAlert::CloseWindow()
{
    // Polling and any manual drag end before the window hides, so no tick or move acts on a hidden
    // window.
    MouseTimer.stop();
    fManualDrag = false;
    // Typing is ended so the native window refuses focus again before it hides.
    if (fTyping)
        EndTyping();
    // OnClose runs while the window is still visible; the alert hooks WindowClosed here.
    if (OnClose)
        OnClose(this);
    hide();
}

void TJvFormDesktopAlert::closeEvent(QCloseEvent* Event)
{
    // The program's own close (quitting closes every window) goes through.
    if (!Event->spontaneous())
    {
        CloseWindow();
        Event->accept();
        return;
    }
    // Alt+F4 or the window manager's close: ask before ending the program.
    Event->ignore();
    acCloseExecute();
}

QRect TJvFormDesktopAlert::BoundsRect() const
{
    // pos() and size() give the outer position and the client size, which is the same rectangle
    // SetBoundsRect passes to setGeometry.
    return QRect(pos(), size());
}

bool TJvFormDesktopAlert::PositionKnown() const
{
    return !CompositorPlacesWindows();
}

void TJvFormDesktopAlert::SetBoundsRect(const QRect& Bounds)
{
    // The target origin is recorded before setGeometry so that moveEvent recognises the resulting
    // move as programmatic.
    fProgrammaticPos = Bounds.topLeft();
    setGeometry(Bounds);
}

void TJvFormDesktopAlert::SetNewOrigin(int Left, int Top)
{
    // The window does not move while the cursor is over it, so a row the user is about to click
    // does not slide away.
    if ((x() == Left && y() == Top) || MouseInControl)
        return;
    // A programmatic move is never reported as the user's.
    fProgrammaticPos = QPoint(Left, Top);
    move(Left, Top);
}

void TJvFormDesktopAlert::KeepRightEdge(int Width)
{
    // Keeps the right edge where it is when the width changes. With left 100, width 270 and a new
    // width 300, the new left is 70 and the right edge stays at 370.
    const QRect old = BoundsRect();
    if (old.width() == Width)
        return;
    const QRect bounds(old.left() + old.width() - Width, old.top(), Width, old.height());
    SetBoundsRect(bounds);
    // A window the user placed stays where it is when its width changes.
    if (fAlert && fAlert->Location()->Position() == dapCustom && PositionKnown() && Showing())
    {
        fAlert->Location()->SetLeft(bounds.left());
        fAlert->Location()->SetTop(bounds.top());
    }
}

void TJvFormDesktopAlert::moveEvent(QMoveEvent* Event)
{
    QWidget::moveEvent(Event);
    // Moves this code made itself, which SetBoundsRect and SetNewOrigin record, are neither stored
    // nor reported as the user's.
    if (Event->pos() == fProgrammaticPos)
        return;
    // Where the user put a custom-placed window is its place from now on; otherwise the next
    // refresh would put it back where it was shown.
    if (isVisible() && fAlert && fAlert->Location()->Position() == dapCustom && PositionKnown())
    {
        fAlert->Location()->SetLeft(Event->pos().x());
        fAlert->Location()->SetTop(Event->pos().y());
        // Each user move restarts the 600 ms timer, so the on-screen check runs only after the
        // drag has paused.
        DropTimer.start();
    }
    if (isVisible() && OnUserMove)
        OnUserMove(this);
}

void TJvFormDesktopAlert::KeepDroppedOnScreen()
{
    // Only a visible, custom-placed window whose position is really known is pulled back onto the
    // screens.
    if (!isVisible() || !fAlert || fAlert->Location()->Position() != dapCustom || !PositionKnown())
        return;
    // Still being dragged by hand.
    if (fManualDrag)
    {
        DropTimer.start();
        return;
    }
    const QRect bounds = BoundsRect();
    // FitToDesktop moves the rectangle so that it lies on the given screens; only a changed origin
    // is applied and stored in Location.
    const QPoint place = FitToDesktop(bounds, DesktopScreens()).topLeft();
    if (place == bounds.topLeft())
        return;
    SetBoundsRect(QRect(place, bounds.size()));
    fAlert->Location()->SetLeft(place.x());
    fAlert->Location()->SetTop(place.y());
}

bool TJvFormDesktopAlert::MouseUnderWindow() const
{
    // For a top-level window geometry() is in screen coordinates, so it compares directly with the
    // global cursor position.
    return isVisible() && geometry().contains(QCursor::pos());
}

void TJvFormDesktopAlert::SetAlphaBlend(int Alpha)
{
    // Maps 0..255 to opacity 0.0..1.0, for example 128 to about 0.50; out-of-range values are
    // clamped first.
    setWindowOpacity(qBound(0, Alpha, 255) / 255.0);
}

void TJvFormDesktopAlert::SetGrowRegion(const QRect& Region)
{
    // The full window rectangle removes the mask. An empty region becomes a single pixel, so the
    // window stays almost hidden rather than being given an empty mask.
    if (Region == rect())
        clearMask();
    else
        setMask(QRegion(Region.isEmpty() ? QRect(0, 0, 1, 1) : Region));
}

void TJvFormDesktopAlert::MouseTimerTick()
{
    // The poll keeps MouseInControl in step with the cursor even when no enter or leave event
    // arrives, and it calls the same enter and leave handling.
    const bool inside = MouseUnderWindow();
    if (inside && !MouseInControl)
        MouseEntered();
    else if (!inside && MouseInControl)
        MouseLeft();
    MouseInControl = inside;
    TJvCustomDesktopAlertStyleHandler* handler = fAlert ? fAlert->StyleHandler() : nullptr;
    // Starts hiding only when the cursor is outside, no animation timer runs, a display duration
    // is set and the window is showing. The root's view sets the duration to 0, so its window
    // never hides this way.
    if (!inside && handler && !handler->Active() && handler->DisplayDuration() != 0 && Showing())
        handler->DoEndAnimation();
}

void TJvFormDesktopAlert::MouseEntered()
{
    MouseInControl = true;
    // Hovering aborts any animation and keeps the window fully shown while the cursor stays on it.
    StopAnimation();
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TJvFormDesktopAlert::MouseLeft()
{
    // A leave reported while the cursor is still within the window's geometry is ignored, and
    // MouseInControl stays true.
    if (MouseUnderWindow())
        return;
    if (OnMouseLeave)
        OnMouseLeave(this);
    TJvCustomDesktopAlertStyleHandler* handler = fAlert ? fAlert->StyleHandler() : nullptr;
    if (handler && !handler->Active() && handler->DisplayDuration() != 0)
        handler->DoEndAnimation();
    // Cleared last, so a leave that aborts early leaves the state as "inside".
    MouseInControl = false;
}

void TJvFormDesktopAlert::enterEvent(QEnterEvent* Event)
{
    QWidget::enterEvent(Event);
    // The check stops the poll and the enter event from both running MouseEntered for one entry.
    if (!MouseInControl)
        MouseEntered();
}

void TJvFormDesktopAlert::leaveEvent(QEvent* Event)
{
    QWidget::leaveEvent(Event);
    if (MouseInControl)
        MouseLeft();
}

bool TJvFormDesktopAlert::MovesWindowAt(const QPoint& Point) const
{
    if (!rect().contains(Point))
        return false;
    // The top three pixel rows (y 0 to 2) drag the window whenever moving is allowed at all.
    if (Point.y() <= 2 && Moveable)
        return true;
    // A control under the point takes the press; only a free spot of the window drags it.
    return MoveAnywhere && !childAt(Point);
}

void TJvFormDesktopAlert::mousePressEvent(QMouseEvent* Event)
{
    const QPoint pt = Event->position().toPoint();
    // A right press on the icon area opens the menu at the press point instead of dragging.
    if (Event->button() == Qt::RightButton && QRect(0, 0, s(37), s(48)).contains(pt))
    {
        PopupMenuAt(fPopupMenu, this, {pt, false, false});
        return;
    }
    // A press a control let through (it reaches here in the window's coordinates) never drags:
    // a window manager's move would swallow the release the control acts on.
    if (Event->button() != Qt::LeftButton || !MovesWindowAt(pt))
        return QWidget::mousePressEvent(Event);
    Event->accept();
    // Dragging stops any animation so the window is at full size and opacity while it moves.
    StopAnimation();
    QWindow* handle = windowHandle();
    // startSystemMove hands the drag to the window manager. When it returns false, the window
    // follows the cursor in mouseMoveEvent instead.
    fSystemMove = handle && handle->startSystemMove();
    if (!fSystemMove)
    {
        // No window manager takes the move: move by hand.
        fManualDrag = true;
        // The offset keeps the grab point under the cursor. With a press at (500, 300) and the
        // window at (450, 280) the offset is (50, 20), and a later cursor at (600, 320) moves the
        // window to (550, 300).
        fDragOffset = Event->globalPosition().toPoint() - pos();
    }
}

void TJvFormDesktopAlert::mouseMoveEvent(QMouseEvent* Event)
{
    if (fManualDrag && (Event->buttons() & Qt::LeftButton))
    {
        move(Event->globalPosition().toPoint() - fDragOffset);
        return;
    }
    // Outside a manual drag, the cursor shape shows whether a press at that point would drag the
    // window.
    setCursor(MovesWindowAt(Event->position().toPoint()) ? Qt::SizeAllCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(Event);
}

void TJvFormDesktopAlert::mouseReleaseEvent(QMouseEvent* Event)
{
    // Ending the manual drag lets a pending KeepDroppedOnScreen stop waiting and fit the window.
    fManualDrag = false;
    QWidget::mouseReleaseEvent(Event);
}

bool TJvFormDesktopAlert::event(QEvent* Event)
{
    // An activation the window did not ask for (the platform activates what it shows) goes back
    // to the window that had it.
    if (Event->type() == QEvent::WindowActivate && !fAllowFocus && !fTyping && fPreviousActive &&
        fPreviousActive != this)
    {
        QPointer<QWidget> previous = fPreviousActive;
        // The reactivation is deferred to the next event loop pass, so it runs after the current
        // activation has finished. The guarded pointer skips it if that window was destroyed
        // meanwhile.
        QTimer::singleShot(0, previous, [previous] {
            if (previous)
                previous->activateWindow();
        });
    }
    return QWidget::event(Event);
}

bool TJvFormDesktopAlert::eventFilter(QObject* Watched, QEvent* Event)
{
    // The hamburger takes its press, so the release that opens the menu comes back to it.
    if (Watched == Test && (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick))
    {
        // Presses and double clicks on the catcher are swallowed so they neither reach the window
        // nor start a drag.
        Event->accept();
        return true;
    }
    if (Watched == Test && Event->type() == QEvent::MouseButtonRelease)
    {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        // The menu opens only for a left release inside the catcher; any other release is
        // swallowed too.
        if (mouse->button() == Qt::LeftButton && Test->rect().contains(mouse->position().toPoint()))
            OnHamburgerClick();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---- the component -----------------------------------------------------------------------------

TJvDesktopAlert::TJvDesktopAlert() : fButtons(std::make_unique<TJvDesktopAlertButtons>())
{
    fForm = new TJvFormDesktopAlert(this);
    // The window is handed to the base alert before the style is set, because the style handler is
    // created for the window that exists then.
    SetWindow(fForm);
    // The animation object works on the window once it exists.
    SetAlertStyle(asFade);
    SetOptions(AllDesktopAlertOptions);
    // Closing the window by any path reaches the alert's WindowClosed.
    fForm->OnClose = [this](void*) { WindowClosed(); };
}

TJvDesktopAlert::~TJvDesktopAlert()
{
    // The extra buttons are held through QPointer; one already destroyed yields null, and deleting
    // null does nothing.
    for (const auto& b : fToolButtons)
        delete b.data();
    // The base alert's window-dependent teardown runs while the window still exists; only then is
    // the window deleted.
    DetachWindow();
    delete fForm;
    fForm = nullptr;
}

QString TJvDesktopAlert::HeaderText() const
{
    // Both texts read from the hidden labels and are empty once the window has been released.
    return fForm ? fForm->lblHeader->text() : QString();
}

QString TJvDesktopAlert::MessageText() const
{
    return fForm ? fForm->lblText->text() : QString();
}

TDesktopAlertEnvironment TJvDesktopAlert::Environment() const
{
    TDesktopAlertEnvironment env;
    env.WorkArea = DesktopWorkArea();
    env.Screens = DesktopScreens();
    if (MainFormBounds)
        env.MainForm = MainFormBounds();
    QWidget* active = QApplication::activeWindow();
    // The alert's own window is never counted as the active form. Placement can use the main form
    // and the active form; the owner form stays empty.
    if (active && active != fForm)
        env.ActiveForm = active->frameGeometry();
    return env;
}

void TJvDesktopAlert::LayOutWindow()
{
    if (Projects())
        Projects()->ReAlign();
}

void TJvDesktopAlert::ApplyToWindow()
{
    if (!fForm)
        return;
    fForm->Moveable = Options().Contains(daoCanMove);
    fForm->MoveAnywhere = Options().Contains(daoCanMoveAnywhere);
    fForm->WindowColorFrom = Colors()->WindowFrom();
    fForm->WindowColorTo = Colors()->WindowTo();
    fForm->CaptionColorFrom = Colors()->CaptionFrom();
    fForm->CaptionColorTo = Colors()->CaptionTo();
    fForm->FrameColor = Colors()->Frame();
}

void TJvDesktopAlert::ReleaseWindowLater()
{
    if (!fForm)
        return;
    TJvFormDesktopAlert* form = fForm;
    // The close hook is removed and both window pointers are cleared first, so nothing reaches the
    // window through the alert while both wait to be deleted.
    form->OnClose = nullptr;
    fForm = nullptr;
    SetWindow(nullptr);
    // The window goes once the event that closed it has been handled; the alert goes with it.
    form->deleteLater();
    // The alert deletes itself through a queued call with the window as context, that is, after
    // the current event has been handled.
    QMetaObject::invokeMethod(form, [this] { delete this; }, Qt::QueuedConnection);
}

bool TJvDesktopAlert::Execute()
{
    // After the window has been released (AutoFree), Execute does nothing and returns false.
    if (!fForm)
        return false;
    // The base Execute places the window first; the steps below then wire events and show it.
    TJvCustomDesktopAlert::Execute();

    // 2. The window's events reach the alert's.
    fForm->OnShowing = [this](void*) {
        if (OnShowing)
            OnShowing(this);
    };
    fForm->OnShow = [this](void*) {
        if (OnShow)
            OnShow(this);
    };
    fForm->OnShown = [this](void*) {
        if (OnShown)
            OnShown(this);
    };
    fForm->OnMouseEnter = [this](void*) {
        if (OnMouseEnter)
            OnMouseEnter(this);
    };
    fForm->OnMouseLeave = [this](void*) {
        if (OnMouseLeave)
            OnMouseLeave(this);
    };
    fForm->OnClose = [this](void*) { WindowClosed(); };
    // Moves are not reported through the alert; a handler set earlier on the window is cleared on
    // each Execute.
    fForm->OnUserMove = nullptr;

    // 3.
    fForm->Moveable = Options().Contains(daoCanMove);
    fForm->MoveAnywhere = Options().Contains(daoCanMoveAnywhere);
    fForm->Closeable = Options().Contains(daoCanClose);
    fForm->ClickableMessage = Options().Contains(daoCanClick);

    // 4. The optional button row.
    for (const auto& b : fToolButtons)
        delete b.data();
    // The button row is rebuilt from fButtons on every Execute, so items added since the last call
    // appear and removed ones vanish.
    fToolButtons.clear();
    for (int i = 0; i < fButtons->Count(); ++i)
    {
        TJvDesktopAlertButtonItem* item = fButtons->Items(i);
        auto* button = new TJvDesktopAlertButton(fForm);
        // Buttons are 21 x 21 in one row 23 pixels above the bottom, 22 pixels apart from x = 2;
        // the third button (i = 2) sits at x = 46.
        button->setGeometry(2 + 22 * i, fForm->height() - 23, 21, 21);
        button->SetToolType(abtImage);
        button->SetImages(fImages);
        button->SetImageIndex(item->ImageIndex);
        button->Tag = item->Tag;
        // The item's handler is copied now, so changing the item later does not affect a button
        // already shown.
        const TJvNotifyEvent click = item->OnClick;
        button->InternalClick = [click](TJvDesktopAlertButton* b) {
            if (click)
                click(b);
        };
        // A click goes through DoButtonClick, which runs the item's handler with a zero end
        // interval and then starts hiding unless the cursor is over the window.
        button->OnClick = [this](TJvDesktopAlertButton* b) {
            if (fForm)
                fForm->DoButtonClick(b);
        };
        button->show();
        fToolButtons.emplace_back(button);
    }

    // 5.
    Location()->SetPosition(StackInUse()->Position());

    // 6. Showing never takes the focus from another window.
    QPointer<QWidget> focused = QApplication::focusWidget();
    QPointer<QWidget> active = QApplication::activeWindow();
    if (!AutoFocus())
    {
        fForm->SetAllowFocus(AutoFocus());
        // The window that had focus is remembered so event() can give activation back to it if the
        // platform activates the alert anyway.
        fForm->SetPreviousActive(focused ? focused->window() : active.data());
        fForm->ShowNoActivate();
        // If showing still moved focus, it is put back on the widget that had it, or else on the
        // previously active window.
        if (QApplication::focusWidget() != focused)
        {
            if (focused)
                focused->setFocus();
            else if (active)
                active->activateWindow();
        }
    }
    else
    {
        fForm->SetAllowFocus(true);
        fForm->ShowNoActivate();
    }

    // 7.
    StackInUse()->Add(fForm);
    return true;
}

// ---- the root's view ---------------------------------------------------------------------------

TDesktopAlertFloatingWindow::TDesktopAlertFloatingWindow(TZentavo* Root)
    : fRoot(Root), fAlert(std::make_unique<TJvDesktopAlert>()), fProjectPopup(std::make_unique<QMenu>())
{
    fAlert->SetImages(GetIconListLibrary()->SmallImageList());
    // Clicking the message is off for this window; it can be moved and closed.
    fAlert->SetOptions(AllDesktopAlertOptions - TJvDesktopAlertOptions{daoCanClick});
    // A display duration of 0 keeps the window from hiding when the cursor leaves; MouseTimerTick
    // and MouseLeft both skip the end animation for 0.
    fAlert->StyleHandler()->SetDisplayDuration(0);
    // Not reset on each show, so a place the user chose survives hiding and showing.
    fAlert->Location()->SetAlwaysResetPosition(false);
    fAlert->Projects()->Totals = Root;
    // The subscription is stored so the destructor can end it.
    fSubscription = ModelNotifier().Subscribe([this](const TZentavoModelChange& Change) { ModelChange(Change); });
}

TDesktopAlertFloatingWindow::~TDesktopAlertFloatingWindow()
{
    // Ends the subscription before the members go, so no model change reaches a view being
    // destroyed.
    fSubscription.Reset();
}

void TDesktopAlertFloatingWindow::ModelChange(const TZentavoModelChange& Change)
{
    TProjectButtons* buttons = fAlert->Projects();
    // Changes that affect only layout are ignored here.
    if (!buttons || Change.LayoutOnly())
        return;
    // Freed data is dropped at once, not at the later rebuild, so no paint in between can reach a
    // freed project.
    if (Change.Frees())
    {
        // The whole model, or one project, goes: no row may draw or start it any more.
        if (Change.Subject == csRoot || (Change.Action == caReplacing && !Change.Project))
            buttons->DropAllData();
        else if (Change.Subject == csProject && Change.Action == caRemoving)
            buttons->DropData(static_cast<const TProjectData*>(static_cast<const TZentavoProject*>(Change.Object)));
    }
    // Activities change the times shown; anything else may add, remove, archive or reorder rows.
    if (Change.Subject != csActivity)
        fRowsStale = true;
    // The totals line is computed again at the next paint, from the model as it is then.
    fAlert->Form()->RefreshHeader();
    // Many changes in a row post the rebuild each time; the row work itself waits for
    // RebuildFromModel.
    fRebuild.Post();
}

void TDesktopAlertFloatingWindow::RebuildFromModel()
{
    const bool rows = fRowsStale;
    // The flag is cleared at the start, so changes that arrive during the rebuild set it again for
    // the next one.
    fRowsStale = false;
    TProjectButtons* buttons = fAlert->Projects();
    if (!buttons)
        return;
    if (rows && fRoot)
    {
        // The root's projects in its sort order; rows are made anew only when that order
        // differs from the rows', else they are laid out again (archived rows leave, the running
        // row grows).
        TZentavoProjectBaseList projects;
        for (TZentavoProject* p : *fRoot->Projects())
            projects.Add(p);
        projects.SortBy(fRoot->SortMode());
        // The rows match only when counts are equal and each row holds the project at the same
        // index. Any other case rebuilds all rows through SetProjects.
        bool same = projects.Count() == buttons->Count();
        for (int i = 0; same && i < projects.Count(); ++i)
            same = buttons->GetButton(i)->Data() == projects[i];
        if (same)
            buttons->ReAlign();
        else
            SetProjects(projects);
    }
    else if (rows)
        buttons->ReAlign();
    else
        buttons->RefreshButtons();
    fAlert->Form()->RefreshHeader();
}

void TDesktopAlertFloatingWindow::Execute()
{
    fAlert->Execute();
}

bool TDesktopAlertFloatingWindow::Showing() const
{
    return fAlert->Showing();
}

void TDesktopAlertFloatingWindow::ClearPopupMenu()
{
    fProjectPopup->clear();
}

void TDesktopAlertFloatingWindow::SetProjects(const TZentavoProjectBaseList& Projects)
{
    TProjectButtons* buttons = fAlert->Projects();
    // Rows are always made anew in the list's order, and one layout pass follows the last Add.
    buttons->Clear();
    for (TZentavoProject* p : Projects)
        buttons->Add(p);
    buttons->ReAlign();
}

void TDesktopAlertFloatingWindow::RemoveProject(TZentavoProject* Project)
{
    fAlert->Projects()->RemoveProject(Project);
}

void TDesktopAlertFloatingWindow::Realign()
{
    fAlert->Projects()->ReAlign();
}

void TDesktopAlertFloatingWindow::RepaintButtons()
{
    fAlert->Projects()->RefreshButtons();
}

void TDesktopAlertFloatingWindow::RefreshHeader()
{
    fAlert->Form()->RefreshHeader();
}

void TDesktopAlertFloatingWindow::AddQuestion(const QString& Header, const QString& Text, int QuestionType,
                                              TQuestionAnswerEvent OnAnswer)
{
    TQuestionData none;
    auto answer = [OnAnswer](QObject*, TQuestionData&, int DataType, bool Confirmed) {
        if (OnAnswer)
            OnAnswer(Confirmed, DataType);
    };
    // A question the list does not accept never makes the window show itself.
    if (!fAlert->Projects()->Questions()->Add(Header, Text, none, QuestionType, answer, 0))
        return;
    // A question nobody sees waits forever: the window shows itself.
    if (!Showing() && OnShowRequest)
        OnShowRequest();
}

void TDesktopAlertFloatingWindow::SetPosition(TJvDesktopAlertPosition Position, int Left, int Top, bool CanMove)
{
    TJvDesktopAlertLocation* location = fAlert->Location();
    if (Position == dapCustom)
    {
        location->SetLeft(Left);
        location->SetTop(Top);
    }
    // Location reports a change even for an unchanged position, so it is set only when the
    // position differs.
    if (Position != location->Position())
        location->SetPosition(Position);
    // Only a window the user places moves: a corner placement is never dragged. A program
    // started with a custom placement is also dragged by any free spot of its body; choosing
    // it later gives the top rows only.
    TJvDesktopAlertOptions options = fAlert->Options();
    if (CanMove)
    {
        options.Include(daoCanMove);
        // Move-anywhere is granted only until the first show. Once granted it stays, because this
        // code never removes it.
        if (!fAlert->Form()->ShowHandled())
            options.Include(daoCanMoveAnywhere);
    }
    else
        options.Exclude(daoCanMove);
    fAlert->SetOptions(options);
    // The form's move flags are set directly, so they apply at once and not only at the next
    // Execute.
    fAlert->Form()->Moveable = fAlert->Options().Contains(daoCanMove);
    fAlert->Form()->MoveAnywhere = fAlert->Options().Contains(daoCanMoveAnywhere);
    // A hidden window is placed when it is next executed; only a visible one moves now.
    if (Showing())
        fAlert->UpdatePosition();
}

void TDesktopAlertFloatingWindow::SetImages24(TImageList* Images)
{
    fAlert->Form()->SetIconImageList(Images);
}

void TDesktopAlertFloatingWindow::Close(bool Immediate)
{
    fAlert->Close(Immediate);
}

int TDesktopAlertFloatingWindow::Layout() const
{
    return int(fAlert->Projects()->Layout());
}

void TDesktopAlertFloatingWindow::SetLayout(int Layout)
{
    // Any value other than compact or none becomes the default layout; for example 7 maps to
    // ptlDefault.
    fAlert->Projects()->SetLayout(Layout == ptlCompact ? ptlCompact : (Layout == ptlNone ? ptlNone : ptlDefault));
    // The header's total depends on the layout (no amount in the compact one).
    if (TJvFormDesktopAlert* form = Form())
        form->RefreshHeader();
}

void TDesktopAlertFloatingWindow::UpdatePosition()
{
    fAlert->UpdatePosition();
}

bool TDesktopAlertFloatingWindow::CurrentPosition(int& Left, int& Top) const
{
    // Where the compositor places windows there is no known position, so nothing is reported.
    if (TJvFormDesktopAlert::CompositorPlacesWindows())
        return false;
    // A visible window reports where it is now; a hidden one reports the place stored in its
    // Location.
    if (Showing())
    {
        Left = fAlert->Form()->x();
        Top = fAlert->Form()->y();
    }
    else
    {
        Left = fAlert->Location()->Left();
        Top = fAlert->Location()->Top();
    }
    return true;
}

bool TDesktopAlertFloatingWindow::TimeWindowPosition(int& Left, int& Top) const
{
    const QPoint p = fAlert->Projects()->TimeWindowPosition;
    // (-1, -1) means no position has been stored, and false is returned with the outputs
    // untouched.
    if (p == QPoint(-1, -1))
        return false;
    Left = p.x();
    Top = p.y();
    return true;
}

void TDesktopAlertFloatingWindow::SetTimeWindowPosition(int Left, int Top)
{
    fAlert->Projects()->TimeWindowPosition = QPoint(Left, Top);
}

void TDesktopAlertFloatingWindow::ShowIconFrame(int Frame)
{
    // Each frame goes through SetIconImageIndex, which also refreshes the header and the active
    // rows at most every 15 seconds.
    fAlert->Form()->SetIconImageIndex(Frame);
}
