/*
 * Implements the program's flat button on top of TTransparentButton. It replaces the four painting
 * steps to draw a styled frame, one glyph from an icon font placed by TextAlign, and a caption
 * positioned relative to that glyph. The glyph colour comes from CurrentGlyphColor, which gives
 * the animation colour priority over the hot, Down and normal colours. Animate creates a timer
 * object, parented to the button, that writes a new colour through SetAniColor on every tick.
 * StopAnimate detaches and terminates that object and resets the colour to clNone, which returns
 * the glyph to its state colours.
 */
#include "controls/VelqorTransparentButton.h"

#include "controls/paint/EdgePaint.h"
#include "platform/ImageList.h"
#include "platform/core/MathUtil.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {

// One cycle has 250 steps of 20 ms each, so a full pulse takes 5 seconds.
constexpr int kAniSteps = 250;
constexpr int kAniIntervalMs = 20;

} // namespace

// ---- animation ---------------------------------------------------------------------------------

TVqTransparentButtonColorAniThread::TVqTransparentButtonColorAniThread(TVqTransparentButton* aButton,
                                                                       TColor aFromColor, TColor aToColor)
    : QObject(aButton), Button(aButton), FromColor(ColorToRGB(aFromColor)), ToColor(ColorToRGB(aToColor)),
      fTimer(new QTimer(this))
{
    // The timer is a child of this object and is deleted with it; ticking starts at once, and the
    // first tick applies step 0.
    fTimer->setInterval(kAniIntervalMs);
    connect(fTimer, &QTimer::timeout, this, &TVqTransparentButtonColorAniThread::Step);
    fTimer->start();
}

TVqTransparentButtonColorAniThread::~TVqTransparentButtonColorAniThread() = default;

TColor TVqTransparentButtonColorAniThread::StepColor(TColor fromColor, TColor toColor, int e)
{
    constexpr double pi = 3.14159265358979323846;
    // k follows a raised cosine over the cycle: 0 at e=0, 250 at e=125, and falling back toward 0
    // near e=249.
    const int k = Round((0.5 - 0.5 * std::cos(2 * pi * e / kAniSteps)) * kAniSteps);
    // mix weights the to channel by 250-k and the from channel by k, so e=0 gives toColor and
    // e=125 gives fromColor. With Animate's arguments, the glyph starts in its own colour, turns
    // white halfway through and returns.
    auto mix = [k](int to, int from) { return MulDiv(to, kAniSteps - k, kAniSteps) + MulDiv(from, k, kAniSteps); };
    return RGB(mix(GetRValue(toColor), GetRValue(fromColor)), mix(GetGValue(toColor), GetGValue(fromColor)),
               mix(GetBValue(toColor), GetBValue(fromColor)));
}

void TVqTransparentButtonColorAniThread::Step()
{
    // A tick queued before Terminate can still arrive, and this flag turns it into a no-op.
    if (fTerminated)
        return;
    // Button is a QPointer, so it reads null once the button is destroyed or StopAnimate clears
    // it.
    if (!Button)
    {
        Terminate();
        return;
    }
    Button->SetAniColor(StepColor(FromColor, ToColor, fE));
    // E wraps at 250, so the pulse repeats until it is terminated.
    fE = (fE + 1) % kAniSteps;
}

void TVqTransparentButtonColorAniThread::Terminate()
{
    // A second call does nothing, so deleteLater is queued only once.
    if (fTerminated)
        return;
    fTerminated = true;
    fTimer->stop();
    deleteLater();
}

// ---- button ------------------------------------------------------------------------------------

TVqTransparentButton::TVqTransparentButton(QWidget* parent)
    : TTransparentButton(parent), fGlyphFont(QStringLiteral("Wingdings"))
{
    // The widget does not claim to paint every pixel, so the parent shows through the transparent
    // frame styles.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

TVqTransparentButton::~TVqTransparentButton()
{
    StopAnimate();
}

void TVqTransparentButton::SetGlyphFont(const QFont& value)
{
    fGlyphFont = value;
    update();
}

void TVqTransparentButton::SetGlyphFontColor(TColor value)
{
    fGlyphFontColor = value;
    update();
}

void TVqTransparentButton::SetGlyphFontChar(const QString& value)
{
    if (fGlyphFontChar == value)
        return;
    fGlyphFontChar = value;
    update();
}

void TVqTransparentButton::SetGlyphDownColor(TColor value)
{
    fGlyphDownColor = value;
    update();
}

void TVqTransparentButton::SetGlyphTopOffset(int value)
{
    if (fGlyphTopOffset == value)
        return;
    fGlyphTopOffset = value;
    update();
}

void TVqTransparentButton::SetAniColor(TColor value)
{
    fAniColor = value;
    update();
}

void TVqTransparentButton::Animate()
{
    if (fAniThread)
        return;
    // Only one animation runs at a time. The pulse uses the glyph colour as it is now, and a later
    // SetGlyphFontColor does not retarget it.
    fAniThread = new TVqTransparentButtonColorAniThread(this, clWhite, fGlyphFontColor);
}

void TVqTransparentButton::StopAnimate()
{
    if (!fAniThread)
        return;
    // Button is cleared before Terminate, so the object no longer refers to this button.
    fAniThread->Button = nullptr;
    fAniThread->Terminate();
    fAniThread = nullptr;
    // clNone hands the glyph back to the state colours in CurrentGlyphColor.
    fAniColor = clNone;
    update();
}

bool TVqTransparentButton::ShowsIn() const
{
    // A press counts only while the pointer is still over the button, so dragging out shows the
    // button released; Down always shows it pressed.
    return (Pressed() && MouseOver()) || Down();
}

TColor TVqTransparentButton::CurrentGlyphColor() const
{
    // clNone here stands for the disabled look, which PaintImage draws with DrawDisabledText.
    if (!isEnabled())
        return clNone;
    // The animation colour takes priority over every state colour, including hot and Down.
    if (fAniColor != clNone)
        return fAniColor;
    if (MouseOver() && HotTrack())
        return EffectiveHotTrackFontColor();
    // When GlyphDownColor is clNone, a Down glyph takes the hot-track colour.
    if (Down())
        return fGlyphDownColor == clNone ? EffectiveHotTrackFontColor() : fGlyphDownColor;
    return fGlyphFontColor;
}

// ---- frame -------------------------------------------------------------------------------------

void TVqTransparentButton::PaintFrame(QPainter& canvas)
{
    using namespace TransparentButton;
    const int w = width(), h = height();
    const bool hot = MouseOver() && HotTrack();
    const bool pressed = Pressed() && MouseOver();
    const bool transparent = Transparent();
    const int bw = BorderWidth();

    // A hovered button gets Color with luminance -8. A pressed button, or a Down button with
    // HotTrack on, gets Color with -15, taken from Color rather than the hovered value, so the two
    // shifts do not add.
    TColor brush = Color();
    if (hot)
        brush = ChangeLuminance(brush, -8);
    if (pressed || (Down() && HotTrack()))
        brush = ChangeLuminance(Color(), -15);
    const QColor brushColor = ColorToQColor(ColorToRGB(brush));

    // The painter is saved and restored around the whole frame, so the antialiasing change does
    // not reach the content steps.
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    QRect r;
    // Fills with the shaded brush, then outlines in one colour at least 1 pixel wide, even when
    // BorderWidth is 0.
    auto fillWithPen = [&](const QRect& rect, TColor pen) {
        canvas.fillRect(rect, brushColor);
        QRect outline = rect;
        Frame3D(canvas, outline, pen, pen, std::max(1, bw));
    };
    // The base frame.
    switch (FrameStyle())
    {
    // fsRegular and fsIndent draw a base outline from (1,1) or (0,0), and the state frame is drawn
    // afterwards on top.
    case fsRegular:
        if (transparent)
        {
            r = QRect(1, 1, w - 1, h - 1);
            Frame3D(canvas, r, clBlack, clBlack, bw);
        }
        else
            fillWithPen(QRect(1, 1, w - 1, h - 1), clBlack);
        break;
    case fsIndent:
        if (transparent)
        {
            r = QRect(0, 0, w - 1, h - 1);
            Frame3D(canvas, r, clBtnShadow, clBtnShadow, 1);
        }
        else
            fillWithPen(QRect(0, 0, w - 1, h - 1), clBtnShadow);
        r = QRect(1, 1, w - 1, h - 1);
        Frame3D(canvas, r, clBtnHighlight, clBtnHighlight, 1);
        break;
    // When transparent, fsExplorer draws nothing at rest, only the state frame on hover or press.
    case fsExplorer:
        if (!transparent)
        {
            canvas.fillRect(QRect(0, 0, w, h), brushColor);
            r = QRect(0, 0, w, h);
            Frame3D(canvas, r, clBtnHighlight, clBtnShadow, 1);
        }
        break;
    case fsNone:
    case fsLight:
    case fsDark:
    case fsMono:
        if (!transparent)
            canvas.fillRect(QRect(0, 0, w, h), brushColor);
        break;
    }

    // The state frame.
    const bool in = pressed || Down();
    // This reduces to "opaque, or transparent while hovered"; it decides whether the raised look
    // of fsRegular, fsIndent, fsLight, fsDark and fsMono is drawn.
    const bool drawRest = (MouseOver() && transparent) || !transparent;
    auto frame = [&](TColor tl, TColor br, int width) {
        Frame3D(canvas, r, tl, br, width);
    };
    // r is reset to the full widget, because the first switch left it at the base outline's
    // rectangle.
    r = QRect(0, 0, w, h);
    switch (FrameStyle())
    {
    case fsRegular:
    case fsIndent:
        // Pressed or Down shows a sunken frame only with ShowPressed; without it, these two styles
        // draw nothing in that state.
        if (in)
        {
            if (ShowPressed())
            {
                frame(clBlack, clBtnHighlight, bw);
                frame(clBtnShadow, clBtnFace, bw);
            }
        }
        else if (drawRest)
        {
            if (FrameStyle() == fsRegular)
            {
                frame(clBtnHighlight, clBlack, bw);
                frame(0x00DFDFDF, clBtnShadow, bw);
            }
            else
            {
                frame(clBtnShadow, clBtnHighlight, bw);
                frame(clBtnHighlight, clBtnShadow, bw);
            }
        }
        break;
    // The sunken frame needs ShowPressed; otherwise the raised hover frame is drawn.
    case fsExplorer:
        if (in)
        {
            if (MouseOver() || Down())
            {
                if (ShowPressed())
                    frame(clBtnShadow, clBtnHighlight, bw);
                else
                    frame(clBtnHighlight, clBtnShadow, bw);
            }
        }
        else if (MouseOver())
            frame(clBtnHighlight, clBtnShadow, bw);
        break;
    case fsNone:
        break;
    // fsLight, fsDark and fsMono draw a 1-pixel state frame whatever BorderWidth is.
    case fsLight:
        if (in)
        {
            if (ShowPressed())
                frame(clBtnShadow, clBtnHighlight, 1);
        }
        else if (drawRest)
            frame(clBtnHighlight, clBtnShadow, 1);
        break;
    case fsDark:
        if (in)
        {
            if (ShowPressed())
                frame(cl3DDkShadow, clBtnFace, 1);
        }
        else if (drawRest)
            frame(clBtnFace, cl3DDkShadow, 1);
        break;
    case fsMono:
        if (in)
        {
            if (ShowPressed())
                frame(cl3DDkShadow, clBtnHighlight, 1);
        }
        else if (drawRest)
            frame(clBtnHighlight, cl3DDkShadow, 1);
        break;
    }
    canvas.restore();
}

// ---- content -----------------------------------------------------------------------------------

QSize TVqTransparentButton::GlyphSize() const
{
    const QFontMetrics fm(fGlyphFont);
    // The width is the glyph's advance plus 10 percent, so 20 pixels become 22.
    int gw = MulDiv(fm.horizontalAdvance(fGlyphFontChar), 11, 10);
    int gh = fm.height();
    // An empty glyph string gives zero width; the glyph box then becomes a square of the image
    // list's width, or 0 by 0 without images.
    if (gw <= 0)
    {
        gw = Images() ? Images()->Width() : 0;
        gh = gw;
    }
    return QSize(gw, gh);
}

QRect TVqTransparentButton::GlyphRect() const
{
    using namespace TransparentButton;
    const QSize g = GlyphSize();
    const int w = width(), h = height(), spacing = Spacing();
    int top = 0;
    // The glyph sits opposite the text. Bottom-aligned captions put it at the top, top-aligned
    // ones at the bottom, and the rest centre it: a height of 40 with a glyph height of 16 gives
    // top 12.
    switch (TextAlign())
    {
    case ttaBottomRight:
    case ttaBottom:
    case ttaBottomLeft: top = spacing; break;
    case ttaRight:
    case ttaLeft:
    case ttaCenter: top = (h - g.height()) / 2; break;
    case ttaTopLeft:
    case ttaTop:
    case ttaTopRight: top = h - g.height() - spacing; break;
    }
    // GlyphTopOffset shifts the glyph for every alignment, after the alignment has been applied.
    top += fGlyphTopOffset;
    // Left and Right alignments place the glyph Spacing pixels from the left edge; the rest centre
    // it horizontally.
    const int left = (TextAlign() == ttaLeft || TextAlign() == ttaRight) ? spacing : (w - g.width()) / 2;
    return QRect(left, top, g.width(), g.height());
}

void TVqTransparentButton::PaintContent(QPainter& canvas)
{
    const QRect glyph = GlyphRect();
    const bool hasImages = Images() && Images()->Count() > 0;
    // A glyph is painted when the image list has entries or the glyph string starts with a
    // non-null character.
    if (hasImages || (!fGlyphFontChar.isEmpty() && fGlyphFontChar.at(0) != QChar(0)))
        PaintImage(canvas, glyph);
    if (!Caption().isEmpty())
        PaintText(canvas, glyph.translated(glyph.width() + Spacing(), 0));
}

void TVqTransparentButton::PaintImage(QPainter& canvas, const QRect& rect)
{
    try
    {
        // The base draws the image list entry first, in the same rectangle, so the glyph character
        // lands over it.
        TTransparentButton::PaintImage(canvas, rect);
        if (fGlyphFontChar.isEmpty())
            return;
        // The offset applies while ShowsIn and ShowPressed both hold; PressOffset 1 moves the
        // glyph one pixel right and one down.
        const int offset = ShowsIn() && ShowPressed() ? PressOffset() : 0;
        const QRect r = rect.translated(offset, offset);
        canvas.save();
        canvas.setFont(fGlyphFont);
        // TextDontClip lets a glyph wider than its box still draw in full, and AlignTop keeps the
        // vertical position from GlyphRect.
        const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
        const TColor colour = CurrentGlyphColor();
        if (colour == clNone)
            DrawDisabledText(canvas, r, flags, fGlyphFontChar);
        else
        {
            canvas.setPen(ColorToQColor(ColorToRGB(colour)));
            canvas.drawText(r, flags, fGlyphFontChar);
        }
        canvas.restore();
        canvas.setFont(font());
    }
    catch (...)
    {
        // A failed glyph leaves the rest of the button painted.
    }
}

QRect TVqTransparentButton::TextRect(const QRect& r) const
{
    using namespace TransparentButton;
    const bool hot = MouseOver() && HotTrack();
    // The text is measured in the same font PaintText uses in this state, so the box fits the
    // drawn caption.
    const QFontMetrics fm(hot ? EffectiveHotTrackFont() : font());
    const int w = width(), h = height(), spacing = Spacing();
    const int flags = Qt::AlignLeft | Qt::AlignTop | (WordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine);
    // Measuring within the widget size makes word-wrapped captions wrap at the widget width.
    const QRect measured = fm.boundingRect(QRect(0, 0, w, h), flags, Caption());
    const int tw = measured.width(), th = measured.height();
    int x = 0, y = 0;
    // For ttaCenter, w=100 and tw=40 give x=30. Top alignments place the caption th+Spacing above
    // the glyph's top, and bottom alignments place it Spacing below the glyph's bottom.
    switch (TextAlign())
    {
    case ttaTopLeft: x = spacing; y = r.top() - th - spacing; break;
    case ttaTop: x = w / 2 - tw / 2; y = r.top() - th - spacing; break;
    case ttaTopRight: x = w - tw - spacing; y = r.top() - th - spacing; break;
    case ttaRight: x = w - tw - spacing; y = h / 2 - th / 2; break;
    case ttaBottomRight: x = w - tw - spacing; y = r.top() + r.height() + spacing; break;
    case ttaBottom: x = w / 2 - tw / 2; y = r.top() + r.height() + spacing; break;
    case ttaBottomLeft: x = spacing; y = r.top() + r.height() + spacing; break;
    case ttaLeft: x = r.left(); y = (h - th) / 2 - 1; break;
    case ttaCenter: x = w / 2 - tw / 2; y = h / 2 - th / 2; break;
    }
    // The caption moves by the same press offset as the glyph.
    if (ShowsIn() && ShowPressed())
    {
        x += PressOffset();
        y += PressOffset();
    }
    return QRect(x, y, tw, th);
}

QRect TVqTransparentButton::CaptionRect() const
{
    const QRect glyph = GlyphRect();
    // This uses the same shifted glyph box as PaintContent, so it reports where PaintText draws
    // the caption.
    return TextRect(glyph.translated(glyph.width() + Spacing(), 0));
}

void TVqTransparentButton::PaintText(QPainter& canvas, const QRect& rect)
{
    const bool hot = MouseOver() && HotTrack();
    const QRect r = TextRect(rect);
    canvas.save();
    canvas.setFont(hot ? EffectiveHotTrackFont() : font());
    // The text is centred within a box already sized to it and is not clipped, so rounding in the
    // measurement cannot cut off characters.
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip
        | (WordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine);
    if (!isEnabled())
        DrawDisabledText(canvas, r, flags, Caption());
    else
    {
        canvas.setPen(ColorToQColor(ColorToRGB(hot ? EffectiveHotTrackFontColor() : FontColor())));
        canvas.drawText(r, flags, Caption());
    }
    canvas.restore();
}
