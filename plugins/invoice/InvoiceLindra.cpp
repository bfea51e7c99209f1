#include "plugins/invoice/InvoiceLindra.h"

#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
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
        DrawPageHeader(QStringLiteral("INVOICE"));
        const int foot = TotalsHeight() + PaymentBlockHeight();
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

    DrawPageHeader(QStringLiteral("DETAILS"));
    const int foot = HourTotalsHeight() + PaymentBlockHeight();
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

void TInvoiceLindra::DrawPageHeader(const QString& Title)
{
    TZentavoTemplateSDK& s = fSDK;
    fY = fT;
    const int h12b = s.SetFont(Calibri, 12, 1, clBlack);
    s.DrawText(fL, fY, Text(QStringLiteral("Company")));
    fY += h12b;
    const int h10 = s.SetFont(Calibri, 10, 0, clBlack);
    for (const QString& line : {Text(QStringLiteral("Representative")), Text(QStringLiteral("Address1")),
                                Text(QStringLiteral("Address2")), QStringLiteral("Tax ID: ") + Text(QStringLiteral("TaxID"))}) {
        s.DrawText(fL, fY, line);
        fY += h10;
    }
    s.DrawText(fL, fY, QStringLiteral("Phone: ") + Text(QStringLiteral("Phone")));
    const int logo = s.DrawImage(fL, fT, fW, fY - fT, 1, QString());
    fY = std::max(fY, fT + logo);
    fY += 2 * h10;

    const int h15 = s.SetFont(Calibri, 15, 1, clWhite);
    s.FillBox(fL, fY, fR, fY + h15 + 2 * fPad, fAccent);
    fY += fPad;
    s.DrawText(fL, fY, Title + QLatin1Char(' ') + Text(QStringLiteral("Number")));
    const double date = fData ? fData->ReadDouble(QStringLiteral("Date"), Date()) : Date();
    s.DrawText(fR, fY, DateToStr(date), 1);
    fY += h15 + 2 * fPad;

    const int h12 = s.SetFont(Calibri, 12, 0, fAccent);
    s.DrawText(fL, fY, QStringLiteral("BILL TO:"));
    s.DrawText(s.XAt(0.25), fY, QStringLiteral("SHIP TO:"));
    s.DrawText(s.XAt(0.5), fY, QStringLiteral("INSTRUCTIONS:"));
    s.SetPen(fAccent, 0.25);
    fY += h12 + fPad;
    s.DrawLine(fL, fY, fR, fY);
    fY += fPad;

    const int hb = s.SetFont(Calibri, 10, 1, clBlack);
    s.DrawText(fL, fY, Text(QStringLiteral("ClientName")));
    s.DrawText(s.XAt(0.25), fY, QStringLiteral("Same as recipient"));
    int memoY = fY;
    for (const QString& line : fMemoLines) {
        s.DrawText(s.XAt(0.5), memoY, line);
        memoY += hb;
    }
    fY += hb;
    const int h = s.SetFont(Calibri, 10, 0, clBlack);
    s.DrawText(fL, fY, Text(QStringLiteral("ClientAddress")));
    fY += h;
    const bool us = fData && fData->ReadBool(QStringLiteral("USAddress"), false);
    s.DrawText(fL, fY, Text(us ? QStringLiteral("ClientAddress2US") : QStringLiteral("ClientAddress2")));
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
        s.DrawText(LeftX(c[0]), fY, QStringLiteral("DESCRIPTION"));
        s.DrawText(LeftX(c[1]), fY, QStringLiteral("TASK"));
        s.DrawText(RightX(c[2]), fY, QStringLiteral("AMOUNT"), 1);
        s.DrawText(LeftX(c[3]), fY, QStringLiteral("UNIT"));
        s.DrawText(RightX(c[4]), fY, QStringLiteral("PRICE"), 1);
        if (vat)
            s.DrawText(RightX(c[5]), fY, QStringLiteral("VAT"), 1);
        s.DrawText(RightX(c[6]), fY, QStringLiteral("TOTAL"), 1);
    } else {
        const TColumn* c = fActivityCols;
        if (Table == tbActivity) {
            s.DrawText(LeftX(c[0]), fY, QStringLiteral("Date"));
            s.DrawText(LeftX(c[1]), fY, QStringLiteral("Description"));
        } else {
            s.DrawText(LeftX(c[0]), fY, QStringLiteral("Description"));
        }
        s.DrawText(LeftX(c[2]), fY, QStringLiteral("Task"));
        s.DrawText(RightX(c[3]), fY, QStringLiteral("Hours"), 1);
        s.DrawText(RightX(c[4]), fY, QStringLiteral("Price"), 1);
        if (vat)
            s.DrawText(RightX(c[5]), fY, QStringLiteral("VAT"), 1);
        s.DrawText(RightX(c[6]), fY, QStringLiteral("Total"), 1);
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
    const int h = s.SetFont(Arial, 10, 0, clBlack);
    if (Summary) {
        s.DrawText(LeftX(c[0]), fY, RowText(Row, QStringLiteral("Description")));
    } else {
        s.DrawText(LeftX(c[0]), fY, RowText(Row, QStringLiteral("Date")));
        s.DrawText(LeftX(c[1]), fY, RowText(Row, QStringLiteral("Description")));
    }
    s.DrawText(LeftX(c[2]), fY, RowText(Row, QStringLiteral("Task")));
    s.DrawText(RightX(c[3]), fY, Money(RowNumber(Row, QStringLiteral("Hours"))), 1);
    s.DrawAmountValue(LeftX(c[4]), RightX(c[4]), fY, RowNumber(Row, QStringLiteral("Price")), fCurrency);
    if (fVATOption == 1)
        s.DrawText(RightX(c[5]), fY, FormatFloat(QStringLiteral("0.0%"), RowNumber(Row, QStringLiteral("VAT")) * 100), 1);
    s.DrawAmountValue(LeftX(c[6]), RightX(c[6]), fY, RowNumber(Row, QStringLiteral("Total")), fCurrency);
    fY += h + fPad;
}

void TInvoiceLindra::DrawItemRow(const TTreeFilerNode* Row)
{
    TZentavoTemplateSDK& s = fSDK;
    const TColumn* c = fItemCols;
    s.SetPen(clSilver, 0);
    s.DrawLine(fL, fY, fR, fY);
    fY += fPad;
    const int h = s.SetFont(Calibri, 10, 0, clBlack);
    s.DrawText(LeftX(c[0]), fY, RowText(Row, QStringLiteral("Description")));
    if (!RowText(Row, QStringLiteral("Task")).isEmpty()) {
        s.DrawText(LeftX(c[1]), fY, RowText(Row, QStringLiteral("Task")));
        s.DrawText(RightX(c[2]), fY, Money(RowNumber(Row, QStringLiteral("Amount"))), 1);
        s.DrawText(LeftX(c[3]), fY, RowText(Row, QStringLiteral("ItemUnit")));
        s.DrawAmountValue(LeftX(c[4]), RightX(c[4]), fY, RowNumber(Row, QStringLiteral("Price")), fCurrency);
        if (fVATOption == 1)
            s.DrawText(RightX(c[5]), fY, FormatFloat(QStringLiteral("0.0%"), RowNumber(Row, QStringLiteral("VAT")) * 100), 1);
        s.DrawAmountValue(LeftX(c[6]), RightX(c[6]), fY, RowNumber(Row, QStringLiteral("Total")), fCurrency);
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
    const int h = s.SetFont(Calibri, 10, 0, clBlack);
    if (fVATOption == 2) {
        s.DrawText(a, fY, QStringLiteral("Total:"), 1);
        s.DrawAmountValue(LeftX(total), RightX(total), fY, Number(QStringLiteral("TotalExclVAT")), fCurrency);
    } else {
        s.DrawText(a, fY, QStringLiteral("Total excl VAT: "), 1);
        s.DrawAmountValue(LeftX(total), RightX(total), fY, Number(QStringLiteral("TotalExclVAT")), fCurrency);
        fY += h + fPad;
        s.DrawText(a, fY, QStringLiteral("Total VAT: "), 1);
        s.DrawAmountValue(LeftX(total), RightX(total), fY, Number(QStringLiteral("TotalVAT")), fCurrency);
        fY += h + fPad;
        s.SetPen(fAccent, 1.5);
        s.DrawLine(a - s.TextWidth(QStringLiteral("Total excl VAT: ")), fY, fR, fY);
        fY += fPad;
        s.DrawText(a, fY, QStringLiteral("Total incl VAT: "), 1);
        s.DrawAmountValue(LeftX(total), RightX(total), fY, Number(QStringLiteral("TotalIncVAT")), fCurrency);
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
    const int h = s.SetFont(Calibri, 10, 0, clBlack);
    s.DrawText(RightX(fActivityCols[3]), fY, Money(Number(QStringLiteral("TotalHours"))), 1);
    s.DrawAmountValue(LeftX(fActivityCols[6]), RightX(fActivityCols[6]), fY, Number(QStringLiteral("TotalEuroHours")), fCurrency);
    fY += h + fPad;
}

int TInvoiceLindra::PaymentBlockHeight() const
{
    return (int(fPaymentLines.size()) + 1) * fArial10;
}

void TInvoiceLindra::DrawPaymentBlock()
{
    TZentavoTemplateSDK& s = fSDK;
    const int h = s.SetFont(Arial, 10, 0, clBlack);
    const int top = fB - (int(fPaymentLines.size()) + 1) * h;
    s.SetPen(fAccent, 1.5);
    s.DrawLine(fL, top, fR, top);
    fY = top + fPad;
    QStringList parts;
    for (const QString& line : fPaymentLines) {
        TZentavoTemplateSDK::SplitText(line, QStringLiteral("|"), parts);
        if (parts.size() == 2) {
            s.DrawText(fL, fY, parts[0]);
            s.DrawText(fR, fY, parts[1].trimmed(), 1);
        } else if (parts.size() == 3) {
            s.DrawText(fL, fY, parts[0]);
            const QString mid = parts[1].trimmed();
            s.DrawText((fL + fR - s.TextWidth(mid)) / 2, fY, mid);
            s.DrawText(fR, fY, parts[2].trimmed(), 1);
        } else {
            // One part, or more than three: the whole line from the left edge.
            s.DrawText(fL, fY, line);
        }
        fY += h;
    }
}
