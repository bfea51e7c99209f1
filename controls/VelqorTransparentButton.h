#pragma once

#include "controls/TransparentButton.h"

#include <QObject>
#include <QPointer>

class QTimer;
class TVqTransparentButton;

// Pulses a button's glyph between ToColor (its glyph colour) and FromColor (white), one step
// every 20 ms, 250 steps a cycle. It only computes colours; it runs on the main thread's event
// loop, so it can never touch a destroyed button. Frees itself when terminated.
class TVqTransparentButtonColorAniThread : public QObject
{
    Q_OBJECT
public:
    TVqTransparentButtonColorAniThread(TVqTransparentButton* aButton, TColor aFromColor, TColor aToColor);
    ~TVqTransparentButtonColorAniThread() override;

    // The colour of step E (0..249) between From and To.
    static TColor StepColor(TColor fromColor, TColor toColor, int e);

    // One step: the button's animation colour for the current E, then E advances.
    void Step();
    // Ends the animation; the object is deleted from the event loop.
    void Terminate();
    bool Terminated() const { return fTerminated; }
    int E() const { return fE; }

    QPointer<TVqTransparentButton> Button;
    TColor FromColor;
    TColor ToColor;

private:
    QTimer* fTimer;
    int fE = 0;
    bool fTerminated = false;
};

// The program's flat button: a caption plus one glyph of an icon font, coloured by the hot,
// pressed and Down states; the glyph can pulse to white and back (Animate).
class TVqTransparentButton : public TTransparentButton
{
    Q_OBJECT
public:
    explicit TVqTransparentButton(QWidget* parent = nullptr);
    ~TVqTransparentButton() override;

    QFont GlyphFont() const { return fGlyphFont; }
    void SetGlyphFont(const QFont& value);
    TColor GlyphFontColor() const { return fGlyphFontColor; }
    void SetGlyphFontColor(TColor value);
    QString GlyphFontChar() const { return fGlyphFontChar; }
    void SetGlyphFontChar(const QString& value);
    TColor GlyphDownColor() const { return fGlyphDownColor; }
    void SetGlyphDownColor(TColor value);
    int GlyphTopOffset() const { return fGlyphTopOffset; }
    void SetGlyphTopOffset(int value);

    bool Animating() const { return fAniThread != nullptr; }
    void Animate();
    void StopAnimate();
    TVqTransparentButtonColorAniThread* AniThread() const { return fAniThread; }
    // clNone while not animating.
    TColor AniColor() const { return fAniColor; }
    void SetAniColor(TColor value);

    // The glyph's colour in the current state (clNone for the disabled look).
    TColor CurrentGlyphColor() const;
    // The glyph's rectangle before any press offset, and the caption's rectangle as drawn.
    QRect GlyphRect() const;
    QRect CaptionRect() const;

protected:
    void PaintFrame(QPainter& canvas) override;
    void PaintContent(QPainter& canvas) override;
    void PaintImage(QPainter& canvas, const QRect& rect) override;
    void PaintText(QPainter& canvas, const QRect& rect) override;

private:
    QSize GlyphSize() const;
    QRect TextRect(const QRect& glyphRect) const;
    bool ShowsIn() const;

    QFont fGlyphFont;
    TColor fGlyphFontColor = clWindowText;
    QString fGlyphFontChar = QStringLiteral("A");
    TColor fGlyphDownColor = clNone;
    int fGlyphTopOffset = 0;
    TColor fAniColor = clNone;
    QPointer<TVqTransparentButtonColorAniThread> fAniThread;
};
