// A client deleted while a Submitted invoice names it: the clients page, the invoices page's
// filters and the invoice overview keep the invoice with the client it was made for, and a later
// client sees only its own invoices and totals.

#include "model/Invoices.h"
#include "reports/clients/ZentavoClientsFrameUnit.h"
#include "reports/invoices/ZentavoInvoiceReportFrame.h"
#include "reports/invoices/ZentavoInvoicesFrameUnit.h"
#include "storage/TreeFiler.h"
#include "tests/grid/FakeGridDialogs.h"
#include "tests/reports/InvoicesPageFixture.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

#include <cmath>
#include <utility>
#include <vector>

namespace {

class DeletedClientTest : public InvoicesPageFixture
{
protected:
    // A Submitted invoice of one amount line for the client.
    TZentavoInvoice* SentInvoice(const QString& Number, const QString& Client, double Amount)
    {
        TZentavoInvoice* inv = root->Invoices()->AddNew(Number);
        inv->SetDate(EncodeDate(2024, 12, 1));
        inv->SetDescription(QStringLiteral("Work"));
        inv->SetClientNumber(Client);
        inv->UpdatePersistentClient();
        TZentavoInvoiceItem* line = inv->Items()->Add();
        line->SetItemType(iiuAmount);
        line->SetTask(QStringLiteral("Work"));
        line->SetAmount(1);
        line->SetPrice(Amount);
        line->SetOriginalPrice(Amount);
        inv->SetStatus(isSubmitted);
        return inv;
    }
    // The invoices page listed with the filter text and "Hide invoices from other client".
    QStringList ListedBy(const QString& Text, bool SameClients, const QString& Selected = QString())
    {
        QString settings = QStringLiteral("Status=31");
        if (!Text.isEmpty())
            settings += QStringLiteral(";Text=") + Text;
        if (SameClients)
            settings += QStringLiteral(";SameClients=1");
        frame = std::make_unique<TZTAVInvoicesFrame>();
        root->Invoices()->SetFilterSettings(settings);
        if (!Selected.isEmpty())
            frame->SelectInvoice(Selected);
        frame->Initialize();
        QStringList numbers;
        for (int i = 0; i < frame->lbInvoices->count(); ++i)
            numbers << frame->lbInvoices->item(i)->text().section(QLatin1Char(' '), 0, 0);
        return numbers;
    }
    // The overview with only the client rows of these texts checked ("[No client]" off); the
    // invoices listed and the open total in cents.
    std::pair<std::vector<const TZentavoInvoice*>, qint64> CheckOnly(TInvoiceReportFrame& Overview,
                                                                     const QStringList& Rows)
    {
        Overview.clbClients->item(1)->setCheckState(Qt::Unchecked);
        for (int i = 2; i < Overview.clbClients->count(); ++i) {
            QListWidgetItem* row = Overview.clbClients->item(i);
            row->setCheckState(Rows.contains(row->text()) ? Qt::Checked : Qt::Unchecked);
        }
        Overview.BuildOverview();
        return {Overview.Invoices(), Cents(Overview.Overview().Tables[0].TotalExclVAT)};
    }
    QStringList ClientRows(const TInvoiceReportFrame& Overview) const
    {
        QStringList rows;
        for (int i = 0; i < Overview.clbClients->count(); ++i)
            rows << Overview.clbClients->item(i)->text();
        return rows;
    }
    static qint64 Cents(double Value) { return std::llround(Value * 100); }
};

TEST_F(DeletedClientTest, ALaterClientSeesOnlyItsOwnInvoicesAndTotals)
{
    TFakeGridDialogs dialogs;
    dialogs.Answer = TGridDialogs::gaYes;
    TZentavoClient* beta = root->Clients()->AddNew();
    beta->SetName(QStringLiteral("Beta"));
    const QString betaNumber = beta->Number();
    ASSERT_EQ(betaNumber, QStringLiteral("000002"));
    TZentavoInvoice* sent = SentInvoice(QStringLiteral("S-1"), betaNumber, 1000);

    // The clients page: Beta goes, a client is added.
    TZTAVClientsFrame clients;
    clients.Initialize();
    clients.lbClients->setCurrentRow(1);
    ASSERT_EQ(clients.Active(), beta);
    clients.btnDeleteInvoice->click();
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0], QStringLiteral("Delete client Beta?\r\r1 Submitted invoice keeps it as it was sent."));
    ASSERT_EQ(root->Clients()->Count(), 1);
    EXPECT_TRUE(sent->ClientDeleted());
    clients.btnAddInvoice->click();
    ASSERT_EQ(root->Clients()->Count(), 2);
    TZentavoClient* gamma = root->Clients()->GetClient(1);
    gamma->SetName(QStringLiteral("Gamma"));
    // The number stays with the deleted client's invoice: the new client takes the next one.
    EXPECT_EQ(gamma->Number(), QStringLiteral("000003"));
    EXPECT_FALSE(gamma->ChangeClientNumber(betaNumber));
    TZentavoInvoice* own = SentInvoice(QStringLiteral("N-1"), gamma->Number(), 250);

    // The invoices page's filters.
    const struct
    {
        QString Text;
        bool Same;
        QString Selected;
        QStringList Listed;
    } cases[] = {
        {QStringLiteral("client:") + gamma->Number(), false, QString(), {"N-1"}},
        {QStringLiteral("client:") + betaNumber, false, QString(), {"S-1"}},
        {QStringLiteral("client:gamma"), false, QString(), {"N-1"}},
        {QStringLiteral("client:BETA"), false, QString(), {"S-1"}},  // the deleted client's name
        {QString(), true, QStringLiteral("N-1"), {"N-1"}},
        {QString(), true, QStringLiteral("S-1"), {"S-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.Text + QLatin1Char('|') + c.Selected).toStdString());
        EXPECT_EQ(ListedBy(c.Text, c.Same, c.Selected), c.Listed);
    }

    // The invoice overview with only the new client checked: its invoice and its total.
    root->Invoices()->SetReportFilterSettings(QString());
    TInvoiceReportFrame overview;
    overview.Initialize();
    EXPECT_EQ(ClientRows(overview), (QStringList{"[Select all]", "[No client]", "000001 - ACME", "000003 - Gamma",
                                                 "000002 - Beta (deleted)"}));
    using Shown = std::pair<std::vector<const TZentavoInvoice*>, qint64>;
    EXPECT_EQ(CheckOnly(overview, {"000003 - Gamma"}), (Shown{{own}, 25000}));
    EXPECT_EQ(CheckOnly(overview, {"000002 - Beta (deleted)"}), (Shown{{sent}, 100000}));
    EXPECT_EQ(CheckOnly(overview, {"000001 - ACME"}), (Shown{{}, 0}));
    overview.clbClients->item(0)->setCheckState(Qt::Checked);
    overview.BuildOverview();
    EXPECT_EQ(Cents(overview.Overview().Tables[0].TotalExclVAT), 125000);

    // The sent invoice prints the client it was sent to, after a restart too.
    for (int pass = 0; pass < 2; ++pass) {
        auto stored = TTreeFilerNode::Create();
        root->Invoices()->WriteToFiler(stored.get());
        root->Invoices()->ReadFromFiler(stored.get());
        TZentavoInvoice* printed = root->Invoices()->GetByName(QStringLiteral("S-1"));
        ASSERT_NE(printed, nullptr);
        auto node = TTreeFilerNode::Create();
        frame->FillRenderData(printed, node.get());
        EXPECT_EQ(node->ReadString(QStringLiteral("ClientName"), QString()), QStringLiteral("Beta"));
        // Read back, the number is still held: the next client passes it.
        EXPECT_FALSE(root->Clients()->IsNumberFree(betaNumber));
    }
    EXPECT_EQ(root->Clients()->ComputeNewClientNumber(), QStringLiteral("000004"));
}

// A file of an older build gave the deleted client's number to a later client: the filters and
// totals still tell the two apart.
TEST_F(DeletedClientTest, AnOlderFileThatReusedTheNumberIsToldApart)
{
    TZentavoClient* beta = root->Clients()->AddNew();
    beta->SetName(QStringLiteral("Beta"));
    TZentavoInvoice* sent = SentInvoice(QStringLiteral("S-1"), beta->Number(), 1000);
    ASSERT_TRUE(root->Clients()->DeleteClient(beta));
    TZentavoClient* later = root->Clients()->Add();
    later->SetNumber(QStringLiteral("000002"));
    later->SetName(QStringLiteral("Later"));
    TZentavoInvoice* own = SentInvoice(QStringLiteral("N-1"), later->Number(), 250);
    ASSERT_EQ(sent->ClientNumber(), own->ClientNumber());

    EXPECT_EQ(ListedBy(QString(), true, QStringLiteral("N-1")), QStringList{"N-1"});
    EXPECT_EQ(ListedBy(QString(), true, QStringLiteral("S-1")), QStringList{"S-1"});
    EXPECT_EQ(ListedBy(QStringLiteral("client:later"), false), QStringList{"N-1"});
    EXPECT_EQ(ListedBy(QStringLiteral("client:beta"), false), QStringList{"S-1"});

    root->Invoices()->SetReportFilterSettings(QString());
    TInvoiceReportFrame overview;
    overview.Initialize();
    using Shown = std::pair<std::vector<const TZentavoInvoice*>, qint64>;
    EXPECT_EQ(CheckOnly(overview, {"000002 - Later"}), (Shown{{own}, 25000}));
    EXPECT_EQ(CheckOnly(overview, {"000002 - Beta (deleted)"}), (Shown{{sent}, 100000}));
}

}  // namespace
