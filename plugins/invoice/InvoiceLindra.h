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

private:
    enum TTable : int { tbActivity, tbSummary, tbItem };

    void PreparePage(const TTemplateRect& PrintRect, double Scale, TTemplateCallback Callback);
    QString Text(const QString& Key) const;
    double Number(const QString& Key) const;

    // FootHeight: the room the page's foot takes, which the memo leaves free.
    void DrawPageHeader(const QString& Title, int FootHeight);
    void DrawTableHeader(TTable Table);
    void DrawActivityRow(const TTreeFilerNode* Row, bool Summary);
    void DrawItemRow(const TTreeFilerNode* Row);
    void DrawTotals();
    void DrawHourTotals();
    void DrawPaymentBlock();
    int TotalsHeight() const;
    int HourTotalsHeight() const;
    int PaymentBlockHeight() const;
    int PaymentLineCount() const;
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
    void DrawCell(const TColumn& C, int Y, const QString& Text, int Align = 0) { DrawCell(LeftX(C), RightX(C), Y, Text, Align); }
    // A number right-aligned in its column, with the currency at the column's left when
    // Currency is set. A number is never cut: one too wide for its column is set in a smaller
    // size of Font until it fits (cut only below the smallest size).
    void DrawNumber(const TColumn& C, int Y, const QString& Number, const TFont& Font, const QString& Currency = QString());
    void DrawMoney(const TColumn& C, int Y, double Value, const TFont& Font);

    // The rows of one table, indexed once when the data arrives.
    std::vector<const TTreeFilerNode*>& Rows(TTable Table);

    std::unique_ptr<TTreeFilerNode> fData;
    std::vector<const TTreeFilerNode*> fActivities;
    std::vector<const TTreeFilerNode*> fSummaries;
    std::vector<const TTreeFilerNode*> fItems;
    QStringList fPaymentLines;
    QStringList fMemoLines;

    // Page state.
    int fPart = 0;
    int fSection = 0;
    int fRow = 0;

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
