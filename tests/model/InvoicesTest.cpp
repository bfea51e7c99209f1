#include "RootFixture.h"

#include "model/Invoices.h"
#include "platform/core/NumberText.h"
#include "storage/TreeFiler.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>
#include <random>
#include <string>
#include <vector>

namespace {

// Durations go through day fractions: amounts agree to well below a cent.
#define EXPECT_AMOUNT(a, b) EXPECT_NEAR(a, b, 1e-6)

class InvoiceTest : public RootTest
{
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        invoices = root->Invoices();
        project = AddProject("Alpha");
        TZentavoTask* work = root->Tasks()->Add("Work");
        work->SetPrice(10);
        work->SetVAT(0.21);
        work->SetIsDefault(true);
        TZentavoTask* setup = root->Tasks()->Add("Setup");
        setup->SetTaskType(ttFixPrice);
        setup->SetVAT(0.09);
        root->Tasks()->Add("Budget")->SetTaskType(ttBudget);
    }

    TZentavoInvoice* NewInvoice(const QString& number)
    {
        TZentavoInvoice* invoice = invoices->AddNew(number);
        return invoice;
    }

    // A billed activity: it carries the number and the invoice has a copy of it.
    TZentavoActivity* Bill(TZentavoInvoice* invoice, TZentavoProject* p, double hours, const QString& task = "Work",
                           double price = 10)
    {
        TZentavoActivity* a = AddEntry(p, clock - 1, hours, task, price);
        a->SetInvoiceNumber(invoice->Number());
        invoice->Activities()->AddActivity(*a);
        return a;
    }

    TZentavoInvoiceList* invoices = nullptr;
    TZentavoProject* project = nullptr;
};

TEST_F(InvoiceTest, RootHoldsTheListWithDefaults)
{
    ASSERT_NE(invoices, nullptr);
    EXPECT_EQ(root->InvoiceLinks(), invoices);
    EXPECT_TRUE(invoices->Use());
    EXPECT_EQ(invoices->FileNameFormat(), "Invoice [number] [description]");
    EXPECT_EQ(invoices->DefaultDuePeriod(), 14);
    EXPECT_EQ(invoices->FilterSettings(), "Status=7;OlderOneYear=1");
    EXPECT_EQ(invoices->ReportFilterSettings(), "Status=7;OlderOneYear=1");
    EXPECT_TRUE(invoices->OpenPDF());
    EXPECT_FALSE(invoices->FileNameUseUnderscore());
}

TEST_F(InvoiceTest, NewInvoiceNumbers)
{
    struct Case
    {
        std::vector<QString> existing;
        QString expected;
    };
    const std::vector<Case> cases = {
        {{}, "2024-00001"},
        {{"2025-00009"}, "2025-00010"},
        {{"2024-00041"}, "2024-00042"},
        {{"2024-00099"}, "2024-00100"},
        {{"2024-99999"}, "2025-00000"},
        {{"9", "10"}, "11"},
        {{"10", "9"}, "11"},
        {{"", "A7", ""}, "A8"},
        {{"INV"}, "INV1"},
        {{"INV", "INV1"}, "INV2"},
        {{"99", "00", "01"}, "02"},
        {{"a-9", "A-10", "a-11"}, "a-12"},
        {{"x9", "X0"}, "x1"},
        {{"X-9"}, "X-0"},
    };
    for (const Case& c : cases) {
        invoices->Clear();
        for (const QString& number : c.existing)
            invoices->Add()->SetNumber(number);
        EXPECT_EQ(invoices->ComputeNewInvoiceNumber(), c.expected) << c.expected.toStdString();
    }
}

TEST_F(InvoiceTest, NumberSearchEndsWithAnErrorWhenEveryNumberIsTaken)
{
    for (int i = 0; i < 10; ++i)
        invoices->Add()->SetNumber(QString::number(i));
    EXPECT_THROW(invoices->ComputeNewInvoiceNumber(), Exception);
}

TEST_F(InvoiceTest, AddNewFollowsTheLastInvoice)
{
    TZentavoInvoice* first = NewInvoice("");
    EXPECT_EQ(first->Number(), "2024-00001");
    EXPECT_NE(first->UID(), 0);
    EXPECT_EQ(first->Date(), clock);
    first->SetGrouping(iaPriceOnly);
    first->SetPreviewFields("Logo=1");
    first->SetPurchaseOrder("PO-4");
    first->SetDuePeriod(30);
    TZentavoInvoice* second = NewInvoice("");
    EXPECT_EQ(second->Number(), "2024-00002");
    EXPECT_NE(second->UID(), first->UID());
    EXPECT_EQ(second->Grouping(), iaPriceOnly);
    EXPECT_EQ(second->PreviewFields(), "Logo=1");
    EXPECT_EQ(second->PurchaseOrder(), "PO-4");
    EXPECT_EQ(second->DuePeriod(), 30);
    EXPECT_EQ(invoices->GetByName("2024-00002"), second);
    EXPECT_THROW(NewInvoice("2024-00001"), Exception);
}

TEST_F(InvoiceTest, ChangeInvoiceNumber)
{
    TZentavoInvoice* invoice = NewInvoice("A-1");
    NewInvoice("B-1");
    TZentavoActivity* mine = Bill(invoice, project, 1);
    TZentavoActivity* stray = AddEntry(project, clock - 2, 1);
    stray->SetInvoiceNumber("C-1");

    EXPECT_FALSE(invoice->ChangeInvoiceNumber("A-1"));
    EXPECT_FALSE(invoice->ChangeInvoiceNumber(""));
    EXPECT_FALSE(invoice->ChangeInvoiceNumber("b-1"));  // another invoice, case ignored
    EXPECT_FALSE(invoice->ChangeInvoiceNumber("c-1"));  // an activity carries it
    EXPECT_EQ(invoice->Number(), "A-1");
    EXPECT_EQ(mine->InvoiceNumber(), "A-1");

    EXPECT_TRUE(invoice->ChangeInvoiceNumber("a-1"));  // its own number in other case
    EXPECT_TRUE(invoice->ChangeInvoiceNumber("A-2"));
    EXPECT_EQ(invoice->Number(), "A-2");
    EXPECT_EQ(mine->InvoiceNumber(), "A-2");
    EXPECT_EQ(mine->Modified(), msModified);
    EXPECT_EQ(stray->InvoiceNumber(), "C-1");
    EXPECT_EQ(invoices->GetByName("a-2"), invoice);
    EXPECT_EQ(invoices->GetByName("A-1"), nullptr);
}

TEST_F(InvoiceTest, ComputeFileName)
{
    TZentavoClient* client = root->Clients()->AddNew();
    client->SetName("Acme");
    client->SetContact("Jo");
    struct Case
    {
        QString format;
        bool underscore;
        QString description;
        QString expected;
    };
    const QString number = "2024-00001";
    const std::vector<Case> cases = {
        {"", false, "Design", "Invoice 2024-00001 Design"},
        {"[Date] [NUMBER]", false, "", "2024-11-15 2024-00001"},
        {"[client] [clientnumber] [contact]", false, "", "Acme 000001 Jo"},
        {"Invoice [number] [description]", false, "a/b: c", "Invoice 2024-00001 ab c"},
        {"[description]", false, "<x>*?|\"\\y", "xy"},
        {"[description]", false, "[number]", "[number]"},
        {"Invoice [number] [unknown]", false, "", "Invoice 2024-00001 [unknown]"},
        {"Invoice [number] [description]", true, "my job", "Invoice_2024_00001_my_job"},
    };
    TZentavoInvoice* invoice = NewInvoice(number);
    invoice->SetClientNumber(client->Number());
    for (const Case& c : cases) {
        invoices->SetFileNameFormat(c.format);
        invoices->SetFileNameUseUnderscore(c.underscore);
        invoice->SetDescription(c.description);
        EXPECT_EQ(invoice->ComputeFileName(), c.expected) << c.format.toStdString();
    }
    invoices->SetFileNameFormat("[date]");
    invoice->SetDate(EncodeDate(1982, 2, 18));
    EXPECT_EQ(invoice->ComputeFileName(), "");
}

TEST_F(InvoiceTest, PrettyTextAndDuePeriod)
{
    TZentavoInvoice* invoice = NewInvoice("7");
    invoice->SetDescription("Design");
    invoice->SetStatus(isPaid);
    EXPECT_EQ(invoice->PrettyText(), "7 - Design (Paid)");
    EXPECT_FALSE(invoice->IsDraft());

    EXPECT_EQ(invoice->StoredDuePeriod(), -1);
    invoice->SetDuePeriod(14);
    EXPECT_EQ(invoice->StoredDuePeriod(), -1);
    invoices->SetDefaultDuePeriod(21);
    EXPECT_EQ(invoice->DuePeriod(), 21);
    invoice->SetDuePeriod(10);
    invoices->SetDefaultDuePeriod(30);
    EXPECT_EQ(invoice->DuePeriod(), 10);
}

TEST_F(InvoiceTest, CopiesTakeTheActivityAndItsTaskVAT)
{
    TZentavoInvoice* invoice = NewInvoice("1");
    TZentavoActivity* a = Bill(invoice, project, 1.5, "Setup", 80);
    a->SetDescription("Kick-off");
    invoice->Activities()->Clear();
    const TZentavoInvoiceActivity* copy = invoice->Activities()->AddActivity(*a);
    EXPECT_EQ(copy->Project(), project);
    EXPECT_EQ(copy->ProjectName(), "Alpha");
    EXPECT_EQ(copy->Description(), "Kick-off");
    EXPECT_EQ(copy->Task(), "Setup");
    EXPECT_EQ(copy->TaskType(), ttFixPrice);
    EXPECT_AMOUNT(copy->Amount(), 1.5);
    EXPECT_AMOUNT(copy->Duration(), 1.5 / 24);
    EXPECT_EQ(copy->StartTime(), a->StartTime());
    EXPECT_EQ(copy->SourceID(), a->ID());
    EXPECT_AMOUNT(copy->Price(), 80);
    EXPECT_AMOUNT(copy->VAT(), 0.09);
    EXPECT_AMOUNT(copy->OriginalPrice(), 80);
    EXPECT_AMOUNT(copy->OriginalVAT(), 0.09);
}

TEST_F(InvoiceTest, ComputeInvoiceEntriesByTask)
{
    TZentavoProject* beta = AddProject("Beta");
    TZentavoInvoice* invoice = NewInvoice("1");
    TZentavoInvoiceItem* amount = invoice->Items()->Add();
    amount->SetItemType(iiuAmount);
    amount->SetTask("Licence");
    amount->SetAmount(2);
    amount->SetPrice(50);
    Bill(invoice, project, 1);
    Bill(invoice, project, 2);
    Bill(invoice, beta, 3);
    // Same price, other task type: a line of its own.
    Bill(invoice, project, 0, "Setup", 10)->SetTaskType(ttFixPrice);

    invoice->ComputeInvoiceEntries(false);
    TZentavoInvoiceItemList& items = *invoice->Items();
    ASSERT_EQ(items.Count(), 4);
    EXPECT_EQ(items[3], amount);  // new lines go before the amount lines
    EXPECT_EQ(items[0]->Description(), "Alpha (Setup)");
    EXPECT_EQ(items[0]->TaskType(), ttFixPrice);
    EXPECT_AMOUNT(items[0]->Total(), 10);
    EXPECT_EQ(items[1]->Description(), "Alpha (Work)");
    EXPECT_AMOUNT(items[1]->Amount(), 3);
    EXPECT_AMOUNT(items[1]->Total(), 30);
    EXPECT_AMOUNT(items[1]->VAT(), 0.21);
    EXPECT_EQ(items[1]->Project(), project);
    EXPECT_EQ(items[1]->ItemUnit(), "hours");
    EXPECT_EQ(items[2]->Description(), "Beta (Work)");
    EXPECT_AMOUNT(invoice->TotalExclVAT(), 10 + 30 + 30 + 100);
    EXPECT_AMOUNT(invoice->TotalHours(), 6);

    // The user edits a line; recomputing keeps the edit and the description.
    TZentavoInvoiceItem* work = items[1];
    work->SetPrice(12);
    work->SetDescription("Programming");
    Bill(invoice, project, 1);
    invoice->ComputeInvoiceEntries(false);
    ASSERT_EQ(items.Count(), 4);
    EXPECT_EQ(items[1], work);
    EXPECT_EQ(work->Description(), "Programming");
    EXPECT_AMOUNT(work->Price(), 12);
    EXPECT_AMOUNT(work->OriginalPrice(), 10);
    EXPECT_AMOUNT(work->Amount(), 4);
    EXPECT_TRUE(work->PriceModified());
    EXPECT_FALSE(work->VATModified());

    // The overrides reach the copies of that line only.
    invoice->UpdateActivityPrices();
    for (const TZentavoInvoiceActivity* copy : *invoice->Activities())
        EXPECT_AMOUNT(copy->Price(), copy->ProjectName() == "Alpha" && copy->Task() == "Work" ? 12 : copy->OriginalPrice());

    // Beta's copies go: its line is stale and removed; the amount line stays.
    for (int i = invoice->Activities()->Count() - 1; i >= 0; --i)
        if (invoice->Activities()->GetItem(i)->Project() == beta)
            invoice->Activities()->Delete(i);
    invoice->ComputeInvoiceEntries(false);
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items[1], work);
    EXPECT_EQ(items[2], amount);

    // Clearing drops the edits.
    invoice->ComputeInvoiceEntries(true);
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items[1]->Description(), "Alpha (Work)");
    EXPECT_AMOUNT(items[1]->Price(), 10);
    EXPECT_EQ(items[2], amount);
}

TEST_F(InvoiceTest, ComputeInvoiceEntriesOtherGroupings)
{
    TZentavoProject* beta = AddProject("Beta");
    TZentavoInvoice* invoice = NewInvoice("1");
    Bill(invoice, project, 1, "Work", 10);
    Bill(invoice, project, 1, "Travel", 10);
    Bill(invoice, beta, 2, "Work", 10);
    Bill(invoice, beta, 2, "Work", 20);

    invoice->SetGrouping(iaProjectPrice);
    invoice->ComputeInvoiceEntries(true);
    TZentavoInvoiceItemList& items = *invoice->Items();
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items[0]->Description(), "Alpha");
    EXPECT_AMOUNT(items[0]->Amount(), 2);

    invoice->SetGrouping(iaPriceOnly);
    invoice->ComputeInvoiceEntries(true);
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items[0]->Description(), "3 items");
    EXPECT_EQ(items[0]->Project(), nullptr);
    EXPECT_EQ(items[0]->ProjectName(), "");
    EXPECT_AMOUNT(items[0]->Amount(), 4);
    EXPECT_EQ(items[1]->Description(), "1 items");
    EXPECT_AMOUNT(items[1]->Total(), 40);
}

TEST_F(InvoiceTest, GroupingKeysKeepNamesWithDotsApart)
{
    TZentavoProject* dotted = AddProject("A.B");
    TZentavoProject* plain = AddProject("A");
    TZentavoInvoice* invoice = NewInvoice("1");
    Bill(invoice, dotted, 1, "C");
    Bill(invoice, plain, 2, "B.C");
    invoice->ComputeInvoiceEntries(true);
    EXPECT_EQ(invoice->Items()->Count(), 2);
}

TEST_F(InvoiceTest, TotalsPerInvoiceKind)
{
    struct Case
    {
        TZentavoInvoiceKind kind;
        double expected;
    };
    // A budget line of 500, time lines of 700 (a standard line of 600, a fixed price of 100)
    // and an amount line of 50 that always counts.
    const Case cases[] = {{ptikActivities, 750}, {ptikBudget, 550}, {ptikOverspend, 250}, {ptikNoActivities, 50}};
    TZentavoInvoice* invoice = NewInvoice("1");
    auto add = [&](TZentavoInvoiceItemType itemType, TZentavoTaskType taskType, double amount, double price) {
        TZentavoInvoiceItem* line = invoice->Items()->Add();
        line->SetItemType(itemType);
        line->SetTask("T");
        line->SetTaskType(taskType);
        line->SetAmount(amount);
        line->SetPrice(price);
        line->SetVAT(0.1);
    };
    add(iiuTime, ttBudget, 0, 500);
    add(iiuTime, ttStandard, 10, 60);
    add(iiuTime, ttFixPrice, 3, 100);
    add(iiuAmount, ttStandard, 1, 50);
    // Lines without a task do not count.
    invoice->Items()->Add()->SetPrice(1000);
    invoice->Items()->Last()->SetAmount(1);
    for (const Case& c : cases) {
        invoice->SetInvoiceKind(c.kind);
        EXPECT_AMOUNT(invoice->TotalExclVAT(), c.expected) << c.kind;
        EXPECT_AMOUNT(invoice->TotalVAT(), c.expected * 0.1) << c.kind;
        EXPECT_AMOUNT(invoice->TotalIncVAT(), c.expected * 1.1) << c.kind;
    }
    // An item without an invoice uses its own kind.
    TZentavoInvoiceItem loose;
    loose.SetTaskType(ttBudget);
    loose.SetPrice(500);
    loose.SetAmount(2);
    EXPECT_AMOUNT(loose.GetLineTotal(), 1000);
    EXPECT_AMOUNT(loose.Total(), 0);
    loose.SetInvoiceKind(ptikOverspend);
    EXPECT_AMOUNT(loose.Total(), -1000);
}

// Whole cents of a figure as printed.
qint64 Printed(double Value)
{
    return std::llround(Value * 100);
}

// Invoices whose unrounded sums differ by a cent from the sum of their printed parts: each line
// is rounded once, the net is the sum of the lines, the VAT is taken per rate from the net,
// and the gross is net plus VAT, to the cent.
TEST_F(InvoiceTest, PrintedFiguresAddUpToTheCent)
{
    struct Line
    {
        double Amount, Price, VAT;
    };
    struct Case
    {
        const char* What;
        std::vector<Line> Lines;
        double Net, VAT;
    };
    std::vector<Line> small;
    for (int i = 0; i < 40; ++i)
        small.push_back(Line{0.25, 0.5, 0.09});  // 0.125 each: 0.13 printed
    std::vector<Line> rates;
    for (int i = 0; i < 30; ++i)
        rates.push_back(Line{1.0 / 3, i % 3 == 0 ? 100.0 : 7.77, i % 3 == 0 ? 0.21 : i % 3 == 1 ? 0.09 : 0.0});
    const Case cases[] = {
        // Unrounded: 1.00 + 0.21 = 1.21; printed: 0.99 + 0.21 = 1.20.
        {"thirds", {{1.0 / 3, 1, 0.21}, {1.0 / 3, 1, 0.21}, {1.0 / 3, 1, 0.21}}, 0.99, 0.21},
        // Products binary arithmetic leaves just below their half.
        {"halves", {{1, 12.345, 0.21}, {1, 7.005, 0.09}, {1, 3.3333, 0}}, 22.69, 2.59 + 0.63},
        {"many small lines", small, 5.20, 0.47},
        // 10 lines of 33.33 at 21 %, 10 of 2.59 at 9 %, 10 of 2.59 at 0 %.
        {"three rates", rates, 333.30 + 25.90 + 25.90, 69.99 + 2.33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TZentavoInvoice* invoice = NewInvoice(c.What);
        qint64 lines = 0;
        for (const Line& l : c.Lines) {
            TZentavoInvoiceItem* item = invoice->Items()->Add();
            item->SetItemType(iiuAmount);
            item->SetTask("T");
            item->SetAmount(l.Amount);
            item->SetPrice(l.Price);
            item->SetVAT(l.VAT);
            // The line's amount is rounded once, to the nearest cent of the exact quantity.
            EXPECT_NEAR(item->Total(), item->GetLineTotal(), 0.005 + 1e-9);
            EXPECT_DOUBLE_EQ(item->Total(), double(Printed(item->Total())) / 100);
            lines += Printed(item->Total());
        }
        EXPECT_EQ(Printed(invoice->TotalExclVAT()), lines);
        EXPECT_EQ(Printed(invoice->TotalExclVAT()), Printed(c.Net));
        EXPECT_EQ(Printed(invoice->TotalVAT()), Printed(c.VAT));
        EXPECT_EQ(Printed(invoice->TotalExclVAT()) + Printed(invoice->TotalVAT()), Printed(invoice->TotalIncVAT()));
        // The list's own totals follow the same rule.
        EXPECT_EQ(Printed(invoice->Items()->TotalIncVAT()), Printed(invoice->TotalIncVAT()));
    }
    EXPECT_EQ(RoundMoney(-7.005), -7.01);
    EXPECT_EQ(RoundMoney(2.675), 2.68);
    EXPECT_EQ(RoundMoney(0.1 + 0.2), 0.3);

    // A half cent rounds the same way whether the hours come from day fractions or were read
    // back as text: 1:54 at 83.45 is 158.555.
    const double dayHours = (EncodeDateTime(2026, 4, 4, 9, 54, 0, 0) - EncodeDateTime(2026, 4, 4, 8, 0, 0, 0)) * 24;
    for (const double hours : {1.9, dayHours, StoredTextToFloat(FloatToStoredText(dayHours))}) {
        TZentavoInvoiceItem line;
        line.SetAmount(hours);
        line.SetPrice(83.45);
        EXPECT_EQ(Printed(line.Total()), 15856) << hours;
    }

    // A line bills the time worked, rounded once: three thirds of an hour at 100 are 1.00 h
    // and 100.00, and the copies share the line's hundredths and cents.
    TZentavoInvoice* hours = NewInvoice("H");
    for (int i = 0; i < 3; ++i)
        Bill(hours, project, 1.0 / 3, "Work", 100);
    hours->ComputeInvoiceEntries(true);
    ASSERT_EQ(hours->Items()->Count(), 1);
    EXPECT_EQ(Printed(hours->Items()->Items(0)->BilledAmount()), 100);
    EXPECT_EQ(Printed(hours->Items()->Items(0)->Total()), 10000);
    EXPECT_EQ(Printed(hours->TotalBilledHours()), 100);
    EXPECT_EQ(Printed(hours->TotalEuroHours()), 10000);
    EXPECT_EQ(Printed(hours->TotalVAT()), 2100);
    std::vector<qint64> shares;
    for (const TInvoiceActivityFigures& f : hours->ActivityFigures())
        shares.push_back(Printed(f.Hours) * 100000 + Printed(f.Total));
    std::sort(shares.begin(), shares.end());
    EXPECT_EQ(shares, (std::vector<qint64>{33 * 100000 + 3300, 33 * 100000 + 3300, 34 * 100000 + 3400}));
    // The stored durations keep their seconds.
    EXPECT_NEAR(hours->Activities()->Items(0)->Amount(), 1.0 / 3, 1e-9);
}

// A line bills the exact product of its hours (or quantity) and price, rounded once to the cent,
// and the VAT is the exact product of the net and the rate, rounded once: against integer
// arithmetic on hundredths of hours and millionths of prices.
TEST_F(InvoiceTest, LinesBillTheExactProductRoundedOnce)
{
    const auto exactCents = [](qint64 hundredths, qint64 micros) { return (hundredths * micros + 500000) / 1000000; };
    const auto billed = [](TZentavoInvoiceCustomItem& item, qint64 hundredths, qint64 micros) {
        item.SetAmount(double(hundredths) / 100);
        item.SetPrice(double(micros) / 1e6);
        return Printed(item.Total());
    };
    TZentavoInvoiceItem timeLine, amountLine;
    amountLine.SetItemType(iiuAmount);
    TZentavoInvoiceActivity copy;
    TZentavoInvoiceItem overspent;
    overspent.SetInvoiceKind(ptikOverspend);
    overspent.SetTaskType(ttBudget);
    const struct
    {
        qint64 Hundredths, Micros;
    } known[] = {{2872, 246654422}, {100, 12345000}, {1, 500000}, {190, 83450000}, {99999, 9999999999}};
    std::mt19937_64 random(2872);
    std::uniform_int_distribution<qint64> hours(1, 100000), price(1, 10000000000);
    int checked = 0, wrong = 0;
    std::string first;
    for (int i = 0; i < 20000 + int(std::size(known)); ++i) {
        const bool isKnown = i < int(std::size(known));
        const qint64 h = isKnown ? known[i].Hundredths : hours(random);
        const qint64 p = isKnown ? known[i].Micros : price(random);
        const qint64 want = exactCents(h, p);
        for (TZentavoInvoiceCustomItem* item : std::initializer_list<TZentavoInvoiceCustomItem*>{&timeLine, &amountLine, &copy, &overspent}) {
            ++checked;
            const qint64 got = billed(*item, h, p) * (item == &overspent ? -1 : 1);
            if (got != want && wrong++ == 0)
                first = std::to_string(h) + " x " + std::to_string(p) + ": " + std::to_string(got) + ", not " + std::to_string(want);
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << checked << "; first: " << first;

    // 28.72 h (28:43:12) at 246.654422 is 7,083.91499984: 7,083.91 on the line, its detail and
    // the totals; 21 % of it is 1,487.6211.
    TZentavoTask* advice = root->Tasks()->Add("Advice");
    advice->SetVAT(0.21);
    TZentavoInvoice* invoice = NewInvoice("E");
    Bill(invoice, project, 28.72, "Advice", 246.654422);
    invoice->ComputeInvoiceEntries(true);
    ASSERT_EQ(invoice->Items()->Count(), 1);
    const TZentavoInvoiceItem* line = invoice->Items()->Items(0);
    EXPECT_EQ(Printed(line->BilledAmount()), 2872);
    EXPECT_EQ(Printed(line->Total()), 708391);
    EXPECT_EQ(Printed(invoice->ActivityFigures().at(0).Total), 708391);
    EXPECT_EQ(Printed(invoice->TotalEuroHours()), 708391);
    EXPECT_EQ(Printed(invoice->TotalExclVAT()), 708391);
    EXPECT_EQ(Printed(invoice->TotalVAT()), 148762);
    EXPECT_EQ(Printed(invoice->TotalIncVAT()), 857153);

    // The VAT of a net of 19,288.20 at 21.8678 % is 4,217.9049996: 4,217.90.
    TZentavoInvoice* rated = NewInvoice("V");
    TZentavoInvoiceItem* fee = rated->Items()->Add();
    fee->SetItemType(iiuAmount);
    fee->SetTask("Fee");
    fee->SetAmount(1);
    fee->SetPrice(19288.20);
    fee->SetVAT(0.218678);
    EXPECT_EQ(Printed(rated->TotalVAT()), 421790);
}

// Invoices of one and a hundred activities at several rates, with prices of three and six
// decimals and durations with seconds: every line bills its exact time in hours to the
// hundredth times its price, rounded once; the copies share the line's hours and cents, each
// within a hundredth of its own time and a cent of its shared hours times its price, so the
// details and the summary print the same hours and net.
TEST_F(InvoiceTest, DetailsShareTheTimeEachLineBills)
{
    struct Rate
    {
        const char* Task;
        double Price, VAT;
    };
    const Rate rates[] = {{"Consulting", 75.125, 0.2}, {"Meet & Greet", 39.995, 0.05}, {"Travel", 62.333333, 0}};
    for (const Rate& r : rates) {
        TZentavoTask* t = root->Tasks()->Add(r.Task);
        t->SetPrice(r.Price);
        t->SetVAT(r.VAT);
    }
    for (const int count : {1, 100}) {
        SCOPED_TRACE(count);
        TZentavoInvoice* invoice = NewInvoice(QString::number(count));
        for (int i = 0; i < count; ++i) {
            const Rate& r = rates[i % 3];
            // 1 h to 5 h with minutes and seconds.
            Bill(invoice, project, 1 + (i * 7919 % 14400) / 3600.0, r.Task, r.Price);
        }
        invoice->ComputeInvoiceEntries(true);
        const std::vector<TInvoiceActivityFigures> figures = invoice->ActivityFigures();
        ASSERT_EQ(figures.size(), size_t(count));
        qint64 net = 0, details = 0, hours = 0, lineHours = 0;
        for (const TZentavoInvoiceItem* line : *invoice->Items()) {
            double worked = 0;
            for (const TZentavoInvoiceActivity* copy : *invoice->Activities())
                if (copy->Task() == line->Task())
                    worked += copy->Amount();
            EXPECT_EQ(Printed(line->BilledAmount()), Printed(worked));
            EXPECT_EQ(Printed(line->Total()), Printed(RoundMoney(RoundHours(worked) * line->Price())));
            net += Printed(line->Total());
            lineHours += Printed(line->BilledAmount());
            qint64 copies = 0, copyHours = 0;
            for (int i = 0; i < count; ++i) {
                const TZentavoInvoiceActivity* copy = invoice->Activities()->Items(i);
                if (copy->Task() != line->Task())
                    continue;
                EXPECT_LT(std::fabs(figures[size_t(i)].Hours - copy->Amount()), 0.01 + 1e-9);
                EXPECT_NEAR(figures[size_t(i)].Total, figures[size_t(i)].Hours * copy->Price(), 0.01 + 1e-9);
                copies += Printed(figures[size_t(i)].Total);
                copyHours += Printed(figures[size_t(i)].Hours);
            }
            EXPECT_EQ(copies, Printed(line->Total())) << line->Task().toStdString();
            EXPECT_EQ(copyHours, Printed(line->BilledAmount())) << line->Task().toStdString();
        }
        for (const TInvoiceActivityFigures& f : figures) {
            details += Printed(f.Total);
            hours += Printed(f.Hours);
        }
        EXPECT_EQ(details, net);
        EXPECT_EQ(Printed(invoice->TotalEuroHours()), net);
        EXPECT_EQ(Printed(invoice->TotalExclVAT()), net);
        EXPECT_EQ(hours, lineHours);
        EXPECT_EQ(Printed(invoice->TotalBilledHours()), hours);
    }
}

// Writes the invoices as a file of the program before lines were keyed by exact price and VAT
// rate, and reads them back.
void ReadAsOlderFile(TZentavoInvoiceList* Invoices)
{
    auto node = TTreeFilerNode::Create();
    Invoices->WriteToFiler(node.get());
    for (int i = 0; i < node->NodeCount(); ++i)
        node->NodeByIndex(i)->DeleteNode(QStringLiteral("LineKey"));
    Invoices->ReadFromFiler(node.get());
}

// An invoice of an older file stored with the exact hours on its line (1.00 h printed, 1.000556
// h billed): once it has left Draft it bills what it billed when it was made, and a change of
// its copies changes none of its figures; a Draft bills the printed hours times the price.
TEST_F(InvoiceTest, OlderStoredLinesBillAsSentOrByTheCurrentRule)
{
    struct Case
    {
        TZentavoInvoiceStatus Status;
        qint64 Net, Gross;
    };
    const std::vector<Case> cases = {{isDraft, 100000, 121000}, {isSubmitted, 100056, 121068}, {isPaid, 100056, 121068}};
    for (const Case& c : cases) {
        TZentavoInvoice* made = NewInvoice(InvoiceStatusName(c.Status));
        Bill(made, project, 1 + 2.0 / 3600, "Work", 1000);
        made->ComputeInvoiceEntries(true);
        made->Items()->Items(0)->SetAmount(1 + 2.0 / 3600);
        made->SetStatus(c.Status);
    }
    ReadAsOlderFile(invoices);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(InvoiceStatusName(cases[i].Status).toStdString());
        TZentavoInvoice* opened = invoices->GetInvoice(int(i));
        ASSERT_EQ(opened->Status(), cases[i].Status);
        EXPECT_EQ(opened->LineKey(), cases[i].Status == isDraft ? lkExactPriceAndVAT : lkPriceThousandths);
        invoices->UpdateInvoiceItems(opened);
        opened->ComputeInvoiceEntries(false);
        opened->UpdateActivityPrices();
        const TZentavoInvoiceItem* line = opened->Items()->Items(0);
        EXPECT_EQ(Printed(line->BilledAmount()), 100);
        EXPECT_EQ(Printed(line->Total()), cases[i].Net);
        EXPECT_EQ(Printed(opened->TotalExclVAT()), cases[i].Net);
        EXPECT_EQ(Printed(opened->TotalIncVAT()), cases[i].Gross);
        EXPECT_EQ(Printed(opened->TotalEuroHours()), cases[i].Net);
        if (cases[i].Status != isDraft) {
            opened->Activities()->Items(0)->SetAmount(5);
            opened->ComputeInvoiceEntries(false);
            EXPECT_EQ(Printed(opened->TotalExclVAT()), cases[i].Net);
        }
    }
}

// A line holds the copies of one price (every stored decimal) and one VAT rate, in every
// grouping, and bills VAT at its rate; the figures are checked against exact decimal arithmetic.
TEST_F(InvoiceTest, LinesHoldOnePriceAndOneVATRate)
{
    struct Activity
    {
        const char* Project;
        qint64 Hundredths;  // hours
        const char* Price;
        int VATPercent;
    };
    const std::vector<Activity> activities = {
        {"Alpha", 1000, "80", 0},          {"Alpha", 1000, "80", 21},         {"Alpha", 1000, "80", 9},
        {"Alpha", 100000, "0.001", 21},    {"Alpha", 100000, "0.0014", 21},   {"Alpha", 1000, "100.0004", 21},
        {"Alpha", 1000, "100.0001", 21},   {"Alpha", 700, "12.345678", 9},    {"Alpha", 700, "12.345671", 9},
        {"Beta", 1000, "80", 21},          {"Beta", 250, "80.00001", 21},
    };
    // The price in millionths, from its decimal text.
    const auto millionths = [](const QString& Text) {
        const QStringList parts = Text.split(QLatin1Char('.'));
        const QString fraction = (parts.size() > 1 ? parts[1] : QString()).leftJustified(6, QLatin1Char('0'));
        return parts[0].toLongLong() * 1000000 + fraction.toLongLong();
    };
    TZentavoProject* beta = AddProject("Beta");
    for (const TZentavoInvoiceGrouping grouping : {iaTask, iaProjectPrice, iaPriceOnly}) {
        SCOPED_TRACE(int(grouping));
        TZentavoInvoice* invoice = NewInvoice(QString::number(int(grouping)));
        invoice->SetGrouping(grouping);
        // The lines due: by project (unless by price only), price and rate; hours summed.
        std::map<std::tuple<QString, qint64, int>, qint64> due;
        for (const Activity& a : activities) {
            TZentavoProject* p = QString::fromLatin1(a.Project) == "Beta" ? beta : project;
            Bill(invoice, p, double(a.Hundredths) / 100, "Work", StoredTextToFloat(QString::fromLatin1(a.Price)));
            TZentavoInvoiceActivity* copy = invoice->Activities()->Items(invoice->Activities()->Count() - 1);
            copy->SetVAT(a.VATPercent / 100.0);
            copy->SetOriginalVAT(copy->VAT());
            const QString by = grouping == iaPriceOnly ? QString() : QString::fromLatin1(a.Project);
            due[{by, millionths(QString::fromLatin1(a.Price)), a.VATPercent}] += a.Hundredths;
        }
        invoice->ComputeInvoiceEntries(true);
        invoice->UpdateActivityPrices();

        qint64 net = 0;
        std::map<int, qint64> netByRate;
        for (const auto& [key, hundredths] : due) {
            // Hundredths of hours times millionths of the price: 10^-8, to cents with halves up.
            const qint64 cents = (hundredths * std::get<1>(key) + 500000) / 1000000;
            net += cents;
            netByRate[std::get<2>(key)] += cents;
        }
        qint64 vat = 0;
        for (const auto& [rate, cents] : netByRate)
            vat += (cents * rate + 50) / 100;

        ASSERT_EQ(invoice->Items()->Count(), int(due.size()));
        std::map<std::tuple<QString, qint64, int>, qint64> lines;
        for (const TZentavoInvoiceItem* line : *invoice->Items()) {
            const auto key = std::make_tuple(grouping == iaPriceOnly ? QString() : line->ProjectName(),
                                             std::llround(line->Price() * 1e6), int(std::lround(line->VAT() * 100)));
            ASSERT_TRUE(due.count(key)) << line->Description().toStdString();
            EXPECT_EQ(Printed(line->BilledAmount()), due[key]);
            EXPECT_EQ(Printed(line->Total()), (due[key] * std::get<1>(key) + 500000) / 1000000);
            lines[key] = 1;
        }
        EXPECT_EQ(lines.size(), due.size());
        EXPECT_EQ(Printed(invoice->TotalExclVAT()), net);
        EXPECT_EQ(Printed(invoice->TotalVAT()), vat);
        EXPECT_EQ(Printed(invoice->TotalIncVAT()), net + vat);
        // Each copy keeps its own price and rate, and the details add up to the lines.
        for (const TZentavoInvoiceActivity* copy : *invoice->Activities()) {
            EXPECT_EQ(copy->Price(), copy->OriginalPrice());
            EXPECT_EQ(copy->VAT(), copy->OriginalVAT());
        }
        EXPECT_EQ(Printed(invoice->TotalEuroHours()), net);
    }
}

// The price and VAT the user set on a line of an older invoice stay on the line they were set
// for: a sent invoice prints as it was sent; a Draft's line splits by price and rate, and the
// lines it splits into keep the user's price and VAT, its own line its description too.
TEST_F(InvoiceTest, OlderOverridesStayOnTheirLines)
{
    for (const TZentavoInvoiceStatus status : {isDraft, isSubmitted, isPaid}) {
        TZentavoInvoice* made = NewInvoice(InvoiceStatusName(status));
        made->SetGrouping(iaPriceOnly);
        // Made by the older key: one line for 80 at 21 %, 80.0004 at 21 % and 80 at 9 %.
        for (const auto& [price, vat] : {std::pair{80.0, 0.21}, std::pair{80.0004, 0.21}, std::pair{80.0, 0.09}}) {
            Bill(made, project, 10, "Work", price);
            TZentavoInvoiceActivity* copy = made->Activities()->Items(made->Activities()->Count() - 1);
            copy->SetVAT(vat);
            copy->SetOriginalVAT(vat);
        }
        TZentavoInvoiceItem* line = made->Items()->Add();
        line->SetItemType(iiuTime);
        line->SetTask("Work");
        line->SetDescription("Consulting");
        line->SetAmount(30);
        line->SetOriginalPrice(80);
        line->SetOriginalVAT(0.21);
        line->SetPrice(90);
        line->SetVAT(0.19);
        TZentavoInvoiceItem* other = made->Items()->Add();
        other->SetItemType(iiuAmount);
        other->SetTask("Licence");
        other->SetAmount(1);
        other->SetPrice(100);
        other->SetVAT(0.21);
        other->SetOriginalPrice(100);
        other->SetOriginalVAT(0.21);
        made->SetStatus(status);
    }
    ReadAsOlderFile(invoices);
    for (int i = 0; i < invoices->Count(); ++i) {
        TZentavoInvoice* opened = invoices->GetInvoice(i);
        SCOPED_TRACE(opened->Number().toStdString());
        opened->ComputeInvoiceEntries(false);
        opened->UpdateActivityPrices();
        // 30 h x 90 and the licence; VAT 19 % of 2,700 and 21 % of 100.
        EXPECT_EQ(Printed(opened->TotalExclVAT()), 280000);
        EXPECT_EQ(Printed(opened->TotalVAT()), 51300 + 2100);
        for (const TZentavoInvoiceActivity* copy : *opened->Activities()) {
            EXPECT_EQ(copy->Price(), 90);
            EXPECT_EQ(copy->VAT(), 0.19);
        }
        const std::vector<TInvoiceActivityFigures> figures = opened->ActivityFigures();
        for (const TInvoiceActivityFigures& f : figures) {
            EXPECT_EQ(Printed(f.Hours), 1000);
            EXPECT_EQ(Printed(f.Total), 90000);
        }
        const int timeLines = opened->Status() == isDraft ? 3 : 1;
        ASSERT_EQ(opened->Items()->Count(), timeLines + 1);
        EXPECT_EQ(opened->Items()->Items(timeLines)->Task(), "Licence");
        int consulting = 0;
        for (int k = 0; k < timeLines; ++k) {
            const TZentavoInvoiceItem* l = opened->Items()->Items(k);
            EXPECT_EQ(l->Price(), 90);
            EXPECT_EQ(l->VAT(), 0.19);
            consulting += l->Description() == "Consulting";
        }
        EXPECT_EQ(consulting, 1);
        // Written and read again, the invoice is as it is now.
        auto node = TTreeFilerNode::Create();
        opened->WriteToFiler(node.get());
        TZentavoInvoice again(invoices);
        again.ReadFromFiler(node.get());
        EXPECT_EQ(again.LineKey(), opened->LineKey());
        EXPECT_EQ(Printed(again.TotalExclVAT()), 280000);
        EXPECT_EQ(Printed(again.TotalVAT()), 53400);
    }
}

// The lines an older Draft by price only splits into count the activities each bills now; the
// text the user wrote stays on its line.
TEST_F(InvoiceTest, SplitLinesOfAnOlderDraftCountTheirActivities)
{
    TZentavoInvoice* made = NewInvoice("D-1");
    made->SetGrouping(iaPriceOnly);
    // By the older key 80 and 80.0001 were one price: one line of three activities.
    for (const double price : {80.0, 80.0, 80.0001, 50.0, 30.0, 30.0004}) {
        Bill(made, project, 1, "Work", price);
        TZentavoInvoiceActivity* copy = made->Activities()->Items(made->Activities()->Count() - 1);
        copy->SetVAT(0.21);
        copy->SetOriginalVAT(0.21);
    }
    const struct
    {
        const char* Text;
        double Price;
        double Hours;
    } older[] = {{"3 items", 80, 3}, {"1 items", 50, 1}, {"Travel to site", 30, 2}};
    for (const auto& o : older) {
        TZentavoInvoiceItem* line = made->Items()->Add();
        line->SetItemType(iiuTime);
        line->SetTask("Work");
        line->SetDescription(o.Text);
        line->SetAmount(o.Hours);
        line->SetPrice(o.Price);
        line->SetOriginalPrice(o.Price);
        line->SetVAT(0.21);
        line->SetOriginalVAT(0.21);
    }
    ReadAsOlderFile(invoices);
    TZentavoInvoice* opened = invoices->GetInvoice(0);
    opened->ComputeInvoiceEntries(false);
    opened->UpdateActivityPrices();
    std::map<qint64, QString> texts;  // by price in ten-thousandths
    for (const TZentavoInvoiceItem* line : *opened->Items())
        texts[std::llround(line->Price() * 10000)] = line->Description();
    const std::map<qint64, QString> expected = {{800000, "2 items"},
                                                {800001, "1 items"},
                                                {500000, "1 items"},
                                                {300000, "Travel to site"},
                                                {300004, "1 items"}};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(Printed(opened->TotalExclVAT()), 2 * 8000 + 8000 + 5000 + 3000 + 3000);

    // A Draft of today follows its activities the same way.
    Bill(opened, project, 1, "Work", 50);
    TZentavoInvoiceActivity* added = opened->Activities()->Items(opened->Activities()->Count() - 1);
    added->SetVAT(0.21);
    added->SetOriginalVAT(0.21);
    opened->ComputeInvoiceEntries(false);
    int fifty = 0;
    for (const TZentavoInvoiceItem* line : *opened->Items())
        if (line->Price() == 50) {
            EXPECT_EQ(line->Description(), "2 items");
            ++fifty;
        }
    EXPECT_EQ(fifty, 1);
}

TEST_F(InvoiceTest, ActivitiesFollowTheInvoice)
{
    TZentavoInvoice* invoice = NewInvoice("1");
    TZentavoActivity* a = Bill(invoice, project, 1);
    TZentavoActivity* b = Bill(invoice, project, 2);
    AddEntry(project, clock - 3, 1)->SetInvoiceNumber("2");
    invoice->SetActivityStatus("Closed");
    EXPECT_EQ(a->Status(), "Closed");
    EXPECT_EQ(b->StatusType(), ptsClosed);
    EXPECT_EQ(project->Activities()->Last()->Status(), "Open");

    invoice->DeleteProjectActivities();
    ASSERT_EQ(project->Activities()->Count(), 1);
    EXPECT_EQ(project->Activities()->Items(0)->InvoiceNumber(), "2");
}

TEST_F(InvoiceTest, DeleteInvoiceReleasesItsActivities)
{
    TZentavoInvoice* invoice = NewInvoice("1");
    TZentavoActivity* a = Bill(invoice, project, 1);
    EXPECT_TRUE(invoices->IsOpenInvoice("1"));
    EXPECT_TRUE(project->HasInvoiceItems());
    EXPECT_TRUE(invoices->DeleteInvoice(invoice));
    EXPECT_EQ(a->InvoiceNumber(), "");
    EXPECT_EQ(a->Modified(), msModified);
    EXPECT_TRUE(invoices->IsEmpty());
    EXPECT_FALSE(invoices->IsOpenInvoice("1"));
}

TEST_F(InvoiceTest, RemoveAndCheckOriginalActivities)
{
    TZentavoInvoice* invoice = NewInvoice("1");
    TZentavoActivity* same = Bill(invoice, project, 1);
    TZentavoActivity* longer = Bill(invoice, project, 1);
    TZentavoActivity* gone = Bill(invoice, project, 1);
    Bill(invoice, project, 1)->SetInvoiceNumber("");
    longer->SetDuration(longer->Duration() + 2 * Second);
    int missings = 0, errors = 0;
    gone->Delete();
    invoice->Activities()->CheckOriginalActivities(missings, errors);
    EXPECT_EQ(missings, 1);
    EXPECT_EQ(errors, 3);

    TZentavoInvoiceActivityList& copies = *invoice->Activities();
    EXPECT_TRUE(copies.RemoveActivity(copies[0]));
    EXPECT_EQ(same->InvoiceNumber(), "");
    EXPECT_EQ(copies.Count(), 3);
    // The source of this copy is gone: the copy still goes.
    EXPECT_FALSE(copies.RemoveActivity(copies[1]));
    EXPECT_EQ(copies.Count(), 2);
    TZentavoInvoiceActivity foreign;
    EXPECT_FALSE(copies.RemoveActivity(&foreign));

    // Copies read from a file know no source identifier: the activity on this invoice that
    // started in the same second is theirs.
    TZentavoInvoice* stored = NewInvoice("2");
    QList<TZentavoActivity*> work;
    for (const double start : {clock - 2, clock - 3, clock - 4}) {
        work << AddEntry(project, start, 1);
        work.back()->SetInvoiceNumber("2");
        stored->Activities()->AddActivity(*work.back());
    }
    auto node = TTreeFilerNode::Create();
    invoices->WriteToFiler(node.get());
    invoices->ReadFromFiler(node.get());
    stored = invoices->GetByName("2");
    ASSERT_NE(stored, nullptr);
    work[1]->SetStartTime(work[1]->StartTime() + 2 * Second);
    work[2]->SetDuration(work[2]->Duration() + 2 * Second);
    stored->Activities()->CheckOriginalActivities(missings, errors);
    EXPECT_EQ(missings, 1);  // the one that starts later now
    EXPECT_EQ(errors, 2);    // and the longer one
    const TZentavoInvoiceActivityList& read = *stored->Activities();
    ASSERT_EQ(read.Count(), 3);
    EXPECT_EQ(read[0]->FindSource(), work[0]);
    EXPECT_EQ(read[1]->FindSource(), nullptr);
}

// Drafts follow their activities; a submitted invoice keeps the copies it was sent with and
// follows only its client; a finalised one follows neither.
TEST_F(InvoiceTest, UpdateInvoiceItemsRefreshesOnlyOpenInvoices)
{
    TZentavoClient* client = root->Clients()->AddNew();
    client->SetName("Acme");
    TZentavoInvoice* open = NewInvoice("1");
    TZentavoInvoice* paid = NewInvoice("2");
    TZentavoInvoice* sent = NewInvoice("3");
    open->SetClientNumber(client->Number());
    paid->SetClientNumber(client->Number());
    sent->SetClientNumber(client->Number());
    paid->SetStatus(isPaid);
    AddEntry(project, clock - 1, 1)->SetInvoiceNumber("1");
    AddEntry(project, clock - 2, 2)->SetInvoiceNumber("1");
    AddEntry(project, clock - 3, 3)->SetInvoiceNumber("2");
    TZentavoActivity* sentWork = Bill(sent, project, 5);
    sent->SetStatus(isSubmitted);
    paid->Activities()->Add()->SetAmount(7);

    sentWork->SetDuration(sentWork->Duration() * 2);
    AddEntry(project, clock - 4, 1)->SetInvoiceNumber("3");
    invoices->UpdateInvoiceItems();
    EXPECT_EQ(open->Activities()->Count(), 2);
    EXPECT_AMOUNT(open->TotalHours(), 3);
    EXPECT_EQ(open->PersistentClient()->Name(), "Acme");
    EXPECT_AMOUNT(paid->TotalHours(), 7);
    EXPECT_EQ(paid->PersistentClient()->Name(), "");
    EXPECT_EQ(sent->Activities()->Count(), 1);
    EXPECT_AMOUNT(sent->TotalHours(), 5);
    EXPECT_EQ(sent->PersistentClient()->Name(), "Acme");
    invoices->UpdateInvoiceItems(sent);
    EXPECT_AMOUNT(sent->TotalHours(), 5);
    // Back to Draft it follows them.
    sent->SetStatus(isDraft);
    invoices->UpdateInvoiceItems(sent);
    EXPECT_EQ(sent->Activities()->Count(), 2);
    EXPECT_AMOUNT(sent->TotalHours(), 11);

    // The live client shows while draft; the frozen copy afterwards.
    client->SetName("Acme Ltd");
    EXPECT_EQ(open->Client(), client);
    EXPECT_EQ(paid->Client(), paid->PersistentClient());
    EXPECT_TRUE(invoices->IsClientNumberFrozen(client->Number()));

    AddEntry(project, clock - 4, 4)->SetInvoiceNumber("1");
    invoices->UpdateInvoiceItems(open);
    EXPECT_AMOUNT(open->TotalHours(), 7);
    EXPECT_EQ(open->PersistentClient()->Name(), "Acme Ltd");
    invoices->UpdateInvoiceItems(paid);
    EXPECT_AMOUNT(paid->TotalHours(), 7);
}

TEST_F(InvoiceTest, RemovedProjectLeavesItsNameBehind)
{
    TZentavoProject* beta = AddProject("Beta");
    TZentavoInvoice* invoice = NewInvoice("1");
    Bill(invoice, beta, 1);
    invoice->ComputeInvoiceEntries(true);
    root->Projects()->RemoveProject(beta, false);
    const TZentavoInvoiceActivity* copy = invoice->Activities()->GetItem(0);
    EXPECT_EQ(copy->Project(), nullptr);
    EXPECT_EQ(copy->ProjectName(), "Beta");
    EXPECT_EQ(invoice->Items()->GetItem(0)->Project(), nullptr);
    EXPECT_EQ(invoice->Items()->GetItem(0)->ProjectName(), "Beta");
    // The lines still match their copies by name.
    invoice->ComputeInvoiceEntries(false);
    EXPECT_EQ(invoice->Items()->Count(), 1);
}

TEST_F(InvoiceTest, SortByNumberIsNatural)
{
    for (const char* number : {"10", "9", "A2", "a10"})
        NewInvoice(number);
    invoices->SortByNumber();
    QStringList order;
    for (const TZentavoInvoice* invoice : *invoices)
        order << invoice->Number();
    EXPECT_EQ(order, QStringList({"9", "10", "A2", "a10"}));
}

TEST_F(InvoiceTest, AssignCopiesLineAndCopyFields)
{
    TZentavoInvoice* invoice = NewInvoice("1");
    TZentavoInvoiceItem* line = invoice->Items()->Add();
    line->SetItemType(iiuAmount);
    line->SetItemUnit("pieces");
    line->SetVisible(false);
    line->SetTask("Work");
    line->SetPrice(5);
    line->SetOriginalPrice(4);
    TZentavoInvoiceItem other;
    other.Assign(*line);
    EXPECT_EQ(other.Invoice(), invoice);
    EXPECT_EQ(other.ItemUnit(), "pieces");
    EXPECT_FALSE(other.Visible());
    EXPECT_TRUE(other.PriceModified());

    TZentavoInvoiceActivity copy;
    copy.SetStartTime(clock);
    copy.SetSourceID(42);
    TZentavoInvoiceActivity second;
    second.Assign(copy);
    EXPECT_EQ(second.StartTime(), clock);
    EXPECT_EQ(second.SourceID(), 0);
}

}  // namespace

namespace {

TEST_F(InvoiceTest, ClientReferencesReachOpenInvoicesOnly)
{
    TZentavoClient* client = root->Clients()->AddNew();
    TZentavoInvoice* draft = NewInvoice("1");
    TZentavoInvoice* paid = NewInvoice("2");
    draft->SetClientNumber(client->Number());
    paid->SetClientNumber(client->Number());
    paid->SetStatus(isPaid);
    EXPECT_FALSE(root->Clients()->DeleteClient(client));
    EXPECT_TRUE(client->ChangeClientNumber("C-7"));
    EXPECT_EQ(draft->ClientNumber(), "C-7");
    EXPECT_EQ(paid->ClientNumber(), "000001");

    paid->SetStatus(isDraft);
    paid->SetClientNumber("C-7");
    EXPECT_TRUE(root->Clients()->DeleteClient(client));
    EXPECT_EQ(draft->ClientNumber(), "");
    EXPECT_EQ(paid->ClientNumber(), "");
}

}  // namespace
