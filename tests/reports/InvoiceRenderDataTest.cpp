// The invoice render data: every key in its order and form.

#include "../model/RootFixture.h"

#include "model/Clients.h"
#include "model/Invoices.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/TextFile.h"
#include "reports/printing/InvoiceRenderData.h"
#include "storage/TreeFiler.h"

#include <QBuffer>
#include <QFile>

namespace {

// The test-data root comes from a compile-time macro; golden files are looked up under reports/
// beneath it.
const QString DataDir = QStringLiteral(ZENTAVO_TEST_DATA "/reports/");

// Serialises a node to XML in memory; a failed save is reported, and the buffer's contents are
// returned all the same.
QByteArray XmlOf(const TTreeFilerNode& Node)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(Node.SaveToXML(buffer));
    return buffer.data();
}

// Compares with a golden file; ZENTAVO_UPDATE_GOLDEN=1 writes it instead.
void ExpectGolden(const QString& Name, const QByteArray& Actual)
{
    QFile f(DataDir + Name);
    // In update mode the file is overwritten and nothing is compared, so such a run passes
    // whatever the output.
    if (qEnvironmentVariableIntValue("ZENTAVO_UPDATE_GOLDEN") == 1) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Actual);
        return;
    }
    // A missing golden file stops the test, with the file name in the message.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << Name.toStdString();
    // Comparing as std::string lets a mismatch print both texts in full.
    EXPECT_EQ(QString::fromUtf8(f.readAll()).toStdString(), QString::fromUtf8(Actual).toStdString());
}

// Sets up a company, two tasks, a project and one invoice that each test fills further; format
// settings switch to invariant with a day-first slash date and are put back in TearDown.
class RenderDataTest : public RootTest
{
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        TreeFilerUTF8Mode = true;
        // Saved so TearDown can restore the process-wide format settings for later tests.
        fSaved = FormatSettings();
        TFormatSettings fs = TFormatSettings::Invariant();
        // This short date format gives DateStr its day-first, slash-separated form.
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        SetFormatSettings(fs);
        root->SetCurrency(QStringLiteral("€"));
        TZentavoTask* work = root->Tasks()->Add(QStringLiteral("Work"));
        // Work bills at 80 per hour with 21% VAT; the render totals below follow from these two
        // numbers.
        work->SetPrice(80);
        work->SetVAT(0.21);
        root->Tasks()->Add(QStringLiteral("Setup"))->SetTaskType(ttFixPrice);
        project = AddProject(QStringLiteral("Website"));
        TZentavoInvoiceList* list = root->Invoices();
        list->SetCompany(QStringLiteral("Velvet Labs"));
        list->SetRepresentative(QStringLiteral("Ana Ruiz"));
        list->SetAddress1(QStringLiteral("1 Main St"));
        list->SetAddress2(QStringLiteral("1000 AB Amsterdam"));
        list->SetTaxID(QStringLiteral("NL123"));
        list->SetPhone(QStringLiteral("+31 20 1234567"));
        list->SetLogoFileName(QStringLiteral("/tmp/logo.png"));
        // Both [DUE] and [due] are replaced by the due period in the render data, and the CRLF
        // between the lines is kept.
        list->SetPaymentInformation(QStringLiteral("Pay within [DUE] days|IBAN NL00 BANK 0123|Thank you\r\nDue: [due]"));
        invoice = list->AddNew(QStringLiteral("2024-017"));
        invoice->SetDescription(QStringLiteral("November <work> & more"));
        invoice->SetDate(EncodeDate(2024, 11, 30));
        invoice->SetMemo(QStringLiteral("Order 55\r\nSecond line"));
        invoice->SetPurchaseOrder(QStringLiteral("PO-9"));
    }
    void TearDown() override
    {
        SetFormatSettings(fSaved);
        RootTest::TearDown();
    }

    // Links both ways: the activity gets the invoice number and the invoice's activity list gets
    // the activity; ComputeInvoiceEntries later turns these activities into lines.
    void Bill(TDateTime Start, double Hours, const QString& Description, const QString& Task)
    {
        // 80 is the hourly rate, the same as the Work task's price.
        TZentavoActivity* a = AddEntry(project, Start, Hours, Task, 80);
        a->SetDescription(Description);
        a->SetInvoiceNumber(invoice->Number());
        invoice->Activities()->AddActivity(*a);
    }

    TFormatSettings fSaved;
    TZentavoProject* project = nullptr;
    TZentavoInvoice* invoice = nullptr;
};

TEST_F(RenderDataTest, FixtureInvoiceGivesTheGoldenTree)
{
    TZentavoClient* client = root->Clients()->AddNew();
    client->SetName(QStringLiteral("Crème Brûlée Café"));
    client->SetContact(QStringLiteral("José"));
    client->SetAddress(QStringLiteral("12 Elm Street"));
    client->SetCity(QStringLiteral("Springfield"));
    client->SetState(QStringLiteral("IL"));
    client->SetPostal(QStringLiteral("62701"));
    client->SetTaxNumber(QStringLiteral("US-77"));
    invoice->SetClientNumber(client->Number());
    Bill(EncodeDateTime(2024, 11, 4, 9, 0, 0, 0), 2.5, QStringLiteral("Design"), QStringLiteral("Work"));
    Bill(EncodeDateTime(2024, 11, 5, 13, 30, 0, 0), 1.5, QStringLiteral("Build"), QStringLiteral("Work"));
    Bill(EncodeDateTime(2024, 11, 6, 8, 0, 0, 0), 1, QStringLiteral("Kick-off"), QStringLiteral("Setup"));
    // Turns the three billed activities into invoice lines, at least two of them.
    invoice->ComputeInvoiceEntries(true);
    ASSERT_GE(invoice->Items()->Count(), 2);
    // The second time line is hidden, as are the second amount line.
    invoice->Items()->Items(1)->SetVisible(false);
    const auto addAmount = [&](const QString& description, const QString& task, bool visible) {
        TZentavoInvoiceItem* line = invoice->Items()->Add();
        line->SetItemType(iiuAmount);
        line->SetItemUnit(QStringLiteral("pcs"));
        line->SetDescription(description);
        line->SetTask(task);
        // Each added line is 3 × 12.5 = 37.5 at 9% VAT.
        line->SetAmount(3);
        line->SetPrice(12.5);
        line->SetVAT(0.09);
        line->SetVisible(visible);
    };
    addAmount(QStringLiteral("Licences"), QStringLiteral("Work"), true);
    addAmount(QStringLiteral("Hidden"), QStringLiteral("Work"), false);
    addAmount(QStringLiteral("Text only: thanks!"), QString(), true);

    auto node = TTreeFilerNode::Create();
    // A key left from earlier use has to be gone after filling, so the fill starts from an empty
    // node.
    node->WriteString(QStringLiteral("Stale"), QStringLiteral("removed"));
    FillInvoiceRenderData(node.get(), invoice);
    EXPECT_EQ(node->FindNode(QStringLiteral("Stale")), nullptr);
    // The US form joins city and state with a comma and puts three spaces before the postal code.
    EXPECT_EQ(node->ReadString(QStringLiteral("ClientAddress2US"), QString()), QStringLiteral("Springfield, IL   62701"));
    // The invoice's due period is never set here, and both placeholders come out as 14.
    EXPECT_EQ(node->ReadString(QStringLiteral("PaymentInformation"), QString()),
              QStringLiteral("Pay within 14 days|IBAN NL00 BANK 0123|Thank you\r\nDue: 14"));
    // Visible lines only, indexes without gaps.
    EXPECT_EQ(node->GetNodesMax(QStringLiteral("Item")), 1);
    // All three billed activities appear, indexed 0 to 2.
    EXPECT_EQ(node->GetNodesMax(QStringLiteral("Activity")), 2);
    // Hidden lines take no index, so the text-only line sits at Item[1].
    const TTreeFilerNode* textOnly = node->FindNode(QStringLiteral("Item[1]"));
    ASSERT_NE(textOnly, nullptr);
    EXPECT_EQ(textOnly->NodeCount(), 3);  // ItemUnit, Description, Task
    // The golden file pins down every key's order and form; regenerate it only when such a change
    // is intended.
    ExpectGolden(QStringLiteral("InvoiceRenderData.xml"), XmlOf(*node));
}

// A line of 28.72 h at 246.654422 (7,083.91499984) reaches the template as 7,083.91 in its
// summary row, its detail and the totals.
TEST_F(RenderDataTest, ALineReachesTheTemplateRoundedOnceToTheCent)
{
    // Rounding the product once to cents gives 7,083.91; rounding it first to three places
    // (7,083.915) and then to two would give 7,083.92.
    TZentavoActivity* a = AddEntry(project, EncodeDateTime(2024, 11, 4, 9, 0, 0, 0), 28.72, QStringLiteral("Work"), 246.654422);
    a->SetInvoiceNumber(invoice->Number());
    invoice->Activities()->AddActivity(*a);
    invoice->ComputeInvoiceEntries(true);
    auto node = TTreeFilerNode::Create();
    FillInvoiceRenderData(node.get(), invoice);
    const TTreeFilerNode* item = node->FindNode(QStringLiteral("Summary[0]"));
    const TTreeFilerNode* detail = node->FindNode(QStringLiteral("Activity[0]"));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(item->ReadString(QStringLiteral("Hours"), QString()), QStringLiteral("28.72"));
    // The price keeps all six decimals; only the totals are rounded.
    EXPECT_EQ(item->ReadString(QStringLiteral("Price"), QString()), QStringLiteral("246.654422"));
    EXPECT_EQ(item->ReadString(QStringLiteral("Total"), QString()), QStringLiteral("7083.91"));
    EXPECT_EQ(detail->ReadString(QStringLiteral("Hours"), QString()), QStringLiteral("28.72"));
    EXPECT_EQ(detail->ReadString(QStringLiteral("Total"), QString()), QStringLiteral("7083.91"));
    EXPECT_EQ(node->ReadString(QStringLiteral("TotalExclVAT"), QString()), QStringLiteral("7083.91"));
    // The line is billed by the hour, and this total equals the net total.
    EXPECT_EQ(node->ReadString(QStringLiteral("TotalEuroHours"), QString()), QStringLiteral("7083.91"));
    // 21% of 7,083.91 is 1,487.6211, written as 1487.62.
    EXPECT_EQ(node->ReadString(QStringLiteral("TotalVAT"), QString()), QStringLiteral("1487.62"));
}

// Payment information of two and three lines, as the settings edit gives it (LF), reaches the
// template's data text as lines, also through the XML form the plug-in reads.
TEST_F(RenderDataTest, PaymentInformationKeepsItsLines)
{
    struct Case {
        QString typed;
        QStringList lines;
    };
    const Case cases[] = {
        {"Due within [due] days\nBIC COBADEFFXXX", {"Due within 14 days", "BIC COBADEFFXXX"}},
        {"IBAN DE00|Due within [due] days\nBIC COBADEFFXXX\n\nThank you", {"IBAN DE00|Due within 14 days", "BIC COBADEFFXXX", "", "Thank you"}},
        // A text that came in with lone line feeds still reaches the page as lines.
        {"a\rb", {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // StoredLineBreaks turns the typed text into its stored form before the render data is
        // built from it.
        root->Invoices()->SetPaymentInformation(StoredLineBreaks(c.typed));
        auto node = TTreeFilerNode::Create();
        FillInvoiceRenderData(node.get(), invoice);
        auto read = TTreeFilerNode::Create();
        QBuffer xml;
        // The node is read back from its XML, so the line breaks have to survive serialisation.
        xml.setData(XmlOf(*node));
        ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
        ASSERT_TRUE(read->LoadFromXML(xml));
        // In the second case the empty string in the middle shows that a blank line survives.
        EXPECT_EQ(SplitTextLines(read->ReadString(QStringLiteral("PaymentInformation"), QString())), c.lines);
    }
    root->Invoices()->SetPaymentInformation(QStringLiteral("x\ny"));  // a lone LF set by other code
    auto node = TTreeFilerNode::Create();
    FillInvoiceRenderData(node.get(), invoice);
    // A lone LF in the stored text reaches the render data as CRLF.
    EXPECT_EQ(node->ReadString(QStringLiteral("PaymentInformation"), QString()), QStringLiteral("x\r\ny"));
}

TEST_F(RenderDataTest, InvoiceWithoutClientHasNoClientKeys)
{
    Bill(EncodeDateTime(2024, 11, 4, 9, 0, 0, 0), 2, QStringLiteral("Design"), QStringLiteral("Work"));
    invoice->ComputeInvoiceEntries(true);
    auto node = TTreeFilerNode::Create();
    FillInvoiceRenderData(node.get(), invoice);
    // No key starting with Client may appear, not even an empty one.
    for (int i = 0; i < node->NodeCount(); ++i)
        EXPECT_FALSE(node->GetNodeByIndex(i)->Name().startsWith(QLatin1String("Client"))) << node->GetNodeByIndex(i)->Name().toStdString();
    // The first keys come in a fixed order: number, description, date.
    EXPECT_EQ(node->GetNodeByIndex(0)->Name(), QStringLiteral("Number"));
    EXPECT_EQ(node->GetNodeByIndex(1)->Name(), QStringLiteral("Description"));
    EXPECT_EQ(node->GetNodeByIndex(2)->Name(), QStringLiteral("Date"));
    EXPECT_EQ(node->ReadString(QStringLiteral("DateStr"), QString()), QStringLiteral("30/11/2024"));
    EXPECT_NEAR(node->ReadDouble(QStringLiteral("TotalHours"), 0), 2, 1e-6);
    // 2 hours at 80 is 160 excluding VAT.
    EXPECT_NEAR(node->ReadDouble(QStringLiteral("TotalExclVAT"), 0), 160, 1e-6);
    // The flag is stored as the text False, not as a number.
    EXPECT_EQ(node->ReadString(QStringLiteral("IncludeVATColumn"), QString()), QStringLiteral("False"));
    // Null arguments change nothing and do not fail.
    FillInvoiceRenderData(nullptr, invoice);
    FillInvoiceRenderData(node.get(), nullptr);
    // After the call with a null invoice the node holds no keys.
    EXPECT_EQ(node->NodeCount(), 0);
}

// A client deleted while a Submitted and a Paid invoice name it: the Paid one keeps the delete
// from happening, the Submitted one keeps the client it was sent to, also once a new client
// takes the deleted one's number and after the file is read again; both print as before.
TEST_F(RenderDataTest, SentInvoicesPrintTheClientTheyWereSentTo)
{
    const auto client = [&](const QString& Name, const QString& Address) {
        TZentavoClient* c = root->Clients()->AddNew();
        c->SetName(Name);
        c->SetAddress(Address);
        c->SetPostal(QStringLiteral("LS1 4AP"));
        c->SetCity(QStringLiteral("Leeds"));
        return c;
    };
    client(QStringLiteral("Walk-in"), QString());
    TZentavoClient* smith = client(QStringLiteral("Smith & Sons Ltd"), QStringLiteral("1 Quay Street"));
    // Kept to check later that the number stays on the sent invoice.
    const QString number = smith->Number();
    TZentavoInvoice* submitted = invoice;
    TZentavoInvoice* paid = root->Invoices()->AddNew(QStringLiteral("2024-018"));
    TZentavoInvoice* draft = root->Invoices()->AddNew(QStringLiteral("2024-019"));
    for (TZentavoInvoice* i : {submitted, paid, draft}) {
        i->SetClientNumber(number);
        // Called for each invoice while the client still exists; the submitted invoice later
        // prints the same bill-to it prints now.
        i->UpdatePersistentClient();
    }
    submitted->SetStatus(isSubmitted);
    paid->SetStatus(isPaid);
    const QStringList keys = {"ClientName", "ClientContact", "ClientAddress", "ClientAddress2", "ClientCountry"};
    // Reads the five bill-to keys, with (none) for a missing one, into one string, so two
    // printings compare in a single check.
    const auto billTo = [&](const TZentavoInvoice* Invoice) {
        auto node = TTreeFilerNode::Create();
        FillInvoiceRenderData(node.get(), Invoice);
        QStringList values;
        for (const QString& key : keys)
            values << key + QLatin1Char('=') + node->ReadString(key, QStringLiteral("(none)"));
        return values.join(QLatin1Char(';')).toStdString();
    };
    const std::string sent = billTo(submitted);
    EXPECT_NE(sent.find("Smith & Sons Ltd"), std::string::npos);
    // All three invoices name the client, the draft included.
    EXPECT_EQ(root->Invoices()->InvoicesNamingClient(number), 3);

    // Refused while the paid invoice names the client.
    EXPECT_FALSE(root->Clients()->DeleteClient(smith));
    EXPECT_EQ(billTo(paid), sent);
    paid->SetStatus(isDraft);
    paid->SetClientNumber(QString());
    // With the paid invoice turned into a clientless draft, the delete goes through.
    ASSERT_TRUE(root->Clients()->DeleteClient(smith));
    EXPECT_EQ(billTo(submitted), sent);
    EXPECT_EQ(submitted->ClientNumber(), number);
    // The delete clears the draft's client number; the submitted invoice keeps its number.
    EXPECT_TRUE(draft->ClientNumber().isEmpty());
    // The submitted invoice still holds the number, yet after the delete the count is 0.
    EXPECT_EQ(root->Invoices()->InvoicesNamingClient(number), 0);

    // A new client takes another number: the deleted client's stays with the sent invoice.
    TZentavoClient* next = client(QStringLiteral("Other Ltd"), QStringLiteral("2 Dock Road"));
    EXPECT_NE(next->Number(), number);
    // Taking a number still held by a sent invoice is refused.
    EXPECT_FALSE(next->ChangeClientNumber(number));
    // A file of an older build gave it the number: the sent invoice is still not its invoice.
    next->SetNumber(number);
    submitted->UpdatePersistentClient();
    // Refreshing the invoice's client and the invoice items does not bind the sent invoice to the
    // new holder of the number.
    root->Invoices()->UpdateInvoiceItems();
    EXPECT_EQ(billTo(submitted), sent);
    // Renumbering the new client leaves the sent invoice's client number alone.
    EXPECT_TRUE(next->ChangeClientNumber(QStringLiteral("C-9")));
    EXPECT_EQ(submitted->ClientNumber(), number);
    // The delete is allowed, and the sent invoice still prints as before.
    EXPECT_TRUE(root->Clients()->DeleteClient(next));
    EXPECT_EQ(billTo(submitted), sent);

    auto file = TTreeFilerNode::Create();
    // Writing the invoice list out and reading it back checks that the sent client survives the
    // file round trip.
    root->Invoices()->WriteToFiler(file.get());
    root->Invoices()->ReadFromFiler(file.get());
    // A client that takes the number after the reload still does not change what is printed;
    // GetInvoice(0) is the submitted invoice, the first one added.
    client(QStringLiteral("Third Ltd"), QString())->ChangeClientNumber(number);
    EXPECT_EQ(billTo(root->Invoices()->GetInvoice(0)), sent);
}

}  // namespace
