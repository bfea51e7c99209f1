// InvoiceLindra, loaded as the program loads it, drawing through a recording callback with
// fixed fake metrics; and one page through the real host and fonts.

#include "../model/RootFixture.h"
#include "RecordingPaintDevice.h"

#include "platform/FontSubstitution.h"
#include "platform/core/DateText.h"
#include "model/FilerHelpers.h"
#include "model/Invoices.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/NumberText.h"
#include "plugins/invoice/InvoiceLindra.h"
#include "reports/invoices/CreateInvoiceRules.h"
#include "reports/printing/InvoiceRenderData.h"
#include "reports/printing/ZentavoPrintTemplates.h"
#include "storage/TreeFiler.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <map>
#include <memory>

namespace {

const QString TemplatesDir = QStringLiteral(ZENTAVO_TEMPLATES_DIR);
const QString DataDir = QStringLiteral(ZENTAVO_TEST_DATA "/reports/lindra/");
const TTemplateColor Accent = 15780518;

// ---- the recording host ----------------------------------------------------------------------

struct TCall
{
    int Op, A, B, C, D;
    QString Text;
    int ResIn, ResOut;
};

struct TRecorder
{
    double Scale = 1;
    int FontHeight = 10;
    int LogoHeight = -1;  // the picture operation's answer; -1: no picture
    std::vector<TCall> Calls;
};
TRecorder* gRecorder = nullptr;

// Fake metrics: a font's cell is its size x Scale x 1.2, a character is half the cell wide.
void RecordingCallback(int32_t Op, int32_t A, int32_t B, int32_t C, int32_t D, const char16_t* Text, int32_t* Res)
{
    TRecorder& r = *gRecorder;
    const QString text = Text ? QString::fromUtf16(Text) : QString();
    const int in = Res ? *Res : 0;
    int out = in;
    switch (Op) {
    case opFont: r.FontHeight = int(std::lround(B * r.Scale * 1.2)); out = r.FontHeight; break;
    case opTextWidth: out = int(text.size()) * r.FontHeight / 2; break;
    case opTextHeight: out = r.FontHeight; break;
    case opImage:
        if (r.LogoHeight >= 0)
            out = r.LogoHeight;
        break;
    default: break;
    }
    if (Res)
        *Res = out;
    r.Calls.push_back(TCall{Op, A, B, C, D, text, in, out});
}

const char* OpName(int Op)
{
    static const char* names[] = {"text", "width", "height", "font", "moveto", "lineto", "pen", "line", "image", "brush", "fill"};
    return Op >= 0 && Op <= 10 ? names[Op] : "?";
}

QString CallText(const TCall& c)
{
    QString line = QString::fromLatin1(OpName(c.Op)) + QLatin1Char(' ') + QString::number(c.A) + QLatin1Char(',')
                   + QString::number(c.B) + QLatin1Char(',') + QString::number(c.C) + QLatin1Char(',') + QString::number(c.D);
    if (!c.Text.isEmpty() || c.Op == opText)
        line += QStringLiteral(" \"") + c.Text + QLatin1Char('"');
    if (c.Op == opFont || c.Op == opTextWidth || c.Op == opImage)
        line += QStringLiteral(" -> ") + QString::number(c.ResOut);
    return line;
}

struct TPage
{
    std::vector<TCall> Calls;
    bool More = false;
};

// The plug-in loaded from the program's templates folder, driven page by page.
class TLindra
{
public:
    TLindra()
    {
        const QByteArray path = QFile::encodeName(TemplatesDir + QStringLiteral("/InvoiceLindra.so"));
        fHandle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!fHandle)
            return;
        Initialize = reinterpret_cast<TInitializeTemplate>(dlsym(fHandle, TEMPLATE_EXPORT_INITIALIZE));
        Render = reinterpret_cast<TRenderPage>(dlsym(fHandle, TEMPLATE_EXPORT_RENDER_PAGE));
        Finalize = reinterpret_cast<TFinalizeTemplate>(dlsym(fHandle, TEMPLATE_EXPORT_FINALIZE));
        GetInfo = reinterpret_cast<TTemplateGetInfo>(dlsym(fHandle, TEMPLATE_EXPORT_GET_INFO));
    }
    ~TLindra()
    {
        if (fHandle)
            dlclose(fHandle);
    }
    bool Loaded() const { return fHandle && Initialize && Render && Finalize && GetInfo; }

    void Start(const TTreeFilerNode& Data)
    {
        QStringList lines;
        Data.SaveToXML(lines);
        QString text;
        for (const QString& l : lines)
            text += l + QStringLiteral("\r\n");
        Initialize(reinterpret_cast<const char16_t*>(text.utf16()));
    }

    TPage Page(int Index, const TTemplateRect& Print)
    {
        TRecorder recorder;
        recorder.Scale = (Print.Right - Print.Left) / TEMPLATE_DESIGN_WIDTH;
        recorder.LogoHeight = LogoHeight;
        gRecorder = &recorder;
        const TTemplateRect page{0, 0, Print.Right + Print.Left, Print.Bottom + Print.Top};
        TPage result;
        result.More = Render(Index, &Print, &page, recorder.Scale, &RecordingCallback) != 0;
        gRecorder = nullptr;
        result.Calls = std::move(recorder.Calls);
        return result;
    }

    // Every page of a rendering, at most Max.
    std::vector<TPage> All(const TTreeFilerNode& Data, const TTemplateRect& Print, int Max = 500)
    {
        Start(Data);
        std::vector<TPage> pages;
        do
            pages.push_back(Page(int(pages.size()), Print));
        while (pages.back().More && int(pages.size()) < Max);
        Finalize();
        return pages;
    }

    TInitializeTemplate Initialize = nullptr;
    TRenderPage Render = nullptr;
    TFinalizeTemplate Finalize = nullptr;
    TTemplateGetInfo GetInfo = nullptr;
    int LogoHeight = -1;

private:
    void* fHandle = nullptr;
};

// A4 at 300 dpi with 5 % margins: Scale 5.44.
const TTemplateRect A4Print{124, 175, 2356, 3333};

std::unique_ptr<TTreeFilerNode> InvoiceData(int Layout, int VAT, int Activities, int Summaries, int Items)
{
    auto d = TTreeFilerNode::Create();
    d->WriteString(QStringLiteral("Number"), QStringLiteral("2024-017"));
    d->WriteString(QStringLiteral("ClientName"), QStringLiteral("Crème Brûlée Café"));
    d->WriteString(QStringLiteral("ClientAddress"), QStringLiteral("12 Elm Street"));
    d->WriteString(QStringLiteral("ClientAddress2"), QStringLiteral("62701 Springfield"));
    d->WriteString(QStringLiteral("ClientAddress2US"), QStringLiteral("Springfield, IL   62701"));
    d->WriteDouble(QStringLiteral("Date"), 45626);  // 30 November 2024
    d->WriteString(QStringLiteral("Memo"), QStringLiteral("Order 55\r\nSecond line\r\nThird line"));
    d->WriteString(QStringLiteral("Currency"), QStringLiteral("€"));
    for (int i = 0; i < Activities; ++i) {
        TTreeFilerNode* a = d->AddUnChecked(QStringLiteral("Activity"), i);
        // Nine characters: as wide as the date column holds at these metrics, so a row is one line.
        a->WriteString(QStringLiteral("Date"), QStringLiteral("4-11-2024"));
        a->WriteString(QStringLiteral("Description"), QStringLiteral("Act %1").arg(i));
        a->WriteString(QStringLiteral("Task"), QStringLiteral("Work"));
        a->WriteDouble(QStringLiteral("Hours"), 1.5);
        a->WriteDouble(QStringLiteral("Price"), 80);
        a->WriteDouble(QStringLiteral("VAT"), 0.21);
        a->WriteDouble(QStringLiteral("Total"), 120);
    }
    for (int i = 0; i < Summaries; ++i) {
        TTreeFilerNode* s = d->AddUnChecked(QStringLiteral("Summary"), i);
        s->WriteString(QStringLiteral("Description"), QStringLiteral("Sum %1").arg(i));
        s->WriteString(QStringLiteral("Task"), QStringLiteral("Work"));
        s->WriteDouble(QStringLiteral("Hours"), 10.25);
        s->WriteDouble(QStringLiteral("Price"), 80);
        s->WriteDouble(QStringLiteral("VAT"), 0.21);
        s->WriteDouble(QStringLiteral("Total"), 820);
    }
    for (int i = 0; i < Items; ++i) {
        TTreeFilerNode* it = d->AddUnChecked(QStringLiteral("Item"), i);
        it->WriteString(QStringLiteral("ItemUnit"), QStringLiteral("pcs"));
        it->WriteString(QStringLiteral("Description"), QStringLiteral("Item %1").arg(i));
        // Every second item is text only.
        it->WriteString(QStringLiteral("Task"), i % 2 ? QString() : QStringLiteral("Licence"));
        if (i % 2 == 0) {
            it->WriteDouble(QStringLiteral("Amount"), 3);
            it->WriteDouble(QStringLiteral("Price"), 12.5);
            it->WriteDouble(QStringLiteral("VAT"), 0.09);
            it->WriteDouble(QStringLiteral("Total"), 37.5);
        }
    }
    d->WriteDouble(QStringLiteral("TotalExclVAT"), 1234.5);
    d->WriteDouble(QStringLiteral("TotalVAT"), 259.25);
    d->WriteDouble(QStringLiteral("TotalIncVAT"), 1493.75);
    d->WriteDouble(QStringLiteral("TotalHours"), 12.5);
    d->WriteDouble(QStringLiteral("TotalEuroHours"), 1000);
    d->WriteString(QStringLiteral("Company"), QStringLiteral("Velvet Labs"));
    d->WriteString(QStringLiteral("Representative"), QStringLiteral("Ana Ruiz"));
    d->WriteString(QStringLiteral("Address1"), QStringLiteral("1 Main St"));
    d->WriteString(QStringLiteral("Address2"), QStringLiteral("1000 AB Amsterdam"));
    d->WriteString(QStringLiteral("TaxID"), QStringLiteral("NL123"));
    d->WriteString(QStringLiteral("Phone"), QStringLiteral("+31 20 1234567"));
    d->WriteString(QStringLiteral("PaymentInformation"),
                   QStringLiteral("Pay within 14 days|  IBAN NL00 BANK 0123 |  Thank you\r\nKvK 1234|  BIC BANKNL2A"));
    d->WriteInteger(QStringLiteral("InvoiceLayout"), Layout);
    d->WriteInteger(QStringLiteral("VATOptions"), VAT);
    return d;
}

QString LogText(const std::vector<TPage>& Pages)
{
    QString text;
    for (size_t i = 0; i < Pages.size(); ++i) {
        text += QStringLiteral("=== page %1 (%2)\n").arg(i).arg(Pages[i].More ? QStringLiteral("more") : QStringLiteral("last"));
        for (const TCall& c : Pages[i].Calls)
            text += CallText(c) + QLatin1Char('\n');
    }
    // The date and decimal separator follow the machine's conventions: the plug-in installs the
    // system locale's when it is loaded.
    const TFormatSettings machine = TFormatSettings::FromLocale(QLocale::system());
    text.replace(DateToStr(45626, machine), QStringLiteral("<date>"));
    if (machine.DecimalSeparator != QLatin1Char('.'))
        text.replace(QRegularExpression(QStringLiteral("(\\d)%1(\\d)").arg(QRegularExpression::escape(machine.DecimalSeparator))),
                     QStringLiteral("\\1.\\2"));
    return text;
}

void ExpectGolden(const QString& Name, const QString& Actual)
{
    QFile f(DataDir + Name);
    if (qEnvironmentVariableIntValue("ZENTAVO_UPDATE_GOLDEN") == 1) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Actual.toUtf8());
        return;
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << Name.toStdString();
    EXPECT_EQ(QString::fromUtf8(f.readAll()).toStdString(), Actual.toStdString()) << Name.toStdString();
}

// The y of each text drawn on a page, by text.
std::vector<int> TextYs(const TPage& Page, const QString& Prefix)
{
    std::vector<int> ys;
    for (const TCall& c : Page.Calls)
        if (c.Op == opText && c.Text.startsWith(Prefix))
            ys.push_back(c.B);
    return ys;
}

int CountTexts(const std::vector<TPage>& Pages, const QString& Prefix)
{
    int n = 0;
    for (const TPage& p : Pages)
        n += int(TextYs(p, Prefix).size());
    return n;
}

class InvoiceLindraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TreeFilerUTF8Mode = true;
        ASSERT_TRUE(fLindra.Loaded()) << "InvoiceLindra.so not found in " << TemplatesDir.toStdString();
    }
    TLindra fLindra;
};

// ---- tests ----------------------------------------------------------------------------------

TEST_F(InvoiceLindraTest, GoldenCallLogsForLayoutsAndVATOptions)
{
    struct Case
    {
        int Layout, VAT;
        const char* File;
    };
    for (const Case& c : {Case{0, 0, "layout0-vat0.txt"}, Case{1, 1, "layout1-vat1.txt"}, Case{2, 2, "layout2-vat2.txt"}}) {
        const auto data = InvoiceData(c.Layout, c.VAT, 3, 2, 3);
        const std::vector<TPage> pages = fLindra.All(*data, A4Print);
        ExpectGolden(QString::fromLatin1(c.File), LogText(pages));
    }
}

// A word of the client's name or address wider than its column under "BILL TO:" breaks onto
// the next line between its letters (never inside a letter and its accent): on every page of
// every layout each line fits its column, ending the tables' column gap before "SHIP TO:", and
// the name and address print whole, uncut.
TEST_F(InvoiceLindraTest, ALongWordOfTheClientBreaksWithinItsColumnAndPrintsWhole)
{
    const QString name = QStringLiteral("Rijnmondhavenlogistiekbedrijfsonderneming Zuid-Holland B.V.");
    // Decomposed accents: a letter and its mark stay together.
    const QString address = QStringLiteral("De\u0301le\u0301gationge\u0301ne\u0301raledesportsde\u0301partementaux 12");
    const QString address2 = QStringLiteral("3199 LZ Maasvlakte-Rotterdam-Europoort-Containerterminal");
    for (const int layout : {0, 1, 2}) {
        SCOPED_TRACE(layout);
        auto data = InvoiceData(layout, 1, 40, 3, 3);
        data->WriteString(QStringLiteral("ClientName"), name);
        data->WriteString(QStringLiteral("ClientAddress"), address);
        data->WriteString(QStringLiteral("ClientAddress2"), address2);
        const std::vector<TPage> pages = fLindra.All(*data, A4Print);
        ASSERT_GE(pages.size(), layout == 0 ? 1u : 2u);
        for (size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE(p);
            // The client block: the texts at the left edge from "Same as recipient" to the table.
            const std::vector<TCall>& calls = pages[p].Calls;
            size_t at = 0;
            while (at < calls.size() && !(calls[at].Op == opText && calls[at].Text == QStringLiteral("Same as recipient")))
                ++at;
            ASSERT_LT(at, calls.size());
            const int shipTo = calls[at].A;
            const int gap = int(std::lround((A4Print.Right - A4Print.Left) * 0.02));
            int fontHeight = 0;
            QString printed;
            int lines = 0;
            for (size_t i = 0; i < calls.size(); ++i) {
                const TCall& c = calls[i];
                if (c.Op == opFont)
                    fontHeight = c.ResOut;
                if (i > at && c.Op == opFillRect)
                    break;
                if (i <= at || c.Op != opText || c.A != A4Print.Left)
                    continue;
                // Within its box: the recorder's characters are half the font's height wide.
                EXPECT_LE(int(c.Text.size()) * fontHeight / 2, c.D) << c.Text.toStdString();
                EXPECT_LE(c.A + c.D, shipTo - gap) << c.Text.toStdString();
                EXPECT_FALSE(c.Text.endsWith(QChar(0x2026))) << c.Text.toStdString();
                EXPECT_FALSE(c.Text.front().isMark()) << c.Text.toStdString();
                printed += c.Text;
                ++lines;
            }
            const auto squeezed = [](QString Text) { return Text.remove(QLatin1Char(' ')); };
            EXPECT_EQ(squeezed(printed).toStdString(), squeezed(name + address + address2).toStdString());
            EXPECT_GE(lines, 9);
        }
    }
}

TEST_F(InvoiceLindraTest, ColumnTable)
{
    TInvoiceLindra::TColumn act[7], item[7];
    const auto cols = [](const TInvoiceLindra::TColumn (&c)[7], int skip) {
        QStringList s;
        for (int i = 0; i < 7; ++i)
            if (i != skip)
                s << QStringLiteral("%1-%2").arg(c[i].Left).arg(c[i].Right);
        return s.join(QLatin1Char(' '));
    };
    TInvoiceLindra::ComputeColumns(0, 1000, 1, act, item);
    EXPECT_EQ(cols(act, -1), QStringLiteral("0-150 150-400 420-520 540-640 660-760 780-880 900-1000"));
    EXPECT_EQ(cols(item, -1), QStringLiteral("0-280 300-400 420-520 540-640 660-760 780-880 900-1000"));
    for (int vat : {0, 2}) {
        TInvoiceLindra::ComputeColumns(0, 1000, vat, act, item);
        EXPECT_EQ(cols(act, 5), QStringLiteral("0-150 150-520 540-640 660-760 780-880 900-1000"));
        EXPECT_EQ(cols(item, 5), QStringLiteral("0-400 420-520 540-640 660-760 780-880 900-1000"));
    }
    TInvoiceLindra::ComputeColumns(100, 1000, 1, act, item);
    EXPECT_EQ(act[6].Left, 1000);
    EXPECT_EQ(act[0].Right, 250);

    // A column narrower than its widest figure widens to the left, the columns beside it move
    // along and the description gives the room, down to its least width.
    const int need[7] = {0, 0, 0, 0, 0, 0, 150};
    const int huge[7] = {0, 0, 0, 0, 0, 0, 1000};
    TInvoiceLindra::ComputeColumns(0, 1000, 1, act, item);
    TInvoiceLindra::WidenColumns(act, need, 1, 100);
    EXPECT_EQ(cols(act, -1), QStringLiteral("0-150 150-350 370-470 490-590 610-710 730-830 850-1000"));
    TInvoiceLindra::ComputeColumns(0, 1000, 1, act, item);
    TInvoiceLindra::WidenColumns(act, huge, 1, 100);
    EXPECT_EQ(cols(act, -1), QStringLiteral("0-150 150-250 270-370 390-490 510-610 630-730 750-1000"));
    TInvoiceLindra::ComputeColumns(0, 1000, 0, act, item);
    TInvoiceLindra::WidenColumns(item, need, 0, 100);
    EXPECT_EQ(cols(item, 5), QStringLiteral("0-350 370-470 490-590 610-710 730-830 850-1000"));
}

TEST_F(InvoiceLindraTest, ManyRowsPaginateWithoutRunningUnderTheFoot)
{
    struct Case
    {
        int Layout;
        const char* Row;      // prefix of the row texts
        const char* Title;    // bar title of the pages with the rows
        const char* FootText; // first text of the foot on those pages
    };
    for (const Case& c : {Case{1, "Act ", "INVOICE", "Total excl VAT: "}, Case{0, "Sum ", "INVOICE", "Total excl VAT: "},
                          Case{2, "Act ", "DETAILS", "12.50"}}) {
        const int rows = 230;
        const auto data = InvoiceData(c.Layout, 0, c.Layout == 0 ? 0 : rows, c.Layout == 1 ? 0 : rows, 0);
        const std::vector<TPage> pages = fLindra.All(*data, A4Print);
        ASSERT_GT(pages.size(), 3u) << c.Layout;
        EXPECT_FALSE(pages.back().More);
        // Every row once, in order.
        EXPECT_EQ(CountTexts(pages, QString::fromLatin1(c.Row)), rows) << c.Layout;
        int next = 0;
        for (const TPage& p : pages)
            for (const TCall& call : p.Calls)
                if (call.Op == opText && call.Text.startsWith(QString::fromLatin1(c.Row))) {
                    EXPECT_EQ(call.Text, QString::fromLatin1(c.Row) + QString::number(next++));
                }
        for (size_t i = 0; i < pages.size(); ++i) {
            const TPage& p = pages[i];
            const std::vector<int> rowYs = TextYs(p, QString::fromLatin1(c.Row));
            if (rowYs.empty())
                continue;
            EXPECT_EQ(TextYs(p, QString::fromLatin1(c.Title)).size(), 1u);
            const std::vector<int> foot = TextYs(p, QString::fromLatin1(c.FootText));
            ASSERT_EQ(foot.size(), 1u) << "page " << i;
            // The foot starts with its accent line one pad above its first text.
            const int cell = int(std::lround(10 * (A4Print.Right - A4Print.Left) / TEMPLATE_DESIGN_WIDTH * 1.2));
            const int pad = cell / 4;
            EXPECT_LE(rowYs.back() + cell + pad, foot[0] - pad) << "page " << i;
            // The page's rows fill it: one more would not have fitted above the foot.
            if (i + 1 < pages.size() && !TextYs(pages[i + 1], QString::fromLatin1(c.Row)).empty()) {
                const int footHeight = A4Print.Bottom - (foot[0] - pad);
                EXPECT_GT(rowYs.back() + 2 * (cell + 2 * pad), A4Print.Bottom - footHeight + cell) << "page " << i;
            }
        }
    }
}

TEST_F(InvoiceLindraTest, PageStateEdgeCases)
{
    // Layout 0: summaries then items on one page, the last.
    auto pages = fLindra.All(*InvoiceData(0, 0, 0, 3, 2), A4Print);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(TextYs(pages[0], QStringLiteral("DESCRIPTION")).size(), 1u);
    EXPECT_EQ(TextYs(pages[0], QStringLiteral("Sum ")).size(), 3u);
    // Layout 2 without activities: the details page has no table, only header and foot.
    pages = fLindra.All(*InvoiceData(2, 0, 0, 1, 0), A4Print);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[0].More);
    EXPECT_EQ(TextYs(pages[1], QStringLiteral("DETAILS 2024-017")).size(), 1u);
    EXPECT_TRUE(TextYs(pages[1], QStringLiteral("Date")).empty());
    EXPECT_EQ(TextYs(pages[1], QStringLiteral("12.50")).size(), 1u);
    // A header taller than the page still lets every page draw a row: the rendering ends.
    const TTemplateRect tiny{0, 0, 410, 300};
    pages = fLindra.All(*InvoiceData(1, 0, 5, 0, 0), tiny);
    EXPECT_EQ(pages.size(), 5u);
    EXPECT_FALSE(pages.back().More);
}

TEST_F(InvoiceLindraTest, PaymentLinesAndLogo)
{
    auto data = InvoiceData(0, 2, 0, 0, 0);
    data->WriteString(QStringLiteral("PaymentInformation"), QStringLiteral("a|b|c|d\r\nsingle"));
    fLindra.LogoHeight = 900;
    const TPage page = fLindra.All(*data, A4Print)[0];
    // More than three parts: the whole line at L; the foot line one line per text above B.
    bool whole = false;
    for (const TCall& c : page.Calls)
        if (c.Op == opText && c.Text == QStringLiteral("a|b|c|d"))
            whole = c.A == A4Print.Left && c.C == 0;
    EXPECT_TRUE(whole);
    // A tall logo pushes the accent bar down below it.
    for (const TCall& c : page.Calls)
        if (c.Op == opFillRect) {
            EXPECT_GE(c.B, A4Print.Top + 900);
            break;
        }
    const std::vector<int> total = TextYs(page, QStringLiteral("Total:"));
    EXPECT_EQ(total.size(), 1u);  // VAT option 2: one total line
}

TEST_F(InvoiceLindraTest, InformationKinds)
{
    std::vector<char16_t> buffer(TEMPLATE_INFO_BUFFER_SIZE, 0);
    const auto ask = [&](int kind) {
        std::fill(buffer.begin(), buffer.end(), 0);
        fLindra.GetInfo(kind, buffer.data());
        return QString::fromUtf16(buffer.data());
    };
    EXPECT_EQ(ask(0), QString());
    EXPECT_EQ(ask(3), QStringLiteral("Color=15780518"));
    EXPECT_EQ(ask(4), QStringLiteral("Color"));
    EXPECT_EQ(ask(1), QString());
}

TEST_F(InvoiceLindraTest, SecondInitializeStartsAgain)
{
    fLindra.Start(*InvoiceData(2, 0, 4, 1, 0));
    EXPECT_TRUE(fLindra.Page(0, A4Print).More);
    auto other = InvoiceData(0, 0, 0, 1, 0);
    other->WriteString(QStringLiteral("Number"), QStringLiteral("B-2"));
    other->WriteString(QStringLiteral("Field0"), QStringLiteral("255"));
    fLindra.Start(*other);
    const TPage page = fLindra.Page(0, A4Print);
    EXPECT_FALSE(page.More);
    EXPECT_EQ(TextYs(page, QStringLiteral("INVOICE B-2")).size(), 1u);
    // Field0 is the accent colour of the bar.
    for (const TCall& c : page.Calls)
        if (c.Op == opBrush && c.D == 1) {
            EXPECT_EQ(c.C, 255);
            break;
        }
    fLindra.Finalize();
    // Rendering after Finalize or with nothing: empty values, no crash.
    EXPECT_FALSE(fLindra.Page(0, A4Print).More);
    fLindra.Initialize(nullptr);
    EXPECT_FALSE(fLindra.Page(0, A4Print).More);
    fLindra.Initialize(u"<not xml");
    EXPECT_FALSE(fLindra.Page(0, A4Print).More);
    fLindra.Finalize();
}

// ---- through the real host and fonts -------------------------------------------------------------

// Renders every page onto its own A4 recording device; the number of pages.
int RecordPages(TZentavoTemplate& Renderer, const QRect& Print, std::vector<std::unique_ptr<TRecordingPaintDevice>>& Devices)
{
    std::vector<std::unique_ptr<QPainter>> painters;
    return Renderer.RenderPages([&](int, TTemplatePageRenderer::TPageTarget& t) {
        Devices.push_back(std::make_unique<TRecordingPaintDevice>(827, 1169));
        painters.push_back(std::make_unique<QPainter>(Devices.back().get()));
        t.Canvas = painters.back().get();
        t.PageRect = QRect(0, 0, 827, 1169);
        t.PrintRect = Print;
        return true;
    });
}

// No two texts of a page share any ink box, and every text stays within the print area's width.
void ExpectNoTextOverlaps(const std::vector<TRecordedText>& Texts, const QRect& Print)
{
    // Each box is measured once: a page of long texts has hundreds, and every pair is compared.
    std::vector<std::pair<size_t, QRectF>> boxes;
    for (size_t i = 0; i < Texts.size(); ++i) {
        const TRecordedText& t = Texts[i];
        if (t.Text.trimmed().isEmpty())
            continue;
        const QFontMetricsF m(t.Font);
        boxes.emplace_back(i, QRectF(t.Baseline.x(), t.Baseline.y() - m.ascent(), m.horizontalAdvance(t.Text),
                                     m.ascent() + m.descent()));
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
        const QRectF& a = boxes[i].second;
        const QString& text = Texts[boxes[i].first].Text;
        EXPECT_GE(a.left(), Print.left() - 0.5) << text.toStdString();
        EXPECT_LE(a.right(), Print.right() + 1.5) << text.toStdString();
        const QRectF inner = a.adjusted(0, 1, 0, -1);
        for (size_t j = i + 1; j < boxes.size(); ++j)
            if (inner.intersects(boxes[j].second.adjusted(0, 1, 0, -1)))
                ADD_FAILURE() << "overlap: " << text.toStdString() << " / " << Texts[boxes[j].first].Text.toStdString();
    }
}

// The built plug-in as the program's template host lists it: its index, -1 when it is not listed.
int LoadLindraThroughTheHost()
{
    InstallFontSubstitutions();
    TreeFilerUTF8Mode = true;
    TZentavoTemplate::SetTemplatesFolder(TemplatesDir);
    TZentavoTemplate::RefreshDLLList();
    QList<TZentavoTemplateItem> items;
    TZentavoTemplate::GetTemplates(rtInvoice, items);
    for (const auto& i : items)
        if (i.DisplayName == QStringLiteral("Lindra"))
            return i.Index;
    return -1;
}

TEST(InvoiceLindraHost, ListedAsLindraAndDrawsTheAccentBarWithAWhiteTitle)
{
    const int index = LoadLindraThroughTheHost();
    ASSERT_GE(index, 0);

    auto data = InvoiceData(1, 1, 4, 0, 2);
    TZentavoTemplate renderer(index, data.get());
    ASSERT_TRUE(renderer.InitializeTemplate());
    EXPECT_EQ(renderer.TemplateInfo(3), QStringLiteral("Color=15780518"));
    EXPECT_EQ(renderer.PDFFileName(), QStringLiteral("Invoice 2024-017 (Crème Brûlée Café).pdf"));

    // A4 at 100 dpi.
    QImage image(827, 1169, QImage::Format_RGB32);
    TRecordingPaintDevice recorder(827, 1169);
    image.fill(Qt::white);
    for (int pass = 0; pass < 2; ++pass) {
        QPaintDevice* device = pass == 0 ? static_cast<QPaintDevice*>(&image) : &recorder;
        QPainter painter(device);
        const int pages = renderer.RenderPages([&](int, TTemplatePageRenderer::TPageTarget& t) {
            t.Canvas = &painter;
            t.PageRect = QRect(0, 0, 827, 1169);
            t.PrintRect = QRect(41, 58, 745, 1053);
            return true;
        });
        EXPECT_EQ(pages, 1);
    }
    const auto& rects = recorder.Engine().Rects;
    ASSERT_GE(rects.size(), 2u);  // accent bar and table header
    const QRect bar = rects[0].Rect.toRect();
    EXPECT_EQ(bar.left(), 41);
    EXPECT_EQ(bar.width(), 745);
    EXPECT_EQ(rects[0].Color, QColor(0xA6, 0xCA, 0xF0));
    EXPECT_EQ(image.pixelColor(bar.left() + 2, bar.top() + 2), QColor(0xA6, 0xCA, 0xF0));
    // The title is white on the bar, inside it, at the left edge.
    const TRecordedText* title = nullptr;
    for (const auto& t : recorder.Engine().Texts)
        if (t.Text == QStringLiteral("INVOICE 2024-017"))
            title = &t;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Color, QColor(Qt::white));
    EXPECT_TRUE(title->Font.bold());
    EXPECT_EQ(title->Baseline.x(), 41);
    EXPECT_GT(title->Baseline.y(), bar.top());
    EXPECT_LT(title->Baseline.y(), bar.bottom());
    int white = 0;
    for (int x = 41; x < 41 + 100; ++x)
        for (int y = bar.top(); y <= bar.bottom(); ++y)
            white += image.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_GT(white, 20);
    if (qEnvironmentVariableIsSet("ZENTAVO_LINDRA_PAGE"))
        image.save(qEnvironmentVariable("ZENTAVO_LINDRA_PAGE"));
    TZentavoTemplate::UnloadLibrary();
    TZentavoTemplate::SetTemplatesFolder(QString());
}

// Payment information of two and three lines, on every page of a three-page invoice: the lines
// stack one under the other at the foot, and no text of a page overprints another.
TEST(InvoiceLindraHost, PaymentLinesStackAtTheFootOfEveryPage)
{
    const int index = LoadLindraThroughTheHost();
    ASSERT_GE(index, 0);

    const struct {
        QString payment;
        QStringList lines;  // the first part of each line, as drawn at the left
    } cases[] = {
        {QStringLiteral("Due within 14 days\r\nBIC COBADEFFXXX"), {"Due within 14 days", "BIC COBADEFFXXX"}},
        {QStringLiteral("Due within 14 days|IBAN DE00 1234|Thank you\r\nBIC COBADEFFXXX\r\nKvK 1234"),
         {"Due within 14 days", "BIC COBADEFFXXX", "KvK 1234"}},
    };
    const QRect print(41, 58, 745, 1053);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payment.toStdString());
        auto data = InvoiceData(2, 1, 70, 3, 4);
        data->WriteString(QStringLiteral("PaymentInformation"), c.payment);
        TZentavoTemplate renderer(index, data.get());
        ASSERT_TRUE(renderer.InitializeTemplate());
        std::vector<std::unique_ptr<TRecordingPaintDevice>> devices;
        const int pages = RecordPages(renderer, print, devices);
        EXPECT_GE(pages, 3);
        for (int p = 0; p < pages; ++p) {
            SCOPED_TRACE(p);
            const auto& texts = devices[size_t(p)]->Engine().Texts;
            std::vector<double> ys;
            double height = 0;
            for (const QString& line : c.lines)
                for (const TRecordedText& t : texts)
                    if (t.Text == line) {
                        ys.push_back(t.Baseline.y());
                        height = QFontMetricsF(t.Font).ascent() + QFontMetricsF(t.Font).descent();
                    }
            ASSERT_EQ(ys.size(), size_t(c.lines.size()));
            for (size_t i = 1; i < ys.size(); ++i)
                EXPECT_GE(ys[i] - ys[i - 1], height * 0.9);
            EXPECT_LE(ys.back(), print.bottom());
            ExpectNoTextOverlaps(texts, print);
        }
    }
    TZentavoTemplate::UnloadLibrary();
    TZentavoTemplate::SetTemplatesFolder(QString());
}

// Counts Text in Page's texts read in drawing order, a whole word at its start.
int Occurrences(const QString& Page, const QString& Text)
{
    const QRegularExpression re(QStringLiteral("(?<!\\w)") + QRegularExpression::escape(Text.simplified()));
    int n = 0;
    for (auto it = re.globalMatch(Page); it.hasNext(); it.next())
        ++n;
    return n;
}

// A layout and VAT option of the invoice (one test each: a layout of the longest texts takes
// minutes on a busy machine).
class InvoiceLindraHostLongest : public ::testing::TestWithParam<std::pair<int, int>>
{
};

// The longest texts in every column, block and header line, and figures as wide as an invoice
// gets: on every page of every layout no two texts overlap and none leaves the print area; every
// text a client needs is on the page in full, wrapped within its column, and the figures keep
// the size of their row.
TEST_P(InvoiceLindraHostLongest, TextsWrapAndNeverOverprint)
{
    const int index = LoadLindraThroughTheHost();
    ASSERT_GE(index, 0);
    // Rows and payment lines of 230 characters; header lines of 110, as long as a name or an
    // address gets.
    const QString words = QStringLiteral("deploy write support test write design review release ");
    const QString longText = words.repeated(4);
    const auto text = [&](const QString& Key) { return Key + QLatin1Char(' ') + longText; };
    const auto line = [&](const QString& Key) { return Key + QLatin1Char(' ') + words.repeated(2); };
    const QRect print(41, 58, 745, 1053);
    const QStringList header = {"ClientName", "ClientAddress", "ClientAddress2", "Company", "Representative",
                                "Address1", "Address2", "TaxID", "Phone"};
    const QStringList payment = {"PayA", "PayB", "PayC", "PayD", "PayE", "PayF", "PayG"};
    const auto [layout, vat] = GetParam();
    SCOPED_TRACE(QStringLiteral("layout %1, VAT %2").arg(layout).arg(vat).toStdString());
    auto data = InvoiceData(layout, vat, 57, 12, 12);
    for (const QString& key : header)
        data->WriteString(key, line(key));
    data->WriteString(QStringLiteral("Currency"), QStringLiteral("CHF"));
    data->WriteString(QStringLiteral("Memo"), line(QStringLiteral("MemoA")) + QStringLiteral("\r\n") + line(QStringLiteral("MemoB")));
    data->WriteString(QStringLiteral("PaymentInformation"),
                      text("PayA") + QLatin1Char('|') + text("PayB") + QStringLiteral("\r\n") + text("PayC") + QLatin1Char('|')
                          + text("PayD") + QLatin1Char('|') + text("PayE") + QStringLiteral("\r\nPayF|") + text("PayG"));
    int rows[3] = {};  // rows drawn with a description, a task, a unit
    for (const QString& list : {QStringLiteral("Activity"), QStringLiteral("Summary"), QStringLiteral("Item")}) {
        // Details print with layouts 1 and 2, the summary with 0 and 2.
        const bool drawn = list == QStringLiteral("Item") || (list == QStringLiteral("Activity") ? layout != 0 : layout != 1);
        for (int i = 0; i <= data->GetNodesMax(list); ++i) {
            TTreeFilerNode* row = data->GetNodes(list, i);
            const bool task = !row->ReadString(QStringLiteral("Task"), QString()).isEmpty();
            int k = 0;
            for (const char* key : {"Description", "Task", "ItemUnit"}) {
                const QString name = QString::fromLatin1(key);
                if (row->NodeExists(name) && !row->ReadString(name, QString()).isEmpty()) {
                    row->WriteString(name, text(name));
                    rows[k] += drawn && (k == 0 || task);
                }
                ++k;
            }
            for (const char* key : {"Hours", "Amount", "Price", "Total"})
                if (row->NodeExists(QString::fromLatin1(key)))
                    row->WriteDouble(QString::fromLatin1(key), 12345678.91);
            if (row->NodeExists(QStringLiteral("VAT")))
                row->WriteDouble(QStringLiteral("VAT"), 0.215);
        }
    }
    for (const char* key : {"TotalExclVAT", "TotalVAT", "TotalIncVAT", "TotalHours", "TotalEuroHours"})
        data->WriteDouble(QString::fromLatin1(key), 123456789.12);
    TZentavoTemplate renderer(index, data.get());
    ASSERT_TRUE(renderer.InitializeTemplate());
    std::vector<std::unique_ptr<TRecordingPaintDevice>> devices;
    const int pages = RecordPages(renderer, print, devices);
    EXPECT_GE(pages, layout == 0 ? 1 : 3);
    QString all;
    int figures = 0;
    for (int p = 0; p < pages; ++p) {
        SCOPED_TRACE(p);
        const auto& texts = devices[size_t(p)]->Engine().Texts;
        ExpectNoTextOverlaps(texts, print);
        QString page;
        for (const TRecordedText& t : texts) {
            page += t.Text + QLatin1Char(' ');
            // Only the invoice number in the title bar gives way to the date.
            if (!t.Text.startsWith(QStringLiteral("INVOICE ")) && !t.Text.startsWith(QStringLiteral("DETAILS "))) {
                EXPECT_FALSE(t.Text.endsWith(QChar(0x2026))) << t.Text.toStdString();
            }
            if (!t.Text.contains(QStringLiteral("12345678")))
                continue;
            // A figure has the size of the texts beside it.
            ++figures;
            for (const TRecordedText& other : texts) {
                if (std::abs(other.Baseline.y() - t.Baseline.y()) < 0.5 && other.Text.startsWith(QStringLiteral("Description"))) {
                    EXPECT_EQ(other.Font.pixelSize(), t.Font.pixelSize()) << t.Text.toStdString();
                }
            }
        }
        page = page.simplified();
        for (const QString& key : header)
            EXPECT_EQ(Occurrences(page, line(key)), 1) << key.toStdString();
        for (const QString& key : payment)
            EXPECT_EQ(Occurrences(page, key == QStringLiteral("PayF") ? key : text(key)), 1) << key.toStdString();
        for (const QString& key : {QStringLiteral("MemoA"), QStringLiteral("MemoB")})
            EXPECT_EQ(Occurrences(page, line(key)), 1) << key.toStdString();
        all += page + QLatin1Char(' ');
    }
    // A row taller than a page's room goes on on the next page: every word of every cell is
    // printed once, as are the header and payment lines on every page.
    EXPECT_EQ(Occurrences(all, QStringLiteral("Description deploy")), rows[0]);
    EXPECT_EQ(Occurrences(all, QStringLiteral("Task deploy")), rows[1]);
    EXPECT_EQ(Occurrences(all, QStringLiteral("ItemUnit deploy")), rows[2]);
    const int perPage = 4 * 6 + 2 * (int(header.size()) + 2);  // six long payment parts, header and memo
    EXPECT_EQ(Occurrences(all, QStringLiteral("deploy")), 4 * (rows[0] + rows[1] + rows[2]) + perPage * pages);
    EXPECT_GT(figures, 0);
    TZentavoTemplate::UnloadLibrary();
    TZentavoTemplate::SetTemplatesFolder(QString());
}

INSTANTIATE_TEST_SUITE_P(Layouts, InvoiceLindraHostLongest,
                         ::testing::Values(std::pair{2, 1}, std::pair{1, 0}, std::pair{0, 2}, std::pair{2, 0}));

// ---- the figures a client checks by hand --------------------------------------------------------

// The texts of one page by baseline, left to right: the lines of the page as a reader sees them.
std::map<int, std::vector<const TRecordedText*>> PrintedLines(const std::vector<TRecordedText>& Texts)
{
    std::map<int, std::vector<const TRecordedText*>> lines;
    for (const TRecordedText& t : Texts)
        if (!t.Text.trimmed().isEmpty())
            lines[int(std::lround(t.Baseline.y()))].push_back(&t);
    for (auto& [y, texts] : lines)
        std::sort(texts.begin(), texts.end(), [](const auto* a, const auto* b) { return a->Baseline.x() < b->Baseline.x(); });
    return lines;
}

// A printed figure (not a percentage) in the machine's decimal form.
bool PrintedNumber(const QString& Text, double& Value)
{
    static const TFormatSettings machine = TFormatSettings::FromLocale(QLocale::system());
    return !Text.contains(QLatin1Char('%')) && TryStrToFloat(Text, Value, machine);
}

class InvoiceFiguresTest : public RootTest
{
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        TreeFilerUTF8Mode = true;
        fIndex = LoadLindraThroughTheHost();
        ASSERT_GE(fIndex, 0);
        root->SetCurrency(QStringLiteral("£"));
        project = AddProject(QStringLiteral("Harbour"));
    }
    void TearDown() override
    {
        TZentavoTemplate::UnloadLibrary();
        TZentavoTemplate::SetTemplatesFolder(QString());
        RootTest::TearDown();
    }

    // Every page of the invoice in one layout, with the VAT column.
    std::vector<std::unique_ptr<TRecordingPaintDevice>> Render(TZentavoInvoice* Invoice, int Layout, int VAT = 1)
    {
        auto data = TTreeFilerNode::Create();
        FillInvoiceRenderData(data.get(), Invoice);
        data->WriteInteger(QStringLiteral("InvoiceLayout"), Layout);
        data->WriteInteger(QStringLiteral("VATOptions"), VAT);
        TZentavoTemplate renderer(fIndex, data.get());
        EXPECT_TRUE(renderer.InitializeTemplate());
        std::vector<std::unique_ptr<TRecordingPaintDevice>> devices;
        RecordPages(renderer, QRect(41, 58, 745, 1053), devices);
        return devices;
    }

    int fIndex = -1;
    TZentavoProject* project = nullptr;
};

// Invoices of one and a hundred activities at three VAT rates, prices of three decimals and
// durations with seconds, plus an amount line, in the three layouts: on every page each table
// row's hours x price gives its amount (a detail row to within the cent the line's rounding
// leaves it), the rows of each table add up to the totals printed under them, the VAT is taken
// per rate from the printed net and the gross is net plus VAT, the same figures on every page.
TEST_F(InvoiceFiguresTest, PrintedLinesAddUpAndMultiplyInEveryLayout)
{
    struct Rate
    {
        const char* Task;
        double Price, VAT;
    };
    const Rate rates[] = {{"Consulting", 75.125, 0.2}, {"Meet & Greet", 39.995, 0.05}, {"Travel", 60.5, 0}};
    for (const Rate& r : rates) {
        TZentavoTask* t = root->Tasks()->Add(QString::fromLatin1(r.Task));
        t->SetPrice(r.Price);
        t->SetVAT(r.VAT);
    }
    for (const int count : {1, 100}) {
        TZentavoInvoice* invoice = root->Invoices()->AddNew(QStringLiteral("INV-%1").arg(count));
        for (int i = 0; i < count; ++i) {
            const Rate& r = rates[i % 3];
            TZentavoActivity* a = AddEntry(project, clock - 40 + i * 0.3, 1 + (i * 7919 % 14400) / 3600.0,
                                           QString::fromLatin1(r.Task), r.Price);
            a->SetDescription(QStringLiteral("Work package"));
            a->SetInvoiceNumber(invoice->Number());
            invoice->Activities()->AddActivity(*a);
        }
        invoice->ComputeInvoiceEntries(true);
        TZentavoInvoiceItem* extra = invoice->Items()->Add();
        extra->SetItemType(iiuAmount);
        extra->SetItemUnit(QStringLiteral("pcs"));
        extra->SetDescription(QStringLiteral("Licences"));
        extra->SetTask(QStringLiteral("Travel"));
        extra->SetAmount(2.5);
        extra->SetPrice(12.345);
        extra->SetVAT(0.05);

        for (const int layout : {0, 1, 2}) {
            SCOPED_TRACE(QStringLiteral("%1 activities, layout %2").arg(count).arg(layout).toStdString());
            const auto pages = Render(invoice, layout);
            ASSERT_FALSE(pages.empty());
            // Sums over the tables of the invoice part and of the details part, in cents.
            qint64 invoiceRows = 0, detailRows = 0, detailHours = 0, summaryHours = 0;
            std::map<int, qint64> perRate;  // net by VAT rate in tenths of a percent
            qint64 net = -1, vat = -1, gross = -1, hoursTotal = -1, detailsTotal = -1;
            int rows = 0;
            for (const auto& page : pages) {
                bool details = false;
                for (const auto& [y, line] : PrintedLines(page->Engine().Texts)) {
                    if (line.front()->Text.startsWith(QStringLiteral("DETAILS ")))
                        details = true;
                    std::vector<double> figures;
                    double rate = -1;
                    bool dated = false;
                    for (const TRecordedText* t : line) {
                        double v = 0;
                        if (t->Text.endsWith(QLatin1Char('%')))
                            PrintedNumber(t->Text.chopped(1), rate);
                        else if (PrintedNumber(t->Text, v))
                            figures.push_back(v);
                        dated = dated || t->Text.contains(QRegularExpression(QStringLiteral("^\\d+\\D\\d+\\D\\d+$")));
                    }
                    const QString label = line.front()->Text;
                    const auto expectSame = [&](qint64& seen, double value) {
                        const qint64 cents = std::llround(value * 100);
                        if (seen >= 0) {
                            EXPECT_EQ(cents, seen) << label.toStdString();
                        }
                        seen = cents;
                    };
                    if (label == QStringLiteral("Total excl VAT: ")) {
                        ASSERT_EQ(figures.size(), 1u);
                        expectSame(net, figures[0]);
                    } else if (label == QStringLiteral("Total VAT: ")) {
                        expectSame(vat, figures.at(0));
                    } else if (label == QStringLiteral("Total incl VAT: ")) {
                        expectSame(gross, figures.at(0));
                    } else if (rate >= 0) {
                        // A table row: quantity, price, amount.
                        ASSERT_EQ(figures.size(), 3u) << label.toStdString();
                        ++rows;
                        const qint64 amount = std::llround(figures[2] * 100);
                        const qint64 product = std::llround(RoundMoney(figures[0] * figures[1]) * 100);
                        if (dated) {
                            EXPECT_LE(std::abs(amount - product), 1) << label.toStdString();
                        } else {
                            EXPECT_EQ(amount, product) << label.toStdString() << " " << figures[0] << " x " << figures[1];
                        }
                        if (details) {
                            detailRows += amount;
                            detailHours += std::llround(figures[0] * 100);
                        } else {
                            invoiceRows += amount;
                            perRate[int(std::lround(rate * 10))] += amount;
                            if (label != QStringLiteral("Licences"))
                                summaryHours += std::llround(figures[0] * 100);
                        }
                    } else if (details && figures.size() == 2) {
                        expectSame(hoursTotal, figures[0]);
                        expectSame(detailsTotal, figures[1]);
                    }
                }
            }
            const int summaries = int(invoice->Items()->Count()) - 1;
            EXPECT_EQ(rows, (layout == 1 ? count : summaries) + 1 + (layout == 2 ? count : 0));
            // Every table adds up to what is printed under it.
            EXPECT_EQ(invoiceRows, net);
            qint64 vatByRate = 0;
            for (const auto& [rate, cents] : perRate)
                vatByRate += std::llround(RoundMoney(double(cents) / 100 * rate / 1000) * 100);
            EXPECT_EQ(vat, vatByRate);
            EXPECT_EQ(gross, net + vat);
            EXPECT_EQ(net, std::llround(invoice->TotalExclVAT() * 100));
            EXPECT_EQ(vat, std::llround(invoice->TotalVAT() * 100));
            if (layout == 2) {
                EXPECT_EQ(detailRows, detailsTotal);
                EXPECT_EQ(detailsTotal, net - std::llround(extra->Total() * 100));
                EXPECT_EQ(detailHours, hoursTotal);
                EXPECT_EQ(summaryHours, hoursTotal);
            }
        }
    }
}

// Invoices made through the create-invoice model: what "Add Invoice..." offers is what the
// invoice, its render data and its document bill, line by line and in total. Each line bills its
// exact time in hours to the hundredth times its price, rounded once; the details printed under
// the lines add up to them in hours and amounts.
TEST_F(InvoiceFiguresTest, CreateInvoiceOffersWhatTheDocumentBills)
{
    struct Work
    {
        const char* Task;
        double Price, VAT;
        int Count;
        int Seconds;  // 0: 1 h to 5 h with minutes and seconds
    };
    struct Case
    {
        const char* What;
        std::vector<Work> Works;
        qint64 Net;  // cents; -1 when only the rules decide
    };
    const Case cases[] = {
        // 33 h 20 min: 33.33 h, not 100 x 0.33 h.
        {"100 calls of 20 min", {{"Calls", 100, 0.2, 100, 20 * 60}}, 333300},
        // 40 h 10 min: 40.17 h x 75.125 = 3,017.77125.
        {"30 of 1:20:20", {{"Consulting", 75.125, 0.2, 30, 4820}}, 301777},
        {"one second", {{"Calls", 100, 0.2, 1, 1}}, 0},
        {"three rates",
         {{"Consulting", 75.125, 0.2, 32, 0}, {"Meet & Greet", 39.995, 0.05, 32, 0}, {"Travel", 62.333333, 0, 31, 0}},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TZentavoProject* p = AddProject(QString::fromLatin1(c.What));
        CreateInvoice::TCreateInvoiceModel model(root);
        std::map<QString, double> worked;
        int n = 0;
        for (const Work& w : c.Works) {
            const QString task = QString::fromLatin1(w.Task);
            TZentavoTask* t = root->Tasks()->GetByName(task) ? root->Tasks()->GetByName(task) : root->Tasks()->Add(task);
            t->SetPrice(w.Price);
            t->SetVAT(w.VAT);
            for (int k = 0; k < w.Count; ++k, ++n) {
                const double hours = (w.Seconds ? w.Seconds : 3600 + n * 7919 % 14400) / 3600.0;
                TZentavoActivity* a = AddEntry(p, clock - 40 + n * 0.3, hours, task, w.Price);
                a->SetDescription(QStringLiteral("Work package"));
                model.Activities().Add(a);
                worked[task] += a->DurationHours();
            }
        }
        model.ComputeItems();
        // The dialog's lines: task, hours, price and amount, in cents and hundredths.
        struct Line
        {
            QString Task;
            qint64 Hours, Total;
            double Price;
            bool operator==(const Line&) const = default;
        };
        const auto lineOf = [](const TZentavoInvoiceItem& L) {
            return Line{L.Task(), std::llround(L.BilledAmount() * 100), std::llround(L.Total() * 100), L.Price()};
        };
        std::vector<Line> offered;
        for (const TZentavoInvoiceItem* item : model.InvoiceItems())
            if (model.ShowsItem(*item))
                offered.push_back(lineOf(*item));
        ASSERT_EQ(offered.size(), c.Works.size());
        for (const Line& l : offered) {
            const double exact = worked[l.Task];
            EXPECT_EQ(l.Hours, std::llround(exact * 100)) << l.Task.toStdString();
            EXPECT_EQ(l.Total, std::llround(RoundMoney(RoundHours(exact) * l.Price) * 100)) << l.Task.toStdString();
        }
        const TInvoiceTotals totals = model.Preview().Totals();
        const qint64 net = std::llround(totals.ExclVAT() * 100), vat = std::llround(totals.VAT() * 100);
        if (c.Net >= 0) {
            EXPECT_EQ(net, c.Net);
        }

        // OK, and the invoices page shows the invoice.
        TZentavoInvoice* invoice = model.Apply(QString(), nullptr);
        root->Invoices()->UpdateInvoiceItems(invoice);
        invoice->ComputeInvoiceEntries(false);
        invoice->UpdateActivityPrices();
        std::vector<Line> made;
        for (const TZentavoInvoiceItem* item : *invoice->Items())
            made.push_back(lineOf(*item));
        EXPECT_EQ(made, offered);
        EXPECT_EQ(std::llround(invoice->TotalExclVAT() * 100), net);
        EXPECT_EQ(std::llround(invoice->TotalVAT() * 100), vat);
        EXPECT_EQ(std::llround(invoice->TotalIncVAT() * 100), net + vat);

        auto data = TTreeFilerNode::Create();
        FillInvoiceRenderData(data.get(), invoice);
        std::vector<Line> rendered;
        for (const TTreeFilerNode* row : IndexedNodes(data.get(), QStringLiteral("Summary")))
            rendered.push_back(Line{row->ReadString(QStringLiteral("Task"), QString()),
                                    std::llround(row->ReadDouble(QStringLiteral("Hours"), -1) * 100),
                                    std::llround(row->ReadDouble(QStringLiteral("Total"), -1) * 100),
                                    row->ReadDouble(QStringLiteral("Price"), -1)});
        EXPECT_EQ(rendered, offered);
        EXPECT_EQ(std::llround(data->ReadDouble(QStringLiteral("TotalExclVAT"), -1) * 100), net);
        EXPECT_EQ(std::llround(data->ReadDouble(QStringLiteral("TotalIncVAT"), -1) * 100), net + vat);
        qint64 lineHours = 0;
        for (const Line& l : offered)
            lineHours += l.Hours;
        EXPECT_EQ(std::llround(data->ReadDouble(QStringLiteral("TotalHours"), -1) * 100), lineHours);
        EXPECT_EQ(std::llround(data->ReadDouble(QStringLiteral("TotalEuroHours"), -1) * 100), net);

        // The document with its lines and its details: the summary rows are the dialog's, the
        // details add up to them, the totals are the dialog's.
        qint64 summaryRow = 0, detailHours = 0, detailAmounts = 0, printedHours = -1, printedDetails = -1;
        qint64 printedNet = -1, printedGross = -1;
        for (const auto& page : Render(invoice, 2)) {
            bool details = false;
            for (const auto& [y, line] : PrintedLines(page->Engine().Texts)) {
                const QString label = line.front()->Text;
                if (label.startsWith(QStringLiteral("DETAILS ")))
                    details = true;
                std::vector<double> figures;
                bool rate = false;
                for (const TRecordedText* t : line) {
                    double v = 0;
                    if (t->Text.endsWith(QLatin1Char('%')))
                        rate = true;
                    else if (PrintedNumber(t->Text, v))
                        figures.push_back(v);
                }
                if (label == QStringLiteral("Total excl VAT: "))
                    printedNet = std::llround(figures.at(0) * 100);
                else if (label == QStringLiteral("Total incl VAT: "))
                    printedGross = std::llround(figures.at(0) * 100);
                else if (rate && figures.size() == 3 && details) {
                    detailHours += std::llround(figures[0] * 100);
                    detailAmounts += std::llround(figures[2] * 100);
                } else if (rate && figures.size() == 3) {
                    ASSERT_LT(size_t(summaryRow), offered.size());
                    const Line& l = offered[size_t(summaryRow++)];
                    EXPECT_EQ(std::llround(figures[0] * 100), l.Hours) << label.toStdString();
                    EXPECT_NEAR(figures[1], l.Price, 1e-9) << label.toStdString();
                    EXPECT_EQ(std::llround(figures[2] * 100), l.Total) << label.toStdString();
                } else if (details && figures.size() == 2) {
                    printedHours = std::llround(figures[0] * 100);
                    printedDetails = std::llround(figures[1] * 100);
                }
            }
        }
        EXPECT_EQ(summaryRow, qint64(offered.size()));
        EXPECT_EQ(printedNet, net);
        EXPECT_EQ(printedGross, net + vat);
        EXPECT_EQ(detailHours, lineHours);
        EXPECT_EQ(printedHours, lineHours);
        EXPECT_EQ(detailAmounts, net);
        EXPECT_EQ(printedDetails, net);
    }
}

}  // namespace

