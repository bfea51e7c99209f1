#pragma once

#include "controls/paint/VistaProBarPaint.h"

#include <QWidget>

class QTimer;

// Progress bar with a glossy body, an optional position text and a marquee mode for work of
// unknown length.
class TVistaProBar : public QWidget
{
    Q_OBJECT

public:
    explicit TVistaProBar(QWidget* Parent = nullptr);

    int Min() const { return fLook.Min; }
    void SetMin(int Value);
    int Max() const { return fLook.Max; }
    void SetMax(int Value);
    int Position() const { return fLook.Position; }
    // Kept within Min..Max.
    void SetPosition(int Value);
    void AddPosition(int APos) { SetPosition(fLook.Position + APos); }
    TColor Color() const { return fLook.Color; }
    void SetColor(TColor Value);
    TColor BackColor() const { return fLook.BackColor; }
    void SetBackColor(TColor Value);
    TColor BorderColor() const { return fLook.BorderColor; }
    void SetBorderColor(TColor Value);
    TColor CornerColor() const { return fLook.CornerColor; }
    void SetCornerColor(TColor Value);
    bool AltMode() const { return fLook.AltMode; }
    void SetAltMode(bool Value);
    TVPBOrientation Orientation() const { return fLook.Orientation; }
    void SetOrientation(TVPBOrientation Value);
    bool Marquee() const { return fLook.Marquee; }
    // Starts or stops the marquee timer; a stopped band stays where it was.
    void SetMarquee(bool Value);
    int MarqueeSize() const { return fLook.MarqueeSize; }
    void SetMarqueeSize(int Value);
    int MarqueeFade() const { return fLook.MarqueeFade; }
    void SetMarqueeFade(int Value);
    int MarqueeSpeed() const { return fMarqueeSpeed; }
    void SetMarqueeSpeed(int Value);
    int MarqueeStep() const { return fLook.MarqueeStep; }
    bool Percentage() const { return fPercentage; }
    void SetPercentage(bool Value);
    bool ShowPosText() const { return fShowPosText; }
    void SetShowPosText(bool Value);
    QString PosTextPrefix() const { return fPosTextPrefix; }
    void SetPosTextPrefix(const QString& Value);
    QString PosTextSuffix() const { return fPosTextSuffix; }
    void SetPosTextSuffix(const QString& Value);

    // The text drawn with ShowPosText, prefix and suffix included.
    QString PosText() const;
    // Paints the whole bar with its top-left corner at At.
    void Draw(QPainter& Canvas, QPoint At) const;
    QTimer* MarqueeTimer() const { return fTimer; }
    // One marquee timer tick.
    void MarqueeTick();

    QSize sizeHint() const override { return QSize(150, 17); }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    TVistaProBarLook fLook;
    int fMarqueeSpeed = 25;
    bool fPercentage = false;
    bool fShowPosText = false;
    QString fPosTextPrefix;
    QString fPosTextSuffix;
    QTimer* fTimer;
};
