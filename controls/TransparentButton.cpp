/*
 * Implements a flat button widget that repaints itself from plain state flags. Each setter stores
 * a value and queues a repaint, and paintEvent runs PaintFrame and then PaintContent, which calls
 * PaintImage and PaintText, so a subclass can replace any step. Mouse events drive two passing
 * flags, MouseOver and Pressed. Down is a sticky state that Click toggles for buttons sharing a
 * non-zero GroupIndex under the same parent. A click fires only when a left press is released
 * inside the button, and it runs the OnClick callback before the clicked signal.
 */
#include "controls/TransparentButton.h"

#include "controls/paint/EdgePaint.h"
#include "platform/ImageList.h"

#include <QMouseEvent>
#include <QPainter>

// fHotTrackFont starts as a copy of the widget font as it is at construction; a later setFont does
// not change the stored copy.
TTransparentButton::TTransparentButton(QWidget* parent) : QWidget(parent), fHotTrackFont(font())
{
    setAttribute(Qt::WA_Hover);
    // With mouse tracking off, mouseMoveEvent arrives only while a mouse button is held, which is
    // the only case it handles.
    setMouseTracking(false);
    setCursor(Qt::ArrowCursor);
}

TTransparentButton::~TTransparentButton() = default;

void TTransparentButton::SetCaption(const QString& value)
{
    // Unchanged text returns early, so no layout query or repaint is queued.
    if (fCaption == value)
        return;
    fCaption = value;
    // The caption also serves as the accessible name.
    setAccessibleName(value);
    // updateGeometry lets layouts ask sizeHint again, and sizeHint depends on the caption width.
    updateGeometry();
    update();
}

void TTransparentButton::SetFontColor(TColor value)
{
    fFontColor = value;
    update();
}

void TTransparentButton::SetColor(TColor value)
{
    fColor = value;
    update();
}

void TTransparentButton::SetTransparent(bool value)
{
    fTransparent = value;
    update();
}

void TTransparentButton::SetFrameStyle(TJvFrameStyle value)
{
    fFrameStyle = value;
    update();
}

void TTransparentButton::SetBorderWidth(int value)
{
    fBorderWidth = value;
    update();
}

void TTransparentButton::SetHotTrack(bool value)
{
    fHotTrack = value;
    update();
}

void TTransparentButton::SetHotTrackFont(const QFont& value)
{
    fHotTrackFont = value;
    update();
}

void TTransparentButton::SetHotTrackFontColor(TColor value)
{
    fHotTrackFontColor = value;
    update();
}

void TTransparentButton::SetHotTrackFontOptions(TJvTrackFontOptions value)
{
    fHotTrackFontOptions = value;
    update();
}

void TTransparentButton::SetShowPressed(bool value)
{
    fShowPressed = value;
    update();
}

void TTransparentButton::SetPressOffset(int value)
{
    fPressOffset = value;
    update();
}

void TTransparentButton::SetSpacing(int value)
{
    fSpacing = value;
    update();
}

void TTransparentButton::SetTextAlign(TJvTextAlign value)
{
    fTextAlign = value;
    update();
}

void TTransparentButton::SetWordWrap(bool value)
{
    fWordWrap = value;
    update();
}

void TTransparentButton::SetDown(bool value)
{
    // Returning on an unchanged value also ends the group recursion below: lifting a button that
    // is already up does nothing and emits no toggled.
    if (fDown == value)
        return;
    fDown = value;
    // Only lowering a grouped button lifts its siblings. Each direct child of the same parent with
    // the same GroupIndex is set up, and each one that actually changes emits its own
    // toggled(false). Recursing with false never re-enters this loop.
    if (value && fGroupIndex != 0 && parentWidget())
    {
        for (auto* other : parentWidget()->findChildren<TTransparentButton*>(Qt::FindDirectChildrenOnly))
            if (other != this && other->fGroupIndex == fGroupIndex)
                other->SetDown(false);
    }
    update();
    // toggled is emitted after the siblings have been lifted and the repaint queued.
    emit toggled(value);
}

void TTransparentButton::SetImages(TImageList* value)
{
    fImages = value;
    update();
}

void TTransparentButton::SetImageIndex(int value)
{
    fImageIndex = value;
    update();
}

void TTransparentButton::SetMouseOver(bool value)
{
    // Enter, leave and move events call this repeatedly; the equality check keeps repeated calls
    // from queuing repaints.
    if (fMouseOver == value)
        return;
    fMouseOver = value;
    update();
}

void TTransparentButton::SetPressed(bool value)
{
    if (fPressed == value)
        return;
    fPressed = value;
    update();
}

QFont TTransparentButton::EffectiveHotTrackFont() const
{
    using namespace TransparentButton;
    // Without hoFollowFont the stored hot-track font is used as is and the other options are
    // ignored.
    if (!fHotTrackFontOptions.Contains(hoFollowFont))
        return fHotTrackFont;
    // With the default options (FollowFont, CharSet, Height, Name, Pitch, Style) every attribute
    // copied below comes from the widget font; hoPreserveCharSet is not read here.
    QFont f = fHotTrackFont;
    const QFont& base = font();
    // families() can be empty for a font set only by family, and the single family() is used then.
    if (fHotTrackFontOptions.Contains(hoPreserveName))
        f.setFamilies(base.families().isEmpty() ? QStringList{base.family()} : base.families());
    if (fHotTrackFontOptions.Contains(hoPreserveHeight))
    {
        // A font sized in pixels reports a pixelSize above zero; otherwise its point size is
        // copied, so the hot font keeps the base font's unit.
        if (base.pixelSize() > 0)
            f.setPixelSize(base.pixelSize());
        else
            f.setPointSizeF(base.pointSizeF());
    }
    if (fHotTrackFontOptions.Contains(hoPreservePitch))
        f.setFixedPitch(base.fixedPitch());
    if (fHotTrackFontOptions.Contains(hoPreserveStyle))
    {
        f.setBold(base.bold());
        f.setWeight(base.weight());
        f.setItalic(base.italic());
        f.setUnderline(base.underline());
        f.setStrikeOut(base.strikeOut());
    }
    return f;
}

TColor TTransparentButton::EffectiveHotTrackFontColor() const
{
    using namespace TransparentButton;
    // The colour follows FontColor only when both hoFollowFont and hoPreserveColor are set; the
    // default options lack hoPreserveColor, so HotTrackFontColor is returned.
    if (fHotTrackFontOptions.Contains(hoFollowFont) && fHotTrackFontOptions.Contains(hoPreserveColor))
        return fFontColor;
    return fHotTrackFontColor;
}

QSize TTransparentButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // Caption width plus Spacing on each side plus 8, and line height plus Spacing on each side
    // plus 4: a 40-pixel caption with Spacing 2 gives a width of 52.
    return QSize(fm.horizontalAdvance(fCaption) + 2 * fSpacing + 8, fm.height() + 2 * fSpacing + 4);
}

void TTransparentButton::PaintFrame(QPainter& canvas)
{
    // A transparent button skips the background fill and shows whatever lies beneath it.
    if (!fTransparent)
        canvas.fillRect(rect(), ColorToQColor(ColorToRGB(fColor)));
    // The bevel appears only while the button is hovered or Down, and never when it is disabled.
    if ((fMouseOver || fDown) && isEnabled())
    {
        QRect r(0, 0, width(), height());
        // Down always looks sunken. A held press looks sunken only with ShowPressed; otherwise the
        // hover bevel stays raised.
        const bool in = fDown || (fPressed && fShowPressed);
        Frame3D(canvas, r, in ? clBtnShadow : clBtnHighlight, in ? clBtnHighlight : clBtnShadow, 1);
    }
}

void TTransparentButton::PaintContent(QPainter& canvas)
{
    QRect r(0, 0, width(), height());
    // The image is centred in the widget and drawn only for an index inside the list; the caption
    // uses the full rectangle, so text and image overlap.
    if (fImages && fImageIndex >= 0 && fImageIndex < fImages->Count())
        PaintImage(canvas, QRect((width() - fImages->Width()) / 2, (height() - fImages->Height()) / 2,
                                 fImages->Width(), fImages->Height()));
    if (!fCaption.isEmpty())
        PaintText(canvas, r);
}

void TTransparentButton::PaintImage(QPainter& canvas, const QRect& rect)
{
    if (!fImages || fImageIndex < 0 || fImageIndex >= fImages->Count())
        return;
    // The image shifts only when ShowPressed is on, even for Down; PressOffset 1 moves it one
    // pixel right and one down.
    const bool in = (fPressed || fDown) && fShowPressed;
    fImages->Draw(canvas, rect.left() + (in ? fPressOffset : 0), rect.top() + (in ? fPressOffset : 0), fImageIndex,
                  isEnabled());
}

void TTransparentButton::PaintText(QPainter& canvas, const QRect& rect)
{
    // The hot font and colour are used only when HotTrack is on and the pointer is over the
    // button.
    const bool hot = fMouseOver && fHotTrack;
    canvas.setFont(hot ? EffectiveHotTrackFont() : font());
    const int flags = Qt::AlignCenter | (fWordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    // Disabled text ignores FontColor and goes through DrawDisabledText.
    if (!isEnabled())
        DrawDisabledText(canvas, rect, flags, fCaption);
    else
    {
        canvas.setPen(ColorToQColor(ColorToRGB(hot ? EffectiveHotTrackFontColor() : fFontColor)));
        canvas.drawText(rect, flags, fCaption);
    }
}

void TTransparentButton::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    // The widget font is set first, so the steps start from it.
    canvas.setFont(font());
    PaintFrame(canvas);
    PaintContent(canvas);
}

void TTransparentButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    SetMouseOver(true);
}

void TTransparentButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    SetMouseOver(false);
}

void TTransparentButton::mousePressEvent(QMouseEvent* event)
{
    // Only a left press on an enabled button sets Pressed; every press still reaches QWidget's
    // handler.
    if (event->button() == Qt::LeftButton && isEnabled())
        SetPressed(true);
    QWidget::mousePressEvent(event);
}

void TTransparentButton::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging out of the button shows it released; back in, pressed again.
    if (event->buttons() & Qt::LeftButton)
        SetMouseOver(rect().contains(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void TTransparentButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Pressed is read before it is cleared, because the click test needs to know that the press
    // started on this button.
    const bool wasPressed = fPressed;
    SetPressed(false);
    QWidget::mouseReleaseEvent(event);
    // A press released outside the button is cancelled.
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Click();
}

void TTransparentButton::Click()
{
    if (!isEnabled())
        return;
    // For a grouped button, an up button goes down, and a down button goes up only with
    // AllowAllUp; otherwise it stays down and the click still fires. An ungrouped button never
    // changes Down here.
    if (fGroupIndex != 0)
    {
        if (!fDown)
            SetDown(true);
        else if (fAllowAllUp)
            SetDown(false);
    }
    // The handler may delete the button (a page switch); nothing runs after it.
    QPointer<TTransparentButton> self(this);
    if (OnClick)
        OnClick(this);
    if (self)
        emit clicked();
}

void TTransparentButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Disabling clears both mouse flags directly, so a button enabled again while the pointer is
    // elsewhere does not come back hot or pressed.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
    {
        fPressed = false;
        fMouseOver = false;
    }
    // A change of enabled state also repaints, because painting reads isEnabled.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
}
