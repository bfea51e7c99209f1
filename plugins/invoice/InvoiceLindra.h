#pragma once

#include "plugins/invoice/ZentavoTemplateSDK.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TTreeFilerNode;

// The invoice template Lindra: the data tree of one rendering, the page state and the layout.
// One RenderPage call draws one page: the header, as many table rows as fit above the foot,
// then the totals (invoice pages) or hour totals (details pages) and the payment block.
class TInvoiceLindra
{
public:
    TInvoiceLindra();
    ~TInvoiceLindra();

    // The default accent colour (light blue) and the data text size read at most.
    static constexpr TTemplateColor DefaultAccent = 15780518;
    static constexpr qsizetype MaxDataLength = 64 * 1024 * 1024;
    // Memo and payment lines drawn at most.
    static constexpr int MaxTextLines = 1000;
    // The gap between two table columns, as a fraction of the print width.
    static constexpr double ColumnGapFraction = 0.02;

    // Reads the data text (XML, one character per byte of its UTF-8 form) and starts again at
    // the first page. Length is the number of units, or -1 for a zero-terminated text.
    void Initialize(const char16_t* Data, qsizetype Length = -1);
    // Draws the next page; True when another page follows.
    bool RenderPage(const TTemplateRect& PrintRect, double Scale, TTemplateCallback Callback);
    void Finalize();
    // Writes the answer of an information kind into Buffer (at most Size units with the zero).
    static void GetInfo(int Kind, char16_t* Buffer, int Size);

    // The x positions of one table's seven columns.
    struct TColumn
    {
        int Left = 0;
        int Right = 0;
    };
    // Fills both tables for the print rectangle and VAT option (column 5 only with option 1).
    static void ComputeColumns(int L, int W, int VATOption, TColumn (&Activity)[7], TColumn (&Item)[7]);
    // Widens every column narrower than its Need (a full width; 0: no need) to the left; the
    // columns left of it move along and the text column Text gives the room, down to MinText.
    static void WidenColumns(TColumn (&Columns)[7], const int (&Need)[7], int Text, int MinText);

private:
    enum TTable : int { tbActivity, tbSummary, tbItem };

    void PreparePage(const TTemplateRect& PrintRect, double Scale, TTemplateCallback Callback);
    QString Text(const QString& Key) const;
    double Number(const QString& Key) const;

    // The texts of a row wrapped within their columns, and its number of text lines.
    struct TRowText
    {
        QStringList Date, Description, Task, Unit;
        int Lines = 1;
        int LineHeight = 0;
    };
    // One payment line laid out: its parts, each wrapped within its room, and its text lines.
    struct TPaymentLine
    {
        QStringList Parts[3];
        int Left[3] = {0, 0, 0};
        int Right[3] = {0, 0, 0};
        int Align[3] = {0, 0, 0};
        int Count = 0;
        int Lines = 1;
    };

    // FootHeight: the room the page's foot takes, which the memo leaves free.
    void DrawPageHeader(const QString& Title, int FootHeight);
    void DrawTableHeader(TTable Table);
    TRowText LayoutRow(TTable Table, const TTreeFilerNode* Row);
    // Count text lines of the row from First (a row split over pages); its figures go with the
    // first line.
    void DrawActivityRow(const TTreeFilerNode* Row, bool Summary, const TRowText& Text, int First, int Count);
    void DrawItemRow(const TTreeFilerNode* Row, const TRowText& Text, int First, int Count);
    void DrawTotals();
    void DrawHourTotals();
    void LayoutPayment();
    void DrawPaymentBlock();
    // The widths the figure columns need for the widest figure of each table and its totals, and
    // the task and unit columns for their longest word.
    void MeasureFigures(int (&Activity)[7], int (&Item)[7]);
    int TotalsHeight() const;
    int HourTotalsHeight() const;
    int PaymentBlockHeight() const;
    // The height of a row of one text line (the room the memo leaves for the first row).
    int RowHeight(TTable Table) const;
    int TableHeaderHeight() const;
    int LeftX(const TColumn& C) const { return C.Left + fHalfSpace; }
    int RightX(const TColumn& C) const { return C.Right - fHalfSpace; }

    // The font a cell is drawn in, so that a number can be set smaller and the font restored.
    struct TFont
    {
        QString Name;
        int Size;
        int Style;
    };
    // Text between Left and Right (Align 0 left, 1 right); the host cuts a wider text at the
    // edge with an ellipsis.
    void DrawCell(int Left, int Right, int Y, const QString& Text, int Align = 0);
    // The lines of Text (its own line breaks kept) broken between words so that each fits Width
    // in the current font; a word wider than Width is broken between its characters. An empty
    // text is one empty line.
    QStringList Wrap(const QString& Text, int Width);
    // The length of the longest start of Word, in whole characters, that fits Width in the
    // current font; one character at least.
    qsizetype FittingPrefix(const QString& Word, int Width);
    // Lines one under the other from Y, LineHeight apart; the y below the last.
    int DrawLines(int Left, int Right, int Y, const QStringList& Lines, int LineHeight, int Align = 0);
    // The same, stopping where a further line would end below End; the last line drawn then ends
    // in an ellipsis. A block of the page header gives way so that a row and the foot fit.
    int DrawLinesUpTo(int Left, int Right, int Y, const QStringList& Lines, int LineHeight, int End);
    void DrawCell(const TColumn& C, int Y, const QString& Text, int Align = 0) { DrawCell(LeftX(C), RightX(C), Y, Text, Align); }
    // A number right-aligned in its column, with the currency at the column's left when
    // Currency is set. The columns are widened for their widest figure; only a figure wider than
    // the page allows is set in a smaller size of Font until it fits (cut below the smallest).
    void DrawNumber(const TColumn& C, int Y, const QString& Number, const TFont& Font, const QString& Currency = QString());
    void DrawMoney(const TColumn& C, int Y, double Value, const TFont& Font);
    // A currency sign and the space that keeps it off its figure, in the current font.
    int CurrencyWidth(const QString& Currency);
    // A row's silver line above it and its font; the line height.
    int BeginRow(const TFont& Font);
    // A row's quantity in its column, then its price, VAT (with the VAT column) and total, at y.
    void DrawFigures(const TColumn* C, int QuantityColumn, const QString& Quantity, const TTreeFilerNode* Row, const TFont& Font);

    // The rows of one table, indexed once when the data arrives.
    std::vector<const TTreeFilerNode*>& Rows(TTable Table);

    std::unique_ptr<TTreeFilerNode> fData;
    std::vector<const TTreeFilerNode*> fActivities;
    std::vector<const TTreeFilerNode*> fSummaries;
    std::vector<const TTreeFilerNode*> fItems;
    QStringList fPaymentLines;
    QStringList fMemoLines;
    std::vector<TPaymentLine> fPayment;  // the payment lines that fit at the foot, laid out
    int fPaymentTextLines = 0;

    // Page state.
    int fPart = 0;
    int fSection = 0;
    int fRow = 0;
    int fRowLine = 0;  // the first text line of the current row still to draw

    // Page constants.
    TZentavoTemplateSDK fSDK;
    TTemplateColor fAccent = DefaultAccent;
    int fVATOption = 0;
    int fLayout = 0;
    QString fCurrency;
    int fPad = 0;
    int fHalfSpace = 0;
    int fArial10 = 0;      // line heights of the fonts rows and the foot use
    int fCalibri10 = 0;
    int fCalibri10Bold = 0;
    TColumn fActivityCols[7];
    TColumn fItemCols[7];
    int fL = 0, fT = 0, fR = 0, fB = 0, fW = 0;
    int fY = 0;
};
