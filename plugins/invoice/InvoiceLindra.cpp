#include "plugins/invoice/InvoiceLindra.h"

#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/MathUtil.h"
#include "platform/core/NumberText.h"
#include "storage/TreeFiler.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstring>

namespace {

constexpr TTemplateColor clWhite = 0x00FFFFFF;
constexpr TTemplateColor clBlack = 0;
constexpr TTemplateColor clSilver = 0x00C0C0C0;

const QString Calibri = QStringLiteral("Calibri");
const QString Arial = QStringLiteral("Arial");

// Lines as a text list reads them: a final line break adds no empty line, an empty text has none.
QStringList TextLines(const QString& Text, int Max)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n && lines.size() < Max; ++i) {
        const QChar c = Text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << Text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < n && Text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n && lines.size() < Max)
        lines << Text.mid(start);
    return lines;
}

// The rows Name[0] .. Name[n-1] among Root's children in one pass; a gap stays null. The count
// is bounded by the number of children, so a stray huge index cannot blow it up.
std::vector<const TTreeFilerNode*> IndexRows(const TTreeFilerNode& Root, const QString& Name)
{
    const int count = std::min(Root.GetNodesMax(Name) + 1, Root.NodeCount());
    std::vector<const TTreeFilerNode*> rows(size_t(std::max(count, 0)), nullptr);
    if (rows.empty())
        return rows;
    for (int i = 0; i < Root.NodeCount(); ++i) {
        const TTreeFilerNode* c = Root.GetNodeByIndex(i);
        const QString& n = c->Name();
        if (n.size() < Name.size() + 3 || !n.startsWith(Name) || n[Name.size()] != QLatin1Char('[')
            || !n.endsWith(QLatin1Char(']')))
            continue;
        const QStringView digits = QStringView(n).mid(Name.size() + 1, n.size() - Name.size() - 2);
        bool ok = false;
        const int index = digits.toInt(&ok);
        if (ok && index >= 0 && index < count && QString::number(index) == digits)
            rows[size_t(index)] = c;  // the last of equal names wins, as a name look-up finds it
    }
    return rows;
}

QString RowText(const TTreeFilerNode* Row, const QString& Key)
{
    return Row ? Row->ReadString(Key, QString()) : QString();
}

double RowNumber(const TTreeFilerNode* Row, const QString& Key)
{
    return Row ? Row->ReadDouble(Key, 0) : 0;
}

QString Percent(double Fraction)
{
    return FormatFloat(QStringLiteral("0.0%"), Fraction * 100);
}

}  // namespace

TInvoiceLindra::TInvoiceLindra() = default;
TInvoiceLindra::~TInvoiceLindra() = default;

// ---- entry points --------------------------------------------------------------------------

void TInvoiceLindra::Initialize(const char16_t* Data, qsizetype Length)
{
    fData = TTreeFilerNode::Create();
    fActivities.clear();
    fSummaries.clear();
    fItems.clear();
    fPart = 0;
    fSection = 0;
    fRow = 0;
    fRowLine = 0;
    if (Data) {
        if (Length < 0) {
            Length = 0;
            while (Length <= MaxDataLength && Data[Length])
                ++Length;
        }
        // Data beyond the bound is refused as a whole: the pages then show empty values.
        if (Length <= MaxDataLength) {
            const QString text = QString::fromUtf16(Data, Length);
            fData->LoadFromXML(text.split(QStringLiteral("\r\n")), false);
        }
    }
    fActivities = IndexRows(*fData, QStringLiteral("Activity"));
    fSummaries = IndexRows(*fData, QStringLiteral("Summary"));
    fItems = IndexRows(*fData, QStringLiteral("Item"));
    fPaymentLines = TextLines(Text(QStringLiteral("PaymentInformation")), MaxTextLines);
    fMemoLines = TextLines(Text(QStringLiteral("Memo")), MaxTextLines);
}

void TInvoiceLindra::Finalize()
{
    fActivities.clear();
    fSummaries.clear();
    fItems.clear();
    fData.reset();
}

void TInvoiceLindra::GetInfo(int Kind, char16_t* Buffer, int Size)
{
    QString answer;
    if (Kind == TEMPLATE_INFO_FIELDS)
        answer = QStringLiteral("Color=") + QString::number(DefaultAccent);
    else if (Kind == TEMPLATE_INFO_FIELD_KINDS)
        answer = QStringLiteral("Color");
    else
        return;
    if (!Buffer || Size <= 0)
        return;
    const qsizetype n = std::min<qsizetype>(answer.size(), Size - 1);
    std::memcpy(Buffer, answer.utf16(), size_t(n) * sizeof(char16_t));
    Buffer[n] = u'\0';
}

// ---- values --------------------------------------------------------------------------------

QString TInvoiceLindra::Text(const QString& Key) const
{
    return fData ? fData->ReadString(Key, QString()) : QString();
}

double TInvoiceLindra::Number(const QString& Key) const
{
    return fData ? fData->ReadDouble(Key, 0) : 0;
}

std::vector<const TTreeFilerNode*>& TInvoiceLindra::Rows(TTable Table)
{
    switch (Table) {
    case tbActivity: return fActivities;
    case tbSummary: return fSummaries;
    case tbItem: break;
    }
    return fItems;
}

// ---- page ----------------------------------------------------------------------------------

void TInvoiceLindra::ComputeColumns(int L, int W, int VATOption, TColumn (&Activity)[7], TColumn (&Item)[7])
{
    const auto x = [&](double f) { return L + Round(double(W) * f); };
    double f = 1.0;
    for (int col = 6; col >= 1; --col) {
        if (col == 5 && VATOption != 1) {
            Activity[5] = Item[5] = TColumn{};
            continue;
        }
        Item[col].Right = x(f);
        if (col >= 2)
            Activity[col].Right = x(f);
        else
            Activity[1].Right = x(f);
        f -= 0.1;
        Item[col].Left = x(f);
        if (col >= 2)
            Activity[col].Left = x(f);
        f -= ColumnGapFraction;
    }
    // The item description runs from L to the task column; the activity date takes 15 % and
    // the description the rest up to the task column.
    Item[0] = TColumn{L, x(f)};
    Activity[1].Left = x(0.15);
    Activity[0] = TColumn{L, x(0.15)};
}

void TInvoiceLindra::WidenColumns(TColumn (&Columns)[7], const int (&Need)[7], int Text, int MinText)
{
    int room = std::max(0, Columns[Text].Right - Columns[Text].Left - MinText);
    int shift = 0;
    for (int col = 6; col > Text; --col) {
        TColumn& c = Columns[col];
        if (c.Left == 0 && c.Right == 0)
            continue;  // not shown
        c.Left -= shift;
        c.Right -= shift;
        const int more = std::min(room, std::max(0, Need[col] - (c.Right - c.Left)));
        c.Left -= more;
        shift += more;
        room -= more;
    }
    Columns[Text].Right -= shift;
}

void TInvoiceLindra::PreparePage(const TTemplateRect& PrintRect, double Scale, TTemplateCallback Callback)
{
    fSDK.Begin(Callback, PrintRect, Scale);
    fL = PrintRect.Left;
    fT = PrintRect.Top;
    fR = PrintRect.Right;
    fB = PrintRect.Bottom;
    fW = fR - fL;

    int accent = 0;
    fAccent = fData && TryStrToInt(Text(QStringLiteral("Field0")), accent) ? TTemplateColor(quint32(accent)) : DefaultAccent;
    fArial10 = fSDK.SetFont(Arial, 10, 0, clBlack);
    fPad = fArial10 / 4;
    fHalfSpace = fSDK.TextWidth(QStringLiteral(" ")) / 2;
    fVATOption = fData ? fData->ReadInteger(QStringLiteral("VATOptions"), 0) : 0;
    fLayout = fData ? fData->ReadInteger(QStringLiteral("InvoiceLayout"), 0) : 0;
    fCurrency = fData ? fData->ReadString(QStringLiteral("Currency"), QStringLiteral("€")) : QStringLiteral("€");
    ComputeColumns(fL, fW, fVATOption, fActivityCols, fItemCols);
    LayoutPayment();
    // The fonts of rows and foot, measured before anything is placed.
    fCalibri10Bold = fSDK.SetFont(Calibri, 10, 1, clBlack);
    fCalibri10 = fSDK.SetFont(Calibri, 10, 0, clBlack);
    // The figure columns get the room their widest figure needs; the descriptions give it.
    int activityNeed[7] = {}, itemNeed[7] = {};
    MeasureFigures(activityNeed, itemNeed);
    WidenColumns(fActivityCols, activityNeed, 1, fW / 8);
    WidenColumns(fItemCols, itemNeed, 0, fW / 8);
}

void TInvoiceLindra::MeasureFigures(int (&Activity)[7], int (&Item)[7])
{
    TZentavoTemplateSDK& s = fSDK;
    const int edges = 2 * fHalfSpace;
    const auto need = [&](int& Width, const QString& Number, bool Currency) {
        const int w = s.TextWidth(Number) + edges + (Currency ? CurrencyWidth(fCurrency) : 0);
        Width = std::max(Width, w);
    };
    // A task or unit keeps its longest word whole when the description can spare the room.
    const auto word = [&](int& Width, const QString& Text) {
        for (const QString& w : Text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            need(Width, w, false);
    };
    const bool vat = fVATOption == 1;
    // Rows in Arial, the item table and the totals in Calibri (the current font).
    s.SetFont(Arial, 10, 0, clBlack);
    // The tables the layout prints: details with layouts 1 and 2, the summary with 0 and 2.
    std::vector<const TTreeFilerNode*> rows;
    if (fLayout != 0)
        rows = fActivities;
    if (fLayout != 1)
        rows.insert(rows.end(), fSummaries.begin(), fSummaries.end());
    for (const TTreeFilerNode* row : rows) {
        word(Activity[2], RowText(row, QStringLiteral("Task")));
        need(Activity[3], AmountToStr(RowNumber(row, QStringLiteral("Hours"))), false);
        need(Activity[4], PriceToStr(RowNumber(row, QStringLiteral("Price"))), true);
        if (vat)
            need(Activity[5], Percent(RowNumber(row, QStringLiteral("VAT"))), false);
        need(Activity[6], AmountToStr(RowNumber(row, QStringLiteral("Total"))), true);
    }
    s.SetFont(Calibri, 10, 0, clBlack);
    need(Activity[3], AmountToStr(Number(QStringLiteral("TotalHours"))), false);
    need(Activity[6], AmountToStr(Number(QStringLiteral("TotalEuroHours"))), true);
    for (const TTreeFilerNode* row : fItems) {
        if (RowText(row, QStringLiteral("Task")).isEmpty())
            continue;
        word(Item[1], RowText(row, QStringLiteral("Task")));
        word(Item[3], RowText(row, QStringLiteral("ItemUnit")));
        need(Item[2], PriceToStr(RowNumber(row, QStringLiteral("Amount"))), false);
        need(Item[4], PriceToStr(RowNumber(row, QStringLiteral("Price"))), true);
        if (vat)
            need(Item[5], Percent(RowNumber(row, QStringLiteral("VAT"))), false);
        need(Item[6], AmountToStr(RowNumber(row, QStringLiteral("Total"))), true);
    }
    for (const char* key : {"TotalExclVAT", "TotalVAT", "TotalIncVAT"})
        need(Item[6], AmountToStr(Number(QString::fromLatin1(key))), true);
}

bool TInvoiceLindra::RenderPage(const TTemplateRect& PrintRect, double Scale, TTemplateCallback Callback)
{
    PreparePage(PrintRect, Scale, Callback);
    fY = fT;
    const int fullAt = fB - Round(20 * Scale);
    bool more = true;
    bool drewRow = false;

    // Draws the next row of Table (or what is left of it) with its table header when it opens
    // the table on this page; False when the page is full. A row must end above the room the
    // foot takes; the first row of a page that is taller than the room left draws the lines that
    // fit and goes on on the next page, so every page moves on and no row runs under the foot.
    bool headerDrawn = false;
    const auto drawRow = [&](TTable table, int footHeight) {
        if (drewRow && fY > fullAt)
            return false;
        const TTreeFilerNode* row = Rows(table)[size_t(fRow)];
        const TRowText text = LayoutRow(table, row);
        const int header = headerDrawn ? 0 : TableHeaderHeight();
        const int left = text.Lines - fRowLine;
        int count = left;
        if (fY + header + 2 * fPad + left * text.LineHeight > fB - footHeight) {
            if (drewRow)
                return false;
            const int room = (fB - footHeight - fY - header - 2 * fPad) / std::max(1, text.LineHeight);
            count = std::clamp(room, 1, left);
        }
        if (!headerDrawn) {
            DrawTableHeader(table);
            headerDrawn = true;
        }
        if (table == tbItem)
            DrawItemRow(row, text, fRowLine, count);
        else
            DrawActivityRow(row, table == tbSummary, text, fRowLine, count);
        drewRow = true;
        fRowLine += count;
        if (fRowLine < text.Lines)
            return false;  // the rest of the row opens the next page
        fRowLine = 0;
        ++fRow;
        return true;
    };

    if (fPart == 0) {
        const int foot = TotalsHeight() + PaymentBlockHeight();
        DrawPageHeader(QStringLiteral("INVOICE"), foot);
        for (;;) {
            // Sections without (more) rows are passed at once; they draw nothing.
            if (fSection == 0 && !(fLayout == 1 && fRow < int(fActivities.size()))) {
                fSection = 1;
                fRow = 0;
                headerDrawn = false;
            }
            if (fSection == 1 && !((fLayout == 0 || fLayout == 2) && fRow < int(fSummaries.size()))) {
                fSection = 2;
                fRow = 0;
                headerDrawn = false;
            }
            if (fSection == 2 && fRow >= int(fItems.size())) {
                fPart = 1;
                fRow = 0;
                more = fLayout == 2;
                break;
            }
            if (!drawRow(fSection == 0 ? tbActivity : fSection == 1 ? tbSummary : tbItem, foot))
                break;
        }
        DrawTotals();
        DrawPaymentBlock();
        return more;
    }

    const int foot = HourTotalsHeight() + PaymentBlockHeight();
    DrawPageHeader(QStringLiteral("DETAILS"), foot);
    while (fRow < int(fActivities.size()) && drawRow(tbActivity, foot)) {
    }
    more = fRow < int(fActivities.size());
    DrawHourTotals();
    DrawPaymentBlock();
    return more;
}

// ---- layout --------------------------------------------------------------------------------

void TInvoiceLindra::DrawPageHeader(const QString& Title, int FootHeight)
{
    TZentavoTemplateSDK& s = fSDK;
    fY = fT;
    const int h12b = s.SetFont(Calibri, 12, 1, clBlack);
    fY = DrawLines(fL, fR, fY, Wrap(Text(QStringLiteral("Company")), fW), h12b);
    const int h10 = s.SetFont(Calibri, 10, 0, clBlack);
    for (const QString& line : {Text(QStringLiteral("Representative")), Text(QStringLiteral("Address1")),
                                Text(QStringLiteral("Address2")), QStringLiteral("Tax ID: ") + Text(QStringLiteral("TaxID"))})
        fY = DrawLines(fL, fR, fY, Wrap(line, fW), h10);
    // The phone line is the block's last: y stays on its (last) line.
    fY = DrawLines(fL, fR, fY, Wrap(QStringLiteral("Phone: ") + Text(QStringLiteral("Phone")), fW), h10) - h10;
    const int logo = s.DrawImage(fL, fT, fW, fY - fT, 1, QString());
    fY = std::max(fY, fT + logo);
    fY += 2 * h10;

    const int h15 = s.SetFont(Calibri, 15, 1, clWhite);
    s.FillBox(fL, fY, fR, fY + h15 + 2 * fPad, fAccent);
    fY += fPad;
    // The date keeps its room at the right; a long number is cut before it.
    const double date = fData ? fData->ReadDouble(QStringLiteral("Date"), Date()) : Date();
    // A date outside the calendar's range shows as empty text, not as a page that fails.
    QString dateText;
    try {
        dateText = DateToStr(date);
    } catch (const Exception&) {
    }
    const int dateLeft = fR - std::min(s.TextWidth(dateText), fW / 2);
    DrawCell(fL, dateLeft - 2 * fHalfSpace, fY, Title + QLatin1Char(' ') + Text(QStringLiteral("Number")));
    DrawCell(dateLeft, fR, fY, dateText, 1);
    fY += h15 + 2 * fPad;

    // Three columns: the bill-to, the ship-to and the instructions, apart as table columns are
    // (the tables' gap between columns and the half spaces at their edges).
    const int gap = Round(double(fW) * ColumnGapFraction) + 2 * fHalfSpace;
    const int ship = s.XAt(0.25);
    const int instructions = s.XAt(0.5);
    const int h12 = s.SetFont(Calibri, 12, 0, fAccent);
    DrawCell(fL, ship - gap, fY, QStringLiteral("BILL TO:"));
    DrawCell(ship, instructions - gap, fY, QStringLiteral("SHIP TO:"));
    DrawCell(instructions, fR, fY, QStringLiteral("INSTRUCTIONS:"));
    s.SetPen(fAccent, 0.25);
    fY += h12 + fPad;
    s.DrawLine(fL, fY, fR, fY);
    fY += fPad;

    const int hb = s.SetFont(Calibri, 10, 1, clBlack);
    DrawCell(ship, instructions - gap, fY, QStringLiteral("Same as recipient"));
    // The memo leaves room below it for a table header, a row and the foot; a longer memo
    // ends in an ellipsis.
    const int memoEnd = fB - FootHeight - TableHeaderHeight() - RowHeight(tbActivity) - 2 * hb;
    QStringList memo;
    for (const QString& line : std::as_const(fMemoLines)) {
        memo << Wrap(line, fR - instructions);
        if (memo.size() >= MaxTextLines)
            break;
    }
    const int memoY = DrawLinesUpTo(instructions, fR, fY, memo, hb, memoEnd);
    // The client's name and address, wrapped within the bill-to column, with the same bound.
    const int billTo = ship - gap;
    fY = DrawLinesUpTo(fL, billTo, fY, Wrap(Text(QStringLiteral("ClientName")), billTo - fL), hb, memoEnd);
    const int h = s.SetFont(Calibri, 10, 0, clBlack);
    const bool us = fData && fData->ReadBool(QStringLiteral("USAddress"), false);
    QStringList address = Wrap(Text(QStringLiteral("ClientAddress")), billTo - fL);
    address << Wrap(Text(us ? QStringLiteral("ClientAddress2US") : QStringLiteral("ClientAddress2")), billTo - fL);
    fY = DrawLinesUpTo(fL, billTo, fY, address, h, memoEnd);
    fY = std::max(fY, memoY);
    fY += 2 * h;
}

int TInvoiceLindra::TableHeaderHeight() const
{
    return fCalibri10Bold + 2 * fPad;
}

int TInvoiceLindra::RowHeight(TTable Table) const
{
    return (Table == tbItem ? fCalibri10 : fArial10) + 2 * fPad;
}

void TInvoiceLindra::DrawTableHeader(TTable Table)
{
    TZentavoTemplateSDK& s = fSDK;
    const int hh = s.SetFont(Calibri, 10, 1, clWhite);
    s.FillBox(fL, fY, fR, fY + hh + 2 * fPad, fAccent);
    fY += fPad;
    const bool vat = fVATOption == 1;
    if (Table == tbItem) {
        const TColumn* c = fItemCols;
        DrawCell(c[0], fY, QStringLiteral("DESCRIPTION"));
        DrawCell(c[1], fY, QStringLiteral("TASK"));
        DrawCell(c[2], fY, QStringLiteral("AMOUNT"), 1);
        DrawCell(c[3], fY, QStringLiteral("UNIT"));
        DrawCell(c[4], fY, QStringLiteral("PRICE"), 1);
        if (vat)
            DrawCell(c[5], fY, QStringLiteral("VAT"), 1);
        DrawCell(c[6], fY, QStringLiteral("TOTAL"), 1);
    } else {
        const TColumn* c = fActivityCols;
        if (Table == tbActivity) {
            DrawCell(c[0], fY, QStringLiteral("Date"));
            DrawCell(c[1], fY, QStringLiteral("Description"));
        } else {
            DrawCell(LeftX(c[0]), RightX(c[1]), fY, QStringLiteral("Description"));
        }
        DrawCell(c[2], fY, QStringLiteral("Task"));
        DrawCell(c[3], fY, QStringLiteral("Hours"), 1);
        DrawCell(c[4], fY, QStringLiteral("Price"), 1);
        if (vat)
            DrawCell(c[5], fY, QStringLiteral("VAT"), 1);
        DrawCell(c[6], fY, QStringLiteral("Total"), 1);
    }
    fY += hh + fPad;
}

TInvoiceLindra::TRowText TInvoiceLindra::LayoutRow(TTable Table, const TTreeFilerNode* Row)
{
    TRowText t;
    const int h = Table == tbItem ? fSDK.SetFont(Calibri, 10, 0, clBlack) : fSDK.SetFont(Arial, 10, 0, clBlack);
    const auto wrap = [&](int Left, int Right, const QString& Key) { return Wrap(RowText(Row, Key), Right - Left); };
    const QString description = QStringLiteral("Description");
    if (Table == tbItem) {
        const TColumn* c = fItemCols;
        if (RowText(Row, QStringLiteral("Task")).isEmpty()) {
            // A text-only line has the whole row.
            t.Description = wrap(LeftX(c[0]), fR - fHalfSpace, description);
        } else {
            t.Description = wrap(LeftX(c[0]), RightX(c[0]), description);
            t.Task = wrap(LeftX(c[1]), RightX(c[1]), QStringLiteral("Task"));
            t.Unit = wrap(LeftX(c[3]), RightX(c[3]), QStringLiteral("ItemUnit"));
        }
    } else {
        const TColumn* c = fActivityCols;
        if (Table == tbSummary) {
            // The summary has no date: its description takes both columns.
            t.Description = wrap(LeftX(c[0]), RightX(c[1]), description);
        } else {
            t.Date = wrap(LeftX(c[0]), RightX(c[0]), QStringLiteral("Date"));
            t.Description = wrap(LeftX(c[1]), RightX(c[1]), description);
        }
        t.Task = wrap(LeftX(c[2]), RightX(c[2]), QStringLiteral("Task"));
    }
    t.Lines = int(std::max({qsizetype(1), t.Date.size(), t.Description.size(), t.Task.size(), t.Unit.size()}));
    t.LineHeight = h;
    return t;
}

void TInvoiceLindra::DrawActivityRow(const TTreeFilerNode* Row, bool Summary, const TRowText& Text, int First, int Count)
{
    const TColumn* c = fActivityCols;
    const int top = fY;
    const TFont font{Arial, 10, 0};
    const int h = BeginRow(font);
    if (Summary) {
        DrawLines(LeftX(c[0]), RightX(c[1]), fY, Text.Description.mid(First, Count), h);
    } else {
        DrawLines(LeftX(c[0]), RightX(c[0]), fY, Text.Date.mid(First, Count), h);
        DrawLines(LeftX(c[1]), RightX(c[1]), fY, Text.Description.mid(First, Count), h);
    }
    DrawLines(LeftX(c[2]), RightX(c[2]), fY, Text.Task.mid(First, Count), h);
    // The figures stand on the row's first line.
    if (First == 0)
        DrawFigures(c, 3, AmountToStr(RowNumber(Row, QStringLiteral("Hours"))), Row, font);
    fY = top + Count * h + 2 * fPad;
}

void TInvoiceLindra::DrawItemRow(const TTreeFilerNode* Row, const TRowText& Text, int First, int Count)
{
    const TColumn* c = fItemCols;
    const int top = fY;
    const TFont font{Calibri, 10, 0};
    const int h = BeginRow(font);
    if (RowText(Row, QStringLiteral("Task")).isEmpty()) {
        DrawLines(LeftX(c[0]), fR - fHalfSpace, fY, Text.Description.mid(First, Count), h);
    } else {
        DrawLines(LeftX(c[0]), RightX(c[0]), fY, Text.Description.mid(First, Count), h);
        DrawLines(LeftX(c[1]), RightX(c[1]), fY, Text.Task.mid(First, Count), h);
        DrawLines(LeftX(c[3]), RightX(c[3]), fY, Text.Unit.mid(First, Count), h);
        if (First == 0)
            DrawFigures(c, 2, PriceToStr(RowNumber(Row, QStringLiteral("Amount"))), Row, font);
    }
    fY = top + Count * h + 2 * fPad;
}

int TInvoiceLindra::BeginRow(const TFont& Font)
{
    fSDK.SetPen(clSilver, 0);
    fSDK.DrawLine(fL, fY, fR, fY);
    fY += fPad;
    return fSDK.SetFont(Font.Name, Font.Size, Font.Style, clBlack);
}

void TInvoiceLindra::DrawFigures(const TColumn* C, int QuantityColumn, const QString& Quantity, const TTreeFilerNode* Row, const TFont& Font)
{
    DrawNumber(C[QuantityColumn], fY, Quantity, Font);
    DrawNumber(C[4], fY, PriceToStr(RowNumber(Row, QStringLiteral("Price"))), Font, fCurrency);
    if (fVATOption == 1)
        DrawNumber(C[5], fY, Percent(RowNumber(Row, QStringLiteral("VAT"))), Font);
    DrawMoney(C[6], fY, RowNumber(Row, QStringLiteral("Total")), Font);
}

int TInvoiceLindra::TotalsHeight() const
{
    const int line = fCalibri10 + fPad;
    return fPad + (fVATOption == 2 ? line : 3 * line + fPad);
}

void TInvoiceLindra::DrawTotals()
{
    TZentavoTemplateSDK& s = fSDK;
    const TColumn& total = fItemCols[6];
    const int a = RightX(fVATOption == 1 ? fItemCols[5] : fItemCols[4]);
    s.SetPen(fAccent, 1.5);
    s.DrawLine(fL, fY, fR, fY);
    fY += fPad;
    const TFont font{Calibri, 10, 0};
    const int h = s.SetFont(font.Name, font.Size, font.Style, clBlack);
    // The figures of the render data as they are: the program rounded them so that they add up.
    if (fVATOption == 2) {
        DrawCell(fL, a, fY, QStringLiteral("Total:"), 1);
        DrawMoney(total, fY, Number(QStringLiteral("TotalExclVAT")), font);
    } else {
        DrawCell(fL, a, fY, QStringLiteral("Total excl VAT: "), 1);
        DrawMoney(total, fY, Number(QStringLiteral("TotalExclVAT")), font);
        fY += h + fPad;
        DrawCell(fL, a, fY, QStringLiteral("Total VAT: "), 1);
        DrawMoney(total, fY, Number(QStringLiteral("TotalVAT")), font);
        fY += h + fPad;
        s.SetPen(fAccent, 1.5);
        s.DrawLine(a - s.TextWidth(QStringLiteral("Total excl VAT: ")), fY, fR, fY);
        fY += fPad;
        DrawCell(fL, a, fY, QStringLiteral("Total incl VAT: "), 1);
        DrawMoney(total, fY, Number(QStringLiteral("TotalIncVAT")), font);
    }
    fY += h + fPad;
}

int TInvoiceLindra::HourTotalsHeight() const
{
    return fCalibri10 + 2 * fPad;
}

void TInvoiceLindra::DrawHourTotals()
{
    TZentavoTemplateSDK& s = fSDK;
    s.SetPen(fAccent, 1.5);
    s.DrawLine(fL, fY, fR, fY);
    fY += fPad;
    const TFont font{Calibri, 10, 0};
    const int h = s.SetFont(font.Name, font.Size, font.Style, clBlack);
    DrawNumber(fActivityCols[3], fY, AmountToStr(Number(QStringLiteral("TotalHours"))), font);
    DrawMoney(fActivityCols[6], fY, Number(QStringLiteral("TotalEuroHours")), font);
    fY += h + fPad;
}

void TInvoiceLindra::LayoutPayment()
{
    // Measured in the block's font, Arial 10, the current font.
    TZentavoTemplateSDK& s = fSDK;
    fPayment.clear();
    fPaymentTextLines = 0;
    // At most a third of the page, so that the header and a row stay clear of it.
    const int fit = fArial10 > 0 ? (fB - fT) / 3 / fArial10 - 1 : 0;
    const int gap = 2 * fHalfSpace;
    QStringList parts;
    for (const QString& line : std::as_const(fPaymentLines)) {
        TPaymentLine p;
        const auto part = [&](int i, const QString& Text, int Left, int Right, int Align) {
            p.Parts[i] = Wrap(Text, Right - Left);
            p.Left[i] = Left;
            p.Right[i] = Right;
            p.Align[i] = Align;
            p.Lines = std::max(p.Lines, int(p.Parts[i].size()));
        };
        TZentavoTemplateSDK::SplitText(line, QStringLiteral("|"), parts);
        if (parts.size() == 2) {
            // Each part keeps its width while both fit; else the longer one wraps, down to half
            // the line.
            p.Count = 2;
            const QString right = parts[1].trimmed();
            const int wl = s.TextWidth(parts[0]);
            const int wr = s.TextWidth(right);
            int split = fR - wr - gap;
            if (wl + gap + wr > fW)
                split = wr <= fW / 2 ? split : wl <= fW / 2 ? fL + wl + gap : fL + fW / 2;
            part(0, parts[0], fL, split - gap, 0);
            part(1, right, split, fR, 1);
        } else if (parts.size() == 3) {
            // The middle part centred; when the three do not fit on one line, each wraps in a
            // third of it.
            p.Count = 3;
            const QString mid = parts[1].trimmed();
            const QString right = parts[2].trimmed();
            const int wm = s.TextWidth(mid);
            const int side = std::max(s.TextWidth(parts[0]), s.TextWidth(right)) + gap;
            if (wm + 2 * side <= fW) {
                const int midLeft = (fL + fR - wm) / 2;
                part(0, parts[0], fL, midLeft - gap, 0);
                part(1, mid, midLeft, midLeft + wm, 0);
                part(2, right, midLeft + wm + gap, fR, 1);
            } else {
                const int a = fL + fW / 3;
                const int b = fL + 2 * fW / 3;
                part(0, parts[0], fL, a - gap, 0);
                part(1, mid, a, b - gap, 2);
                part(2, right, b, fR, 1);
            }
        } else {
            // One part, or more than three: the whole line from the left edge.
            p.Count = 1;
            part(0, line, fL, fR, 0);
        }
        if (fPaymentTextLines + p.Lines > fit)
            break;
        fPaymentTextLines += p.Lines;
        fPayment.push_back(std::move(p));
    }
}

int TInvoiceLindra::PaymentBlockHeight() const
{
    return (fPaymentTextLines + 1) * fArial10;
}

void TInvoiceLindra::DrawPaymentBlock()
{
    TZentavoTemplateSDK& s = fSDK;
    const int h = s.SetFont(Arial, 10, 0, clBlack);
    const int top = fB - (fPaymentTextLines + 1) * h;
    s.SetPen(fAccent, 1.5);
    s.DrawLine(fL, top, fR, top);
    fY = top + fPad;
    for (const TPaymentLine& p : fPayment) {
        for (int i = 0; i < p.Count; ++i)
            DrawLines(p.Left[i], p.Right[i], fY, p.Parts[i], h, p.Align[i]);
        fY += p.Lines * h;
    }
}

// ---- cells ---------------------------------------------------------------------------------

void TInvoiceLindra::DrawCell(int Left, int Right, int Y, const QString& Text, int Align)
{
    if (Text.isEmpty())
        return;
    // The box makes the host cut the text at the column's edge; it is never empty, so that a
    // text is never drawn without one.
    fSDK.DrawText(Left, Y, Text, Align, std::max(1, Right - Left));
}

QStringList TInvoiceLindra::Wrap(const QString& Text, int Width)
{
    TZentavoTemplateSDK& s = fSDK;
    QStringList out;
    for (const QString& line : TextLines(Text, MaxTextLines)) {
        if (s.TextWidth(line) <= Width) {
            out << line;
            continue;
        }
        QString current;
        for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!current.isEmpty()) {
                const QString joined = current + QLatin1Char(' ') + word;
                if (s.TextWidth(joined) <= Width) {
                    current = joined;
                    continue;
                }
                out << current;
            }
            current = word;
            // A word wider than the column goes on over as many lines as it needs: a name or a
            // number is printed whole, never cut at the edge.
            while (out.size() < MaxTextLines && s.TextWidth(current) > Width) {
                const qsizetype at = FittingPrefix(current, Width);
                out << current.left(at);
                current = current.mid(at);
            }
        }
        out << current;
        if (out.size() >= MaxTextLines)
            break;
    }
    // An empty text still takes its line.
    if (out.isEmpty())
        out << QString();
    return out;
}

qsizetype TInvoiceLindra::FittingPrefix(const QString& Word, int Width)
{
    // Characters are not split (a letter and its accents, a surrogate pair, an emoji sequence).
    std::vector<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, Word);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        ends.push_back(at);
    if (ends.empty())
        return Word.size();
    // The longest run of whole characters that fits; the first character at least, so that a
    // column narrower than one character still takes the word on.
    size_t lo = 0, hi = ends.size() - 1;
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (fSDK.TextWidth(Word.left(ends[mid])) <= Width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return ends[lo];
}

int TInvoiceLindra::DrawLines(int Left, int Right, int Y, const QStringList& Lines, int LineHeight, int Align)
{
    for (const QString& line : Lines) {
        DrawCell(Left, Right, Y, line, Align);
        Y += LineHeight;
    }
    return Y;
}

int TInvoiceLindra::DrawLinesUpTo(int Left, int Right, int Y, const QStringList& Lines, int LineHeight, int End)
{
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        const bool last = i + 1 < Lines.size() && Y + 2 * LineHeight > End;
        DrawCell(Left, Right, Y, last ? Lines[i] + QChar(0x2026) : Lines[i]);
        Y += LineHeight;
        if (last)
            break;
    }
    return Y;
}

void TInvoiceLindra::DrawNumber(const TColumn& C, int Y, const QString& Number, const TFont& Font, const QString& Currency)
{
    TZentavoTemplateSDK& s = fSDK;
    const int left = LeftX(C);
    const int right = RightX(C);
    const int room = right - left;
    const auto fits = [&] {
        const int w = s.TextWidth(Number);
        return Currency.isEmpty() ? w <= room : CurrencyWidth(Currency) + w <= room;
    };
    int size = Font.Size;
    constexpr int SmallestSize = 5;
    while (size > SmallestSize && !fits())
        s.SetFont(Font.Name, --size, Font.Style, clBlack);
    if (!Currency.isEmpty() && fits()) {
        const int w = s.TextWidth(Number);
        DrawCell(left, right - w - s.TextWidth(QStringLiteral(" ")), Y, Currency);
        DrawCell(right - w, right, Y, Number, 1);
    } else {
        // Still too wide at the smallest size: the number alone, cut at the edge.
        DrawCell(left, right, Y, Number, 1);
    }
    if (size != Font.Size)
        s.SetFont(Font.Name, Font.Size, Font.Style, clBlack);
}

int TInvoiceLindra::CurrencyWidth(const QString& Currency)
{
    // The sign keeps a space's width from the widest figure, as on screen.
    return fSDK.TextWidth(Currency) + fSDK.TextWidth(QStringLiteral(" "));
}

void TInvoiceLindra::DrawMoney(const TColumn& C, int Y, double Value, const TFont& Font)
{
    DrawNumber(C, Y, AmountToStr(Value), Font, fCurrency);
}
