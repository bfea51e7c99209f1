/*
 * Tests the ClientCSV functions that write a client list to CSV and read it back. The fixture
 * builds two clients, the second with a delimiter, quotes, a line break and non-ASCII text in its
 * fields, and Load writes given bytes to a fresh temporary file and loads it with a header.
 * Inspect classifies a loaded table as detailed, simple or invalid, and Import takes that kind:
 * detailed records are matched to clients by number, simple records always become new clients.
 * Export output is compared byte for byte with golden files from the test data folder.
 */
#include "model/Clients.h"
#include "model/Invoices.h"
#include "model/Zentavo.h"
#include "reports/clients/ClientCSV.h"
#include "reports/export/CSVTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ClientCSV;

namespace {

QByteArray ReadData(const QString& Name)
{
    // Golden files live under the folder named by the ZENTAVO_TEST_DATA macro.
    QFile f(QStringLiteral(ZENTAVO_TEST_DATA "/reports/clients/") + Name);
    // A missing file is reported but still returns an empty array, so the test goes on and fails
    // on the comparison.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Name.toStdString();
    return f.readAll();
}

class ClientCSVTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TZentavoClient* acme = clients.AddNew();
        acme->SetName(QStringLiteral("ACME"));
        acme->SetContact(QStringLiteral("Jo"));
        acme->SetEmail(QStringLiteral("jo@acme.test"));
        acme->SetTelephone1(QStringLiteral("555-1"));
        acme->SetAddress(QStringLiteral("Main St 1"));
        acme->SetPostal(QStringLiteral("1234 AB"));
        acme->SetCity(QStringLiteral("Springfield"));
        acme->SetTaxNumber(QStringLiteral("NL001"));
        // An opaque Information value that the detailed round trip must carry back unchanged.
        acme->SetInformation(QStringLiteral("eJwLSS0u0U1JTc7PS8ksSgUAJXUFCw"));
        TZentavoClient* smith = clients.AddNew();
        // This client's fields hold a ";" delimiter, embedded quotes, a CR LF pair and a non-ASCII
        // letter, to exercise quoting and encoding.
        smith->SetName(QStringLiteral("Smith; Sons"));
        smith->SetContact(QStringLiteral("Ann \"the boss\""));
        smith->SetAddress(QStringLiteral("Line one\r\nLine two"));
        smith->SetCity(QStringLiteral("K\u00f8benhavn"));
    }

    TCSVTable Load(const QByteArray& Bytes)
    {
        // The counter gives each load its own file name, c1.csv, c2.csv and so on.
        const QString name = dir.filePath(QStringLiteral("c%1.csv").arg(++files));
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        f.close();
        TCSVTable t;
        t.LoadFromFile(name, true);
        return t;
    }

    QTemporaryDir dir;
    TZentavoClientList clients;
    int files = 0;
};

TEST_F(ClientCSVTest, ExportMatchesGoldenFiles)
{
    // false writes the simple layout, true the detailed one with number and information.
    EXPECT_EQ(Export(clients, false), ReadData(QStringLiteral("simple.csv")));
    EXPECT_EQ(Export(clients, true), ReadData(QStringLiteral("detailed.csv")));
    // A field with nothing to quote is written unchanged.
    EXPECT_EQ(ExportField(QStringLiteral("plain text")), QStringLiteral("plain text"));
}

TEST_F(ClientCSVTest, DetailedRoundTripRestoresClients)
{
    TZentavoClientList other;
    TCSVTable t = Load(Export(clients, true));
    ASSERT_EQ(Inspect(t), ikDetailed);
    // Import returns the clients it wrote, in file order.
    const QList<TZentavoClient*> written = Import(t, other, ikDetailed);
    ASSERT_EQ(written.size(), 2);
    ASSERT_EQ(other.Count(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const TZentavoClient* a = clients.GetClient(i);
        const TZentavoClient* b = other.GetClient(i);
        EXPECT_EQ(b->Number(), a->Number());
        EXPECT_EQ(b->Name(), a->Name());
        EXPECT_EQ(b->Contact(), a->Contact());
        EXPECT_EQ(b->City(), a->City());
        EXPECT_EQ(b->Information(), a->Information());
    }
    // The CR LF in the address comes back as a single space.
    EXPECT_EQ(other.GetClient(1)->Address(), QStringLiteral("Line one Line two"));

    // A second import updates the same clients; clients absent from the file stay.
    other.GetClient(0)->SetName(QStringLiteral("Changed"));
    // A client not in the file, which the second import must leave alone.
    TZentavoClient* extra = other.AddNew();
    TCSVTable again = Load(Export(clients, true));
    Import(again, other, ikDetailed);
    // The records match the first two clients by number, so no new clients appear and the changed
    // name is restored.
    EXPECT_EQ(other.Count(), 3);
    EXPECT_EQ(other.GetClient(0)->Name(), QStringLiteral("ACME"));
    EXPECT_EQ(other.GetClient(2), extra);
}

TEST_F(ClientCSVTest, DetailedRecordWithoutNumberKeepsTheNewOne)
{
    // A detailed header with an empty Number field.
    TCSVTable t = Load("Name;Contact;Email;Telephone;Telephone2;Address;Postal;City;State;TaxNumber;Number;Information\n"
                       "Solo;;;;;;;;;;;\n");
    ASSERT_EQ(Inspect(t), ikDetailed);
    TZentavoClientList list;
    const QList<TZentavoClient*> written = Import(t, list, ikDetailed);
    ASSERT_EQ(written.size(), 1);
    // With no number in the record the client keeps the new number the list assigns, 000001 in an
    // empty list.
    EXPECT_EQ(written[0]->Number(), QStringLiteral("000001"));
    EXPECT_EQ(written[0]->Name(), QStringLiteral("Solo"));
}

// A detailed record with the number a deleted client's invoice keeps becomes a client of its
// own number: the invoice stays the deleted client's.
TEST_F(ClientCSVTest, DetailedRecordDoesNotTakeAKeptNumber)
{
    // Resets the shared root so client numbers start afresh; called again at the end so later
    // tests get a fresh root too.
    FreeZentavo();
    TZentavo* root = GetZentavo();
    TZentavoClient* gone = root->Clients()->AddNew();
    TZentavoInvoice* sent = root->Invoices()->AddNew(QStringLiteral("S-1"));
    sent->SetClientNumber(gone->Number());
    sent->SetStatus(isSubmitted);
    // Deleting the client leaves the submitted invoice holding its number, marked as belonging to
    // a deleted client.
    ASSERT_TRUE(root->Clients()->DeleteClient(gone));
    ASSERT_TRUE(sent->ClientDeleted());
    TCSVTable t = Load("Name;Contact;Email;Telephone;Telephone2;Address;Postal;City;State;TaxNumber;Number;Information\n"
                       "Again;;;;;;;;;;000001;\nOther;;;;;;;;;;000007;\n");
    const QList<TZentavoClient*> written = Import(t, *root->Clients(), ikDetailed);
    ASSERT_EQ(written.size(), 2);
    // 000001 is still held by the invoice, so the record gets the next free number, 000002; 000007
    // is free and is kept.
    EXPECT_EQ(written[0]->Number(), QStringLiteral("000002"));
    EXPECT_EQ(written[1]->Number(), QStringLiteral("000007"));
    // The invoice is not handed to the imported client.
    EXPECT_TRUE(sent->ClientDeleted());
    FreeZentavo();
}

TEST_F(ClientCSVTest, SimpleImportTwiceCreatesNewClients)
{
    TCSVTable t = Load(ReadData(QStringLiteral("simple.csv")));
    ASSERT_EQ(Inspect(t), ikSimple);
    // The question lists the columns found, joined by ", ", followed by two CR characters and the
    // prompt.
    EXPECT_EQ(SimpleQuestion(t), QStringLiteral("The following fields are found in the csv: Name, Contact, Email, "
                                                "Telephone, Telephone2, Address, Postal, City, State, TaxNumber"
                                                "\r\rImport now?"));
    TZentavoClientList list;
    Import(t, list, ikSimple);
    Import(t, list, ikSimple);
    // Simple records never match existing clients, so two imports of two records give four
    // clients, the third numbered 000003.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.GetClient(2)->Name(), QStringLiteral("ACME"));
    EXPECT_EQ(list.GetClient(2)->Number(), QStringLiteral("000003"));
    EXPECT_EQ(list.GetClient(3)->Name(), QStringLiteral("Smith; Sons"));
    EXPECT_EQ(list.GetClient(3)->Contact(), QStringLiteral("Ann \"the boss\""));
    EXPECT_EQ(list.GetClient(3)->City(), QStringLiteral("K\u00f8benhavn"));
    // The Telephone column fills the client's first telephone.
    EXPECT_EQ(list.GetClient(0)->Telephone1(), QStringLiteral("555-1"));
}

TEST_F(ClientCSVTest, NameOnlyFileAndInvalidFiles)
{
    TCSVTable names = Load(ReadData(QStringLiteral("names-only.csv")));
    ASSERT_EQ(Inspect(names), ikSimple);
    // A file with only a Name column is still a simple import.
    EXPECT_EQ(SimpleQuestion(names), QStringLiteral("The following fields are found in the csv: Name\r\rImport now?"));
    TZentavoClientList list;
    Import(names, list, ikSimple);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetClient(1)->Name(), QStringLiteral("Beta"));
    EXPECT_TRUE(list.GetClient(1)->Contact().isEmpty());

    // A file without a Name column, like an empty file, is invalid, and importing it as invalid
    // adds nothing.
    TCSVTable noName = Load(ReadData(QStringLiteral("no-name.csv")));
    EXPECT_EQ(Inspect(noName), ikInvalid);
    TCSVTable empty = Load(QByteArray());
    EXPECT_EQ(Inspect(empty), ikInvalid);
    EXPECT_TRUE(Import(noName, list, ikInvalid).isEmpty());
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(InvalidMessage(),
              QStringLiteral("CSV file is not valid. At least a column \"Name\" should exist\rThe following column "
                             "fields are allowed:\rName, Contact, Email, Telephone, Telephone2, Address, Postal, "
                             "City, State, TaxNumber"));
}

}  // namespace

// ExportFileName swaps any other extension, or a bare trailing dot, for ".csv", leaves a ".csv"
// name as is, and ignores a dot in a folder name.
TEST(ClientCSV, ExportFileNameEndsInCsv)
{
    const struct
    {
        const char* Typed;
        const char* Written;
    } cases[] = {
        {"/tmp/clients", "/tmp/clients.csv"},     {"/tmp/clients.txt", "/tmp/clients.csv"},
        {"/tmp/a.b.csv", "/tmp/a.b.csv"},         {"/tmp/dir.x/clients", "/tmp/dir.x/clients.csv"},
        {"/tmp/clients.", "/tmp/clients.csv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportFileName(QString::fromLatin1(c.Typed)), QString::fromLatin1(c.Written)) << c.Typed;
}
