/*
 * Checks the model's client list and the small records around it through their public calls alone.
 * Several tests build a list with the Fill helper, whose clients come from Add() and so stay
 * unnumbered until SetNumber, while AddNew() hands out a number at once. FakeReferences is
 * connected with SetReferences and stands in for whatever else holds client numbers. The list asks
 * it whether a number is frozen or kept, and tells it of deletions and renumberings, which the
 * tests read back from its log. The later tests cover display texts, copying, cloud-settings text
 * round trips, project info lookups and report configurations.
 */
#include "model/Clients.h"
#include "model/CloudSettings.h"
#include "model/DocumentNumber.h"
#include "model/SmallRecords.h"
#include "platform/core/NameValueLines.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// The increment adds one to the last digit and carries leftwards through digits only, stepping
// over letters and signs. A carry past the first digit is dropped, so the length never grows.
// "1A9B9" traces as 9→0 with a carry, B skipped, 9→0 with a carry, A skipped, 1→2. Text without
// digits comes back unchanged.
TEST(DocumentNumber, Increment)
{
    const char* cases[][2] = {
        {"000041", "000042"}, {"000099", "000100"},   {"C-9", "C-0"}, {"ABC", "ABC"},
        {"99", "00"},         {"2024-009", "2024-010"}, {"1A9B9", "2A0B0"},  // the carry skips letters
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IncrementDocumentNumber(c[0]), c[1]) << c[0];
}

// Appends one client per text, in the given order; an empty text leaves that client unnumbered.
TZentavoClientList* Fill(TZentavoClientList& list, std::initializer_list<const char*> numbers)
{
    for (const char* n : numbers)
        list.Add()->SetNumber(n);
    return &list;
}

// The new number is the successor of the last non-empty number in list order, and an empty list or
// one with only empty numbers starts at "000001". When the successor is taken, a counter from 1 is
// written behind it and raised until the result is free. For "ABC1","ABC" the successor "ABC" is
// taken and so is "ABC1", giving "ABC2".
TEST(ClientList, ComputeNewClientNumber)
{
    struct Case
    {
        std::initializer_list<const char*> numbers;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "000001"},
        {{"", ""}, "000001"},
        {{"000041"}, "000042"},
        {{"000099"}, "000100"},
        {{"C-9"}, "C-0"},
        {{"ABC"}, "ABC1"},                  // no digits: the number itself is taken
        {{"000007", ""}, "000008"},         // the last non-empty number in list order
        {{"000010", "000003"}, "000004"},
        {{"000042", "000041"}, "0000421"},  // the successor exists: "1" behind it
        {{"ABC1", "ABC"}, "ABC2"},          // ... and never a number in use
        {{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "01", "9"}, "02"},
    };
    for (const Case& c : cases) {
        TZentavoClientList list;
        Fill(list, c.numbers);
        EXPECT_EQ(list.ComputeNewClientNumber(), c.expected) << c.expected;
    }
}

TEST(ClientList, AddNewNeverRepeatsANumber)
{
    TZentavoClientList list;
    // Every single digit is in use, so the first add finds the successor "7" taken and gets "71";
    // later adds count on from there.
    Fill(list, {"7", "8", "9", "0", "1", "2", "3", "4", "5", "6"});
    QSet<QString> seen;
    for (TZentavoClient* c : list)
        seen.insert(c->Number());
    // Thirty adds run from "71" to "99", and the last one wraps "99" to "00", a text not yet in
    // use.
    for (int i = 0; i < 30; ++i) {
        TZentavoClient* c = list.AddNew();
        EXPECT_FALSE(seen.contains(c->Number())) << c->Number().toStdString();
        seen.insert(c->Number());
        // Each new client goes to the end with its position as Index, and the lookup finds it at
        // once, so AddNew registers it in the number index.
        EXPECT_EQ(c->Index(), list.Count() - 1);
        EXPECT_EQ(list.GetClientByNumber(c->Number()), c);
    }
}

TEST(ClientList, NumberIndexFollowsEveryChange)
{
    TZentavoClientList list;
    TZentavoClient* a = list.AddNew();
    TZentavoClient* b = list.AddNew();
    EXPECT_EQ(a->Number(), "000001");
    EXPECT_EQ(b->Number(), "000002");
    EXPECT_EQ(list.GetClientByNumber("000002"), b);
    EXPECT_EQ(list.GetClientByNumber(""), nullptr);

    b->SetNumber("X-1");  // same count, new number: the index must not answer the old one
    EXPECT_EQ(list.GetClientByNumber("000002"), nullptr);
    EXPECT_EQ(list.GetClientByNumber("X-1"), b);

    // Removing a client also drops its number from the index, so the freed number can go to the
    // client added next.
    list.Remove(a);
    EXPECT_EQ(list.GetClientByNumber("000001"), nullptr);
    TZentavoClient* c = list.Add();
    c->SetNumber("000001");
    EXPECT_EQ(list.GetClientByNumber("000001"), c);
    EXPECT_EQ(list.GetClientByNumber("x-1"), nullptr);  // exact comparison
}

TEST(ClientList, DuplicateNumbersFromAFileDoNotBreakLookups)
{
    TZentavoClientList list;
    Fill(list, {"5", "5"});
    // With two clients sharing "5", as a loaded file may hold, the lookup answers with the first
    // in list order.
    EXPECT_EQ(list.GetClientByNumber("5"), list[0]);
}

TEST(ClientList, NumbersAfterReading)
{
    TZentavoClientList list;
    Fill(list, {"000010", "", "000003", ""});
    // Gives each empty number one in list order, leaving set numbers untouched.
    list.NumberUnnumberedClients();
    // The successor of the last non-empty number in the whole list at that moment.
    EXPECT_EQ(list[1]->Number(), "000004");
    // By now list[1] holds "000004", so the successor of "000003" from list[2] is taken and the
    // counter adds "1".
    EXPECT_EQ(list[3]->Number(), "0000041");
    EXPECT_EQ(list[0]->Number(), "000010");
}

// Records what the model is told about client numbers.
class FakeReferences : public IZentavoClientReferences
{
public:
    // Numbers IsClientNumberFrozen reports; DeleteClient refuses a client holding one.
    QSet<QString> frozen;
    // Numbers IsClientNumberKept reports; the list hands none of them out, as new numbers or as
    // changed ones.
    QSet<QString> kept;
    // One line per notice, in call order: "deleted N" or "changed old>new".
    QStringList log;
    bool IsClientNumberFrozen(const QString& Number) const override { return frozen.contains(Number); }
    bool IsClientNumberKept(const QString& Number) const override { return kept.contains(Number); }
    void ClientDeleted(const TZentavoClient& Client) override { log << "deleted " + Client.Number(); }
    void ClientNumberChanged(const QString& OldNumber, const QString& NewNumber) override
    {
        log << "changed " + OldNumber + ">" + NewNumber;
    }
};

TEST(ClientList, DeleteClient)
{
    FakeReferences refs;
    refs.frozen = {"000002"};
    TZentavoClientList list;
    list.SetReferences(&refs);
    TZentavoClient* a = list.AddNew();
    TZentavoClient* b = list.AddNew();

    EXPECT_FALSE(list.DeleteClient(b));  // a paid invoice still names it
    EXPECT_EQ(list.Count(), 2);
    // A refused delete sends no notice.
    EXPECT_TRUE(refs.log.isEmpty());

    EXPECT_TRUE(list.DeleteClient(a));
    EXPECT_EQ(list.Count(), 1);
    // A delete notifies with the deleted client's number.
    EXPECT_EQ(refs.log, QStringList{"deleted 000001"});
    EXPECT_EQ(list.GetClientByNumber("000001"), nullptr);

    TZentavoClient stranger;
    // A client that is not in the list is refused.
    EXPECT_FALSE(list.DeleteClient(&stranger));
}

TEST(ClientList, ChangeClientNumber)
{
    FakeReferences refs;
    TZentavoClientList list;
    list.SetReferences(&refs);
    TZentavoClient* a = list.AddNew();
    TZentavoClient* b = list.AddNew();
    TZentavoClient* unnumbered = list.Add();

    EXPECT_TRUE(a->ChangeClientNumber("000001"));  // unchanged
    EXPECT_FALSE(a->ChangeClientNumber(""));
    EXPECT_FALSE(a->ChangeClientNumber("000002"));  // b has it
    // None of the three calls above notified: the unchanged number succeeds without a change, and
    // the empty and taken numbers are refused.
    EXPECT_TRUE(refs.log.isEmpty());

    EXPECT_TRUE(a->ChangeClientNumber("K-1"));
    EXPECT_EQ(a->Number(), "K-1");
    EXPECT_EQ(list.GetClientByNumber("K-1"), a);
    EXPECT_EQ(list.GetClientByNumber("000001"), nullptr);
    // The rename updates the index and reports old and new numbers in one notice.
    EXPECT_EQ(refs.log, QStringList{"changed 000001>K-1"});

    // A client without a number: projects without a client must not become its own.
    EXPECT_TRUE(unnumbered->ChangeClientNumber("Z"));
    EXPECT_EQ(refs.log.size(), 1);
    EXPECT_EQ(list.GetClientByNumber("Z"), unnumbered);
    EXPECT_EQ(b->Number(), "000002");
}

// A number that a deleted client's invoices keep is never handed to another client.
TEST(ClientList, KeptNumbersStayWithTheDeletedClient)
{
    struct Case
    {
        std::initializer_list<const char*> numbers;
        QSet<QString> kept;
        const char* expected;
    };
    // Kept successors are stepped over by further increments, wrapping as the digits do. A
    // successor held by a client switches to the counter suffix instead. With "000001" listed and
    // 2, 3 and 5 kept, the walk passes 2 and 3 and stops at "000004".
    const Case cases[] = {
        {{}, {"000001"}, "000002"},
        {{"000001"}, {"000002"}, "000003"},
        {{"000001"}, {"000002", "000003", "000005"}, "000004"},
        {{"000041", "000043"}, {"000042"}, "000044"},  // after the last in list order
        {{"000042", "000041"}, {"0000421"}, "0000422"},  // the successor is a client's: the counter
        {{"C-8"}, {"C-9", "C-0"}, "C-1"},                // the walk wraps as the digits do
        {{"ABC"}, {"ABC1"}, "ABC2"},                     // no digits: the counter passes the kept one
    };
    for (const Case& c : cases) {
        // Each case gets its own fake and list, so kept sets do not carry over.
        FakeReferences refs;
        refs.kept = c.kept;
        TZentavoClientList list;
        list.SetReferences(&refs);
        Fill(list, c.numbers);
        EXPECT_EQ(list.ComputeNewClientNumber(), c.expected) << c.expected;
        TZentavoClient* added = list.AddNew();
        EXPECT_FALSE(c.kept.contains(added->Number())) << added->Number().toStdString();
        for (const QString& kept : c.kept) {
            // A kept number is not free even though no client in the list holds it.
            EXPECT_FALSE(list.IsNumberFree(kept));
            EXPECT_FALSE(added->ChangeClientNumber(kept)) << kept.toStdString();
        }
        // Neither the refused changes nor the add send a notice.
        EXPECT_TRUE(refs.log.isEmpty());
    }
}

TEST(Client, DisplayText)
{
    struct Case
    {
        TZentavoClientDisplayMode mode;
        const char *number, *name, *contact, *expected;
    };
    // Where the name and contact are both empty, the name-and-contact modes fall back to the
    // number, and with no number either the text is "(Unknown)".
    const Case cases[] = {
        {cdmNumberName, "7", "Acme", "Jo", "7 - Acme"},
        {cdmNumberName, "7", "", "Jo", "7"},
        {cdmNumberName, "", "Acme", "", "Acme"},
        {cdmNumberName, "", "", "Jo", "(Unknown)"},
        {cdmNumberNameContact, "7", "Acme", "Jo", "7 - Acme - Jo"},
        {cdmNumberNameContact, "7", "Acme", "", "7 - Acme"},
        {cdmNumberNameContact, "", "", "Jo", " - Jo"},
        {cdmNumberNameContact, "7", "", "Jo", "7 - Jo"},
        {cdmNumberNameContact, "", "", "", "(Unknown)"},
        {cdmNameContact, "7", "Acme", "Jo", "Acme - Jo"},
        {cdmNameContact, "7", "", "Jo", "Jo"},
        {cdmNameContact, "7", "Acme", "", "Acme"},
        {cdmNameContact, "7", "", "", "7"},
        {cdmNameContact, "", "", "", "(Unknown)"},
        {cdmContactName, "7", "Acme", "Jo", "Jo - Acme"},
        {cdmContactName, "7", "Acme", "", "Acme"},
        {cdmContactName, "7", "", "", "7"},
        {cdmContactName, "", "", "", "(Unknown)"},
        {cdmNumberName, "%s", "100%d", "", "%s - 100%d"},  // user text is never a format
    };
    // One client is reused for every case, so each case sets all three texts.
    TZentavoClientList list;
    TZentavoClient* client = list.Add();
    for (const Case& c : cases) {
        client->SetNumber(c.number);
        client->SetName(c.name);
        client->SetContact(c.contact);
        // DisplayText() without a mode follows the list's display mode, and the call with a mode
        // gives the same text.
        list.SetDisplayMode(c.mode);
        EXPECT_EQ(client->DisplayText(), c.expected) << c.mode << " " << c.expected;
        EXPECT_EQ(client->DisplayText(c.mode), c.expected);
    }

    TZentavoClient copy;  // outside a list: number and name
    // The copy takes "%s" as its number from the last case above.
    copy.Assign(*client);
    copy.SetName("Acme");
    EXPECT_EQ(copy.DisplayText(), "%s - Acme");
}

TEST(Client, AssignCopiesTheTexts)
{
    TZentavoClientList list;
    TZentavoClient* source = list.AddNew();
    source->SetName("N");
    source->SetContact("C");
    source->SetAddress("A");
    source->SetPostal("P");
    source->SetCity("Ci");
    source->SetState("S");
    source->SetEmail("E");
    source->SetTelephone1("T1");
    source->SetTelephone2("T2");
    source->SetInformation("I");
    source->SetTaxNumber("TX");
    TZentavoClient* target = list.Add();
    // Assign copies the number along with the texts, so the target also reads "000001" while its
    // Index stays its own position, 1.
    target->Assign(*source);
    const QStringList got{target->Number(), target->Name(),       target->Contact(),    target->Address(),
                          target->Postal(), target->City(),       target->State(),      target->Email(),
                          target->Telephone1(), target->Telephone2(), target->Information(), target->TaxNumber()};
    EXPECT_EQ(got, (QStringList{"000001", "N", "C", "A", "P", "Ci", "S", "E", "T1", "T2", "I", "TX"}));
    EXPECT_EQ(target->Index(), 1);
}

TEST(CloudSettings, Texts)
{
    // Reads semicolon-separated Name=Value lines; PriceOption=1 reads as poNone, and an absent
    // PriceUsage as puDefault.
    auto s = TZentavoCloudSettings::CreateAs("PriceOption=1;Invoicer=1");
    EXPECT_EQ(s->PriceOption(), poNone);
    EXPECT_EQ(s->PriceUsage(), puDefault);
    EXPECT_TRUE(s->UseTaskPrice());
    EXPECT_TRUE(s->Invoicer());
    s->SetPriceUsage(puReadonly);
    // A set value with no line yet is appended, and existing lines keep their order.
    EXPECT_EQ(s->CloudSettings(), "PriceOption=1;Invoicer=1;PriceUsage=1");
    s->SetInvoicer(false);
    s->SetPriceOption(poPrice);
    // Changes rewrite their lines in place: poPrice is written as 0 and a false Invoicer as 0.
    EXPECT_EQ(s->CloudSettings(), "PriceOption=0;Invoicer=0;PriceUsage=1");
    // UseTaskPrice stays true here with the option at 0, unlike the empty case below, so it
    // depends on more than PriceOption.
    EXPECT_TRUE(s->UseTaskPrice());

    struct Case
    {
        const char* text;
        int lines;
        int priceOption;
        bool invoicer;
        bool useTaskPrice;
    };
    // Every text round-trips unchanged, counting one line per semicolon-separated piece, empty
    // pieces included: ";;" is three lines. Unreadable or negative numbers read as 0 or false,
    // names match without case, and a value runs from the first "=" to the end.
    const Case cases[] = {
        {"", 1, 0, false, false},
        {"PriceOption=x;Invoicer=-3", 2, 0, false, false},  // unreadable and negative values
        {"priceoption=1;", 2, 1, false, true},              // names without case; trailing empty line
        {"Invoicer=2;Other=a=b", 2, 0, true, false},
        {";;", 3, 0, false, false},
    };
    for (const Case& c : cases) {
        TZentavoCloudSettings settings;
        settings.SetCloudSettings(c.text);
        EXPECT_EQ(settings.Count(), c.lines) << c.text;
        EXPECT_EQ(settings.CloudSettings(), c.text);
        EXPECT_EQ(int(settings.PriceOption()), c.priceOption) << c.text;
        EXPECT_EQ(settings.Invoicer(), c.invoicer) << c.text;
        EXPECT_EQ(settings.UseTaskPrice(), c.useTaskPrice) << c.text;
    }

    TZentavoCloudSettings other;
    other.SetCloudSettings("Invoicer=2;Other=a=b;novalue");
    // Lookup ignores case, and "novalue", having no "=", is not a named line.
    EXPECT_EQ(NameValue(other.Lines(), "other"), "a=b");
    EXPECT_EQ(IndexOfName(other.Lines(), "novalue"), -1);
    SetNameValue(other.Lines(), "INVOICER", "0");
    // SetNameValue rewrites the whole line, so the name takes the case given here.
    EXPECT_EQ(other.CloudSettings(), "INVOICER=0;Other=a=b;novalue");

    TZentavoCloudSettings fresh;  // a project's own settings start empty
    fresh.SetPriceUsage(puReadonly);
    // Only the value that was set is written.
    EXPECT_EQ(fresh.CloudSettings(), "PriceUsage=1");
}

TEST(SmallRecords, MessagesAndProjectInfo)
{
    TZentavoMessageList messages;
    TZentavoMessage* m = messages.Add(2, 17, 45000.5, "Hello");
    EXPECT_EQ(m->Kind, 2);
    EXPECT_EQ(m->ID, 17);
    EXPECT_EQ(m->Time, 45000.5);
    EXPECT_EQ(m->Text, "Hello");

    TZentavoProjectInfoList infos;
    infos.Add(std::make_unique<TZentavoProjectInfo>(TZentavoProjectInfo{"Alpha", 5}));
    infos.Add(std::make_unique<TZentavoProjectInfo>(TZentavoProjectInfo{"Beta", 9}));
    infos.Add(std::make_unique<TZentavoProjectInfo>(TZentavoProjectInfo{"Alpha", 9}));
    // Lookups answer the first match in list order: ID 9 finds "Beta" at 1, not the later "Alpha".
    // Names compare with case.
    EXPECT_EQ(infos.IndexOfID(9), 1);
    EXPECT_EQ(infos.IndexOfID(4), -1);
    EXPECT_EQ(infos.IndexOfName("Alpha"), 0);
    EXPECT_EQ(infos.IndexOfName("alpha"), -1);

    TZentavoProjectUserList users;
    TZentavoProjectUser* u = users.Add();
    u->SetName("Ann");
    u->SetOptions(15);
    u->SetCloudSettings("Invoicer=1");
    EXPECT_EQ(users.GetUser(0), u);
    // The user's cloud-settings text is read back through its own getters.
    EXPECT_TRUE(users.GetUser(0)->Invoicer());
}

}  // namespace

#include "model/ReportConfig.h"

namespace {

TEST(ReportConfigList, NamesAndData)
{
    TZentavoReportConfigList list;
    TZentavoReportConfig* weekly = list.Add();
    weekly->SetName("Weekly");
    weekly->Data()->Node("Period");
    TZentavoReportConfig* monthly = list.Add();
    monthly->SetName("Monthly");
    // A fresh config has no UID.
    EXPECT_FALSE(weekly->HasUID());
    // Report names compare without case, and GetUniqueName adds " (1)" to a name in use.
    EXPECT_EQ(list.GetByName("weekly"), weekly);
    EXPECT_EQ(list.GetUniqueName("Monthly"), "Monthly (1)");

    monthly->SetName("Quarterly");  // a rename reaches the name index
    EXPECT_EQ(list.GetByName("Monthly"), nullptr);
    EXPECT_EQ(list.GetByName("QUARTERLY"), monthly);
    // Each config has its own data tree: the node added to weekly is not in monthly's.
    EXPECT_NE(weekly->Data()->FindNode("Period"), nullptr);
    EXPECT_EQ(monthly->Data()->NodeCount(), 0);
}

}  // namespace
