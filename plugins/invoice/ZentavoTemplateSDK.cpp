/*
 * Turns the host's single drawing callback into typed drawing calls for one page. Begin stores the
 * callback, print rectangle and scale. Each drawing method packs its arguments into the callback's
 * four integers and one text. Call returns whatever the host writes into the result slot. After
 * End clears the callback, every call returns its default result and nothing is drawn.
 */
#include "plugins/invoice/ZentavoTemplateSDK.h"

#include "platform/core/MathUtil.h"
#include "platform/core/NumberText.h"

void TZentavoTemplateSDK::Begin(TTemplateCallback Callback, const TTemplateRect& PrintRect, double Scale)
{
    fCallback = Callback;
    fPrintRect = PrintRect;
    fScale = Scale;
}

// Res is the default result: the host may overwrite it through the pointer, and with no callback
// it comes back unchanged. For example, DrawImage then answers its Align. The text pointer comes
// from Text, which lives until the callback returns.
int TZentavoTemplateSDK::Call(TTemplateOp Op, int A, int B, int C, int D, const QString& Text, int Res)
{
    if (!fCallback)
        return Res;
    int32_t res = Res;
    fCallback(Op, A, B, C, D, reinterpret_cast<const char16_t*>(Text.utf16()), &res);
    return res;
}

int TZentavoTemplateSDK::SetFont(const QString& Name, int Size, int Style, TTemplateColor Color)
{
    // A is unused; the colour travels as C, the style as D and the font name as the text.
    return Call(opFont, 0, Size, int(Color), Style, Name);
}

void TZentavoTemplateSDK::SetPen(TTemplateColor Color, double Width)
{
    // The width is scaled by the page scale and rounded, so a width of 0.5 at scale 4 reaches the
    // host as 2.
    Call(opPen, 0, 0, int(Color), Round(Width * fScale), QString());
}

void TZentavoTemplateSDK::SetBrush(TTemplateColor Color, bool Clear)
{
    // D is 1 for a solid brush and 0 for a clear one.
    Call(opBrush, 0, 0, int(Color), Clear ? 0 : 1, QString());
}

void TZentavoTemplateSDK::DrawText(int X, int Y, const QString& Text, int Align, int BoxWidth)
{
    Call(opText, X, Y, Align, BoxWidth, Text);
}

int TZentavoTemplateSDK::TextWidth(const QString& Text)
{
    return Call(opTextWidth, 0, 0, 0, 0, Text);
}

void TZentavoTemplateSDK::DrawLine(int X1, int Y1, int X2, int Y2)
{
    Call(opLine, X1, Y1, X2, Y2, QString());
}

void TZentavoTemplateSDK::FillBox(int Left, int Top, int Right, int Bottom, TTemplateColor Color)
{
    SetBrush(Color, false);
    Call(opFillRect, Left, Top, Right, Bottom, QString());
    // The reset to a clear brush keeps later shapes from being filled with Color.
    SetBrush(0x00FFFFFF, true);
}

int TZentavoTemplateSDK::DrawImage(int X, int Y, int Width, int MaxHeight, int Align, const QString& FileName)
{
    return Call(opImage, X, Y, Width, MaxHeight, FileName, Align);
}

int TZentavoTemplateSDK::XAt(double Fraction) const
{
    // With Left 100, Right 1100 and Fraction 0.25 this gives 100 + Round(1000 x 0.25) = 350.
    return fPrintRect.Left + Round(double(fPrintRect.Right - fPrintRect.Left) * Fraction);
}

void TZentavoTemplateSDK::DrawAmount(int XLeft, int XRight, int Y, const QString& LeftText, const QString& RightText)
{
    DrawText(XLeft, Y, LeftText);
    // RightText is right-aligned by subtracting its measured width; without a callback TextWidth
    // answers 0, so the text would start at XRight.
    DrawText(XRight - TextWidth(RightText), Y, RightText);
}

void TZentavoTemplateSDK::DrawAmountValue(int XLeft, int XRight, int Y, double Value, const QString& Currency)
{
    DrawAmount(XLeft, XRight, Y, Currency, AmountToStr(Value));
}

void TZentavoTemplateSDK::SplitText(const QString& Text, const QString& Delimiter, QStringList& List)
{
    // QString::split keeps empty parts: "a;;b" gives three parts, and an empty Text gives one
    // empty string.
    List = Text.split(Delimiter);
}
