#include "plugins/invoice/InvoiceLindra.h"

#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/MathUtil.h"
#include "platform/core/NumberText.h"
#include "storage/TreeFiler.h"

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

QString Money(double Value)
{
    return FormatFloat(QStringLiteral("0.00"), Value);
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
        f -= 0.02;
    }
    // The item description runs from L to the task column; the activity date takes 15 % and
    // the description the rest up to the task column.
    Item[0] = TColumn{L, x(f)};
    Activity[1].Left = x(0.15);
    Activity[0] = TColumn{L, x(0.15)};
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
    // The fonts of rows and foot, measured before anything is placed.
    fCalibri10Bold = fSDK.SetFont(Calibri, 10, 1, clBlack);
    fCalibri10 = fSDK.SetFont(Calibri, 10, 0, clBlack);
}

bool TInvoiceLindra::RenderPage(const TTemplateRect& PrintRect, double Scale, TTemplateCallback Callback)
{
    PreparePage(PrintRect, Scale, Callback);
    fY = fT;
    const int fullAt = fB - Round(20 * Scale);
    bool more = true;
    bool drewRow = false;

    // A row, with its table header when it opens the table on this page, must end above the
    // room the foot takes. The first row of a page is drawn regardless, so every page moves on.
    const auto fits = [&](TTable table, bool withHeader, int footHeight) {
        if (!drewRow)
            return true;
        if (fY > fullAt)
            return false;
        const int end = fY + RowHeight(table) + (withHeader ? TableHeaderHeight() : 0);
        return end <= fB - footHeight;
    };

    if (fPart == 0) {
        const int foot = TotalsHeight() + PaymentBlockHeight();
        DrawPageHeader(QStringLiteral("INVOICE"), foot);
        bool headerDrawn = false;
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
            const TTable table = fSection == 0 ? tbActivity : fSection == 1 ? tbSummary : tbItem;
            if (!fits(table, !headerDrawn, foot))
                break;
            if (!headerDrawn) {
                DrawTableHeader(table);
                headerDrawn = true;
            }
            const TTreeFilerNode* row = Rows(table)[size_t(fRow++)];
            if (table == tbItem)
                DrawItemRow(row);
            else
                DrawActivityRow(row, table == tbSummary);
            drewRow = true;
        }
        DrawTotals();
        DrawPaymentBlock();
        return more;
    }

    const int foot = HourTotalsHeight() + PaymentBlockHeight();
    DrawPageHeader(QStringLiteral("DETAILS"), foot);
    bool headerDrawn = false;
    while (fRow < int(fActivities.size()) && fits(tbActivity, !headerDrawn, foot)) {
        if (!headerDrawn) {
            DrawTableHeader(tbActivity);
            headerDrawn = true;
        }
        DrawActivityRow(fActivities[size_t(fRow++)], false);
        drewRow = true;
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
    DrawCell(fL, fR, fY, Text(QStringLiteral("Company")));
    fY += h12b;
    const int h10 = s.SetFont(Calibri, 10, 0, clBlack);
    for (const QString& line : {Text(QStringLiteral("Representative")), Text(QStringLiteral("Address1")),
                                Text(QStringLiteral("Address2")), QStringLiteral("Tax ID: ") + Text(QStringLiteral("TaxID"))}) {
        DrawCell(fL, fR, fY, line);
        fY += h10;
    }
    DrawCell(fL, fR, fY, QStringLiteral("Phone: ") + Text(QStringLiteral("Phone")));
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

    // Three columns: the bill-to, the ship-to and the instructions.
    const int gap = 2 * fHalfSpace;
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
    DrawCell(fL, ship - gap, fY, Text(QStringLiteral("ClientName")));
    DrawCell(ship, instructions - gap, fY, QStringLiteral("Same as recipient"));
    // The memo leaves room below it for a table header, a row and the foot; a longer memo
    // ends in an ellipsis.
    const int memoEnd = fB - FootHeight - TableHeaderHeight() - RowHeight(tbActivity) - 2 * hb;
    int memoY = fY;
    for (qsizetype i = 0; i < fMemoLines.size(); ++i) {
        const bool last = i + 1 < fMemoLines.size() && memoY + 2 * hb > memoEnd;
        DrawCell(instructions, fR, memoY, last ? fMemoLines[i] + QChar(0x2026) : fMemoLines[i]);
        memoY += hb;
        if (last)
            break;
    }
    fY += hb;
    // The address lines have the ship-to column beside them free.
    const int h = s.SetFont(Calibri, 10, 0, clBlack);
    DrawCell(fL, instructions - gap, fY, Text(QStringLiteral("ClientAddress")));
    fY += h;
    const bool us = fData && fData->ReadBool(QStringLiteral("USAddress"), false);
    DrawCell(fL, instructions - gap, fY, Text(us ? QStringLiteral("ClientAddress2US") : QStringLiteral("ClientAddress2")));
    fY = std::max(fY + h, memoY);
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

void TInvoiceLindra::DrawActivityRow(const TTreeFilerNode* Row, bool Summary)
{
    TZentavoTemplateSDK& s = fSDK;
    const TColumn* c = fActivityCols;
    s.SetPen(clSilver, 0);
    s.DrawLine(fL, fY, fR, fY);
    fY += fPad;
    const TFont font{Arial, 10, 0};
    const int h = s.SetFont(font.Name, font.Size, font.Style, clBlack);
    if (Summary) {
        // The summary has no date: its description takes both columns.
        DrawCell(LeftX(c[0]), RightX(c[1]), fY, RowText(Row, QStringLiteral("Description")));
    } else {
        DrawCell(c[0], fY, RowText(Row, QStringLiteral("Date")));
        DrawCell(c[1], fY, RowText(Row, QStringLiteral("Description")));
    }
    DrawCell(c[2], fY, RowText(Row, QStringLiteral("Task")));
    DrawNumber(c[3], fY, Money(RowNumber(Row, QStringLiteral("Hours"))), font);
    DrawMoney(c[4], fY, RowNumber(Row, QStringLiteral("Price")), font);
    if (fVATOption == 1)
        DrawNumber(c[5], fY, FormatFloat(QStringLiteral("0.0%"), RowNumber(Row, QStringLiteral("VAT")) * 100), font);
    DrawMoney(c[6], fY, RowNumber(Row, QStringLiteral("Total")), font);
    fY += h + fPad;
}

void TInvoiceLindra::DrawItemRow(const TTreeFilerNode* Row)
{
    TZentavoTemplateSDK& s = fSDK;
    const TColumn* c = fItemCols;
    s.SetPen(clSilver, 0);
    s.DrawLine(fL, fY, fR, fY);
    fY += fPad;
    const TFont font{Calibri, 10, 0};
    const int h = s.SetFont(font.Name, font.Size, font.Style, clBlack);
    if (RowText(Row, QStringLiteral("Task")).isEmpty()) {
        // A text-only line has the whole row.
        DrawCell(LeftX(c[0]), fR - fHalfSpace, fY, RowText(Row, QStringLiteral("Description")));
    } else {
        DrawCell(c[0], fY, RowText(Row, QStringLiteral("Description")));
        DrawCell(c[1], fY, RowText(Row, QStringLiteral("Task")));
        DrawNumber(c[2], fY, Money(RowNumber(Row, QStringLiteral("Amount"))), font);
        DrawCell(c[3], fY, RowText(Row, QStringLiteral("ItemUnit")));
        DrawMoney(c[4], fY, RowNumber(Row, QStringLiteral("Price")), font);
        if (fVATOption == 1)
            DrawNumber(c[5], fY, FormatFloat(QStringLiteral("0.0%"), RowNumber(Row, QStringLiteral("VAT")) * 100), font);
        DrawMoney(c[6], fY, RowNumber(Row, QStringLiteral("Total")), font);
    }
    fY += h + fPad;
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
    DrawNumber(fActivityCols[3], fY, Money(Number(QStringLiteral("TotalHours"))), font);
    DrawMoney(fActivityCols[6], fY, Number(QStringLiteral("TotalEuroHours")), font);
    fY += h + fPad;
}

int TInvoiceLindra::PaymentLineCount() const
{
    // At most a third of the page, so that the header and a row stay clear of it.
    const int fit = fArial10 > 0 ? (fB - fT) / 3 / fArial10 - 1 : 0;
    return std::max(0, std::min(int(fPaymentLines.size()), fit));
}

int TInvoiceLindra::PaymentBlockHeight() const
{
    return (PaymentLineCount() + 1) * fArial10;
}

void TInvoiceLindra::DrawPaymentBlock()
{
    TZentavoTemplateSDK& s = fSDK;
    const int h = s.SetFont(Arial, 10, 0, clBlack);
    const int count = PaymentLineCount();
    const int top = fB - (count + 1) * h;
    s.SetPen(fAccent, 1.5);
    s.DrawLine(fL, top, fR, top);
    fY = top + fPad;
    QStringList parts;
    const int gap = 2 * fHalfSpace;
    for (int i = 0; i < count; ++i) {
        const QString& line = fPaymentLines[i];
        TZentavoTemplateSDK::SplitText(line, QStringLiteral("|"), parts);
        if (parts.size() == 2) {
            // Each part keeps its width while both fit; else the longer one gives way, down
            // to half the line.
            const QString right = parts[1].trimmed();
            const int wl = s.TextWidth(parts[0]);
            const int wr = s.TextWidth(right);
            int split = fR - wr - gap;
            if (wl + gap + wr > fW)
                split = wr <= fW / 2 ? split : wl <= fW / 2 ? fL + wl + gap : fL + fW / 2;
            DrawCell(fL, split - gap, fY, parts[0]);
            DrawCell(split, fR, fY, right, 1);
        } else if (parts.size() == 3) {
            // The middle part centred, at most a third of the line when the others lack room.
            const QString mid = parts[1].trimmed();
            const QString right = parts[2].trimmed();
            int wm = s.TextWidth(mid);
            const int side = std::max(s.TextWidth(parts[0]), s.TextWidth(right)) + gap;
            if (wm + 2 * side > fW)
                wm = std::min(wm, std::max(fW / 3, fW - 2 * side));
            const int midLeft = (fL + fR - wm) / 2;
            DrawCell(fL, midLeft - gap, fY, parts[0]);
            DrawCell(midLeft, midLeft + wm, fY, mid);
            DrawCell(midLeft + wm + gap, fR, fY, right, 1);
        } else {
            // One part, or more than three: the whole line from the left edge.
            DrawCell(fL, fR, fY, line);
        }
        fY += h;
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

void TInvoiceLindra::DrawNumber(const TColumn& C, int Y, const QString& Number, const TFont& Font, const QString& Currency)
{
    TZentavoTemplateSDK& s = fSDK;
    const int left = LeftX(C);
    const int right = RightX(C);
    const int room = right - left;
    const auto fits = [&] {
        const int w = s.TextWidth(Number);
        return Currency.isEmpty() ? w <= room : s.TextWidth(Currency) + fHalfSpace + w <= room;
    };
    int size = Font.Size;
    constexpr int SmallestSize = 5;
    while (size > SmallestSize && !fits())
        s.SetFont(Font.Name, --size, Font.Style, clBlack);
    if (!Currency.isEmpty() && fits()) {
        const int w = s.TextWidth(Number);
        DrawCell(left, right - w - fHalfSpace, Y, Currency);
        DrawCell(right - w, right, Y, Number, 1);
    } else {
        // Still too wide at the smallest size: the number alone, cut at the edge.
        DrawCell(left, right, Y, Number, 1);
    }
    if (size != Font.Size)
        s.SetFont(Font.Name, Font.Size, Font.Style, clBlack);
}

void TInvoiceLindra::DrawMoney(const TColumn& C, int Y, double Value, const TFont& Font)
{
    DrawNumber(C, Y, Money(Value), Font, fCurrency);
}
