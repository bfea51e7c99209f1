#pragma once

#include "template-sdk/ZentavoTemplate.h"

#include <QString>
#include <QStringList>

// Typed calls over the host's drawing callback for one RenderPage call. Positions and sizes are
// device units unless said otherwise; font sizes and pen widths are design units (the host
// scales font sizes, SetPen scales widths).
class TZentavoTemplateSDK
{
public:
    // Takes the callback, the print rectangle and the scale of the page being drawn.
    void Begin(TTemplateCallback Callback, const TTemplateRect& PrintRect, double Scale);
    // Forgets the callback: nothing is drawn after the page.
    void End() { fCallback = nullptr; }

    const TTemplateRect& PrintRect() const { return fPrintRect; }
    double Scale() const { return fScale; }

    // opFont; the line height the host reports for the new font.
    int SetFont(const QString& Name, int Size, int Style, TTemplateColor Color);
    // opPen with the width in design units, scaled and rounded.
    void SetPen(TTemplateColor Color, double Width);
    void SetBrush(TTemplateColor Color, bool Clear);
    void DrawText(int X, int Y, const QString& Text, int Align = 0, int BoxWidth = 0);
    int TextWidth(const QString& Text);
    void DrawLine(int X1, int Y1, int X2, int Y2);
    // A solid box of Color; the brush is white and clear afterwards.
    void FillBox(int Left, int Top, int Right, int Bottom, TTemplateColor Color);
    // The drawn height, or Align when nothing was drawn.
    int DrawImage(int X, int Y, int Width, int MaxHeight, int Align, const QString& FileName);
    // Print left + print width x Fraction, rounded.
    int XAt(double Fraction) const;
    // LeftText at XLeft and RightText ending at XRight.
    void DrawAmount(int XLeft, int XRight, int Y, const QString& LeftText, const QString& RightText);
    // Currency at XLeft and Value as "0.00" ending at XRight.
    void DrawAmountValue(int XLeft, int XRight, int Y, double Value, const QString& Currency);
    // The parts of Text between Delimiter, the last one included.
    static void SplitText(const QString& Text, const QString& Delimiter, QStringList& List);

private:
    int Call(TTemplateOp Op, int A, int B, int C, int D, const QString& Text, int Res = 0);

    TTemplateCallback fCallback = nullptr;
    TTemplateRect fPrintRect{0, 0, 0, 0};
    double fScale = 1;
};
