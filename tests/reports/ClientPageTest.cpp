/*
 * Tests the clients page, its client editor, the new-client dialog, the client filter and CSV
 * import and export, all against a freshly built global model. Each test starts from two clients,
 * ACME then Beta, whose numbers come out as 000001 and 000002 in that order. Modal dialogs and
 * questions go through TFakeGridDialogs: OnExecute plays the dialog and returns its result, Answer
 * answers every question, and Asked records each question's text. Editor edits reach the model
 * only when a test ticks the editor's timer by hand, and the page's filter only when it ticks
 * tmFilter, so each test decides exactly when pending work is applied.
 */
#include "controls/RichEditToolbar.h"
#include "controls/paint/RichTextCodec.h"
#include "model/Clients.h"
#include "model/Invoices.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/CountingTimer.h"
#include "reports/clients/ClientCSV.h"
#include "reports/clients/ClientFilter.h"
#include "reports/clients/ZentavoClientDialogUnit.h"
#include "reports/clients/ZentavoClientEditor.h"
#include "reports/clients/ZentavoClientsFrameUnit.h"
#include "tests/grid/FakeGridDialogs.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The editor's apply step comes on the fifth 50 ms tick.
void Ticks(TZTAVClientEditor* Editor, int Count)
{
    // Calls the timer slot directly instead of waiting, so the test alone decides how many 50 ms
    // steps pass; five calls make the 250 ms the dialog test mentions.
    for (int i = 0; i < Count; ++i)
        Editor->Timer1Timer(Editor->Timer1);
}

// Fixture that rebuilds the global model around two named clients before each test and frees it
// afterwards.
class ClientPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Freeing first means any model left by an earlier test, or by a repeated SetUp inside a
        // loop, is dropped, so GetZentavo hands back an empty one.
        FreeZentavo();
        root = GetZentavo();
        // ACME is added first so it gets 000001 and Beta 000002; the tests rely on these numbers,
        // and on 000003 being the next one.
        acme = root->Clients()->AddNew();
        acme->SetName(QStringLiteral("ACME"));
        beta = root->Clients()->AddNew();
        beta->SetName(QStringLiteral("Beta"));
    }
    void TearDown() override { FreeZentavo(); }

    // Returns the list's row texts in display order; a row reads "number - name", or the number
    // alone when the name is empty.
    QStringList Rows(const TZTAVClientsFrame& Page) const
    {
        QStringList rows;
        for (int i = 0; i < Page.lbClients->count(); ++i)
            rows << Page.lbClients->item(i)->text();
        return rows;
    }

    // Pointers into the model owned by the global root; they dangle after FreeZentavo, which is
    // why SetUp sets them again.
    TZentavo* root = nullptr;
    TZentavoClient* acme = nullptr;
    TZentavoClient* beta = nullptr;
};

// Wraps Text in a minimal RTF header and paragraph end and compresses it as client information is
// stored; Text may hold RTF groups such as {\b ...}.
QString Information(const char* Text)
{
    return RichTextCodec::CompressRtf(QByteArray("{\\rtf1\\ansi ") + Text + "\\par}");
}

TEST_F(ClientPageTest, NewClientOkAndCancel)
{
    TFakeGridDialogs dialogs;
    // Cancel runs first; it must take the tentative client away again, so the Ok pass sees the
    // same count and again gets number 000003.
    for (const bool ok : {false, true}) {
        const int before = root->Clients()->Count();
        // The callback stands in for the modal loop, and its return value becomes the dialog's
        // result.
        dialogs.OnExecute = [&](QDialog& d) {
            auto& dlg = static_cast<TClientDialog&>(d);
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Add new client"));
            EXPECT_TRUE(dlg.btnOk->isEnabled());
            // the new client is in the list while the dialog is open, with the next number
            EXPECT_EQ(root->Clients()->Count(), before + 1);
            // Two clients exist, so the next number is 000003.
            EXPECT_EQ(dlg.fEditor->edClientNumber->text(), QStringLiteral("000003"));
            dlg.fEditor->edName->setText(QStringLiteral("Gamma"));
            dlg.fEditor->edTelephone2->setText(QStringLiteral("555-2"));
            // Ok applies what still waits for its 250 ms
            (ok ? dlg.btnOk : dlg.btnCancel)->click();
            return dlg.result();
        };
        TZentavoClient* c = TClientDialog::NewClient();
        // On cancel NewClient returns null and the client added while the dialog was open is gone
        // again.
        if (!ok) {
            EXPECT_EQ(c, nullptr);
            EXPECT_EQ(root->Clients()->Count(), before);
            EXPECT_EQ(root->Clients()->GetClientByNumber(QStringLiteral("000003")), nullptr);
            continue;
        }
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(root->Clients()->Count(), before + 1);
        EXPECT_EQ(root->Clients()->GetClientByNumber(QStringLiteral("000003")), c);
        EXPECT_EQ(c->Name(), QStringLiteral("Gamma"));
        EXPECT_EQ(c->Telephone2(), QStringLiteral("555-2"));
    }
}

// A duplicate or empty number disables Ok after the apply step, and pressing Ok then keeps the
// dialog open.
TEST_F(ClientPageTest, NewClientRefusedNumberKeepsDialogOpen)
{
    TFakeGridDialogs dialogs;
    dialogs.OnExecute = [&](QDialog& d) {
        auto& dlg = static_cast<TClientDialog&>(d);
        TZTAVClientEditor* e = dlg.fEditor;
        // ACME's number is taken, so the editor must refuse it, but only once the apply step
        // comes.
        e->edClientNumber->setText(acme->Number());
        Ticks(e, 4);
        EXPECT_TRUE(dlg.btnOk->isEnabled()) << "applied before the fifth tick";
        Ticks(e, 1);
        EXPECT_FALSE(dlg.btnOk->isEnabled());
        // After the refusal nothing is left pending; the refused text does not wait to be applied
        // again.
        EXPECT_FALSE(e->ChangePending());
        // typed and Ok pressed at once: still refused, still open
        e->edClientNumber->setText(QString());
        dlg.btnOk->click();
        EXPECT_EQ(dlg.result(), int(QDialog::Rejected));
        EXPECT_FALSE(dlg.btnOk->isEnabled());
        // A free number re-enables Ok after the next apply step.
        e->edClientNumber->setText(QStringLiteral("C-9"));
        Ticks(e, 5);
        EXPECT_TRUE(dlg.btnOk->isEnabled());
        dlg.btnOk->click();
        return dlg.result();
    };
    TZentavoClient* c = TClientDialog::NewClient();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Number(), QStringLiteral("C-9"));
    // The refused duplicate was never written to any client, so ACME keeps its own number.
    EXPECT_EQ(acme->Number(), QStringLiteral("000001"));
    EXPECT_EQ(root->Clients()->Count(), 3);
}

TEST_F(ClientPageTest, EditorWritesInformationFromTheToolbar)
{
    TZTAVClientEditor editor;
    editor.SetClient(beta);
    int changed = 0;
    // Counts how many times the editor reports an applied change.
    editor.OnChanged = [&] { ++changed; };
    // loading a text is no edit
    EXPECT_FALSE(editor.ChangePending());
    editor.mmInformation->setPlainText(QStringLiteral("Prefers invoices by mail"));
    EXPECT_FALSE(editor.ChangePending()) << "a change without focus is not the user's";
    // Bolding via the toolbar is a user edit, so it marks a change pending even though the plain
    // text stays the same.
    editor.mmInformation->selectAll();
    editor.fToolbar->BoldButton->click();
    ASSERT_TRUE(editor.ChangePending());
    Ticks(&editor, 5);
    // Five ticks apply the change exactly once.
    EXPECT_EQ(changed, 1);
    // Information is stored compressed; decompressing gives back the plain text.
    EXPECT_EQ(TRichEditToolbar::DecompressString(beta->Information()), QStringLiteral("Prefers invoices by mail"));
    // read back through a fresh editor
    TZTAVClientEditor other;
    // ShowClient loads a client without marking any change pending.
    other.ShowClient(beta);
    EXPECT_EQ(other.mmInformation->toPlainText(), QStringLiteral("Prefers invoices by mail"));
    EXPECT_FALSE(other.ChangePending());
}

TEST_F(ClientPageTest, NumberEditOnThePage)
{
    // Each row: what is typed into ACME's number edit, what the edit and the model hold after five
    // ticks, and the first list row.
    struct Case
    {
        const char* Typed;
        const char* Shown;  // in the number edit after the apply step
        const char* Row;  // the first row's text
    } cases[] = {
        {"000002", "000001", "000001 - ACME"},  // Beta's: reverted
        {"", "000001", "000001 - ACME"},
        {"A-7", "A-7", "A-7 - ACME"},
    };
    for (const Case& c : cases) {
        // Resets ACME's number so each case starts from 000001 even after the "A-7" case changed
        // it.
        acme->SetNumber(QStringLiteral("000001"));
        TZTAVClientsFrame page;
        page.Initialize();
        // Selecting row 0 makes ACME the active client and the one the editor shows.
        page.lbClients->setCurrentRow(0);
        ASSERT_EQ(page.Active(), acme);
        TZTAVClientEditor* e = page.fClientEdit;
        e->edClientNumber->setText(QString::fromLatin1(c.Typed));
        Ticks(e, 4);
        EXPECT_EQ(e->edClientNumber->text(), QString::fromLatin1(c.Typed)) << "not yet";
        Ticks(e, 1);
        // A duplicate or empty number reverts the edit to the stored one; a free number is stored
        // and the list row renamed.
        EXPECT_EQ(e->edClientNumber->text(), QString::fromLatin1(c.Shown)) << c.Typed;
        EXPECT_EQ(acme->Number(), QString::fromLatin1(c.Shown)) << c.Typed;
        EXPECT_EQ(page.lbClients->item(0)->text(), QString::fromLatin1(c.Row)) << c.Typed;
        EXPECT_EQ(beta->Number(), QStringLiteral("000002"));
        // the revert is no edit of its own
        EXPECT_FALSE(e->ChangePending());
    }
}

// A pending edit on ACME must land on ACME whatever moves the page away from it: a row change, an
// add, a filter or a delete question.
TEST_F(ClientPageTest, PendingEditGoesToItsOwnClient)
{
    TFakeGridDialogs dialogs;
    for (const char* trigger : {"row", "add", "filter", "delete"}) {
        // Rebuilding the model per trigger keeps one trigger's added or deleted client from
        // affecting the next.
        TearDown();
        SetUp();
        TZTAVClientsFrame page;
        page.Initialize();
        page.lbClients->setCurrentRow(0);
        // Typed without ticking, so both edits are still pending when the trigger comes.
        page.fClientEdit->edName->setText(QStringLiteral("ACME Ltd"));
        page.fClientEdit->edEmail->setText(QStringLiteral("jo@acme.test"));
        ASSERT_TRUE(page.fClientEdit->ChangePending());
        const std::string t = trigger;
        // No by default, so the delete question is declined and ACME survives.
        dialogs.Asked.clear();
        dialogs.Answer = TGridDialogs::gaNo;
        if (t == "row") {
            // Switching rows must flush ACME's edit before Beta is loaded into the editor.
            page.lbClients->setCurrentRow(1);
            EXPECT_EQ(page.fClientEdit->edName->text(), QStringLiteral("Beta"));
        } else if (t == "add") {
            // Adding needs a Yes to "Start a new client?"; the new client is the third, at index
            // 2.
            dialogs.Answer = TGridDialogs::gaYes;
            page.btnAddInvoice->click();
            EXPECT_EQ(page.Active(), root->Clients()->GetClient(2));
        } else if (t == "filter") {
            page.edFilterText->setText(QStringLiteral("beta"));
            // Three filter ticks apply the filter; two are not enough, as FilterOnInformationText
            // checks.
            for (int i = 0; i < 3; ++i)
                page.tmFilter->Tick();
            EXPECT_EQ(Rows(page), QStringList{QStringLiteral("000002 - Beta")});
        } else {
            page.btnDeleteInvoice->click();
            // The question already uses the pending name, so the edit was applied before asking.
            EXPECT_EQ(dialogs.Asked, std::vector<QString>{QStringLiteral("Delete client ACME Ltd?")});
        }
        EXPECT_EQ(acme->Name(), QStringLiteral("ACME Ltd")) << t;
        EXPECT_EQ(acme->Email(), QStringLiteral("jo@acme.test")) << t;
        EXPECT_EQ(beta->Name(), QStringLiteral("Beta")) << t;
        EXPECT_TRUE(beta->Email().isEmpty()) << t;
        // The filter hides ACME's row, so row 0 is not ACME in that case.
        if (t != "filter") {
            EXPECT_EQ(page.lbClients->item(0)->text(), QStringLiteral("000001 - ACME Ltd")) << t;
        }
    }
}

TEST_F(ClientPageTest, FilterOnInformationText)
{
    // The bold group splits "invoices" in the RTF source, so a match needs the decoded plain text.
    acme->SetInformation(Information("Prefers {\\b invoices} by mail"));
    beta->SetContact(QStringLiteral("Mail room"));
    // a stored string that does not decode: empty text, kept as it is
    TZentavoClient* gamma = root->Clients()->AddNew();
    gamma->SetName(QStringLiteral("Gamma"));
    gamma->SetInformation(QStringLiteral("not rich text"));
    TZTAVClientsFrame page;
    page.Initialize();
    EXPECT_EQ(Rows(page).size(), 3);
    EXPECT_EQ(page.Active(), gamma) << "the last row without a selection";
    EXPECT_TRUE(page.fClientEdit->mmInformation->toPlainText().isEmpty());
    // Editing and applying another field must leave the undecodable information unchanged.
    page.fClientEdit->EdCity->setText(QStringLiteral("Oslo"));
    Ticks(page.fClientEdit, 5);
    EXPECT_EQ(gamma->Information(), QStringLiteral("not rich text"));

    // Filtering ignores case, matches numbers and contact text (Beta's "Mail room" for "mail"),
    // and never the raw undecodable string ("rich").
    struct Case
    {
        const char* Filter;
        QStringList Rows;
    } cases[] = {
        {"INVOICES BY", {"000001 - ACME"}},  // only in the formatted information
        {"mail", {"000001 - ACME", "000002 - Beta"}},
        {"000003", {"000003 - Gamma"}},
        {"rich", {}},
        {"", {"000001 - ACME", "000002 - Beta", "000003 - Gamma"}},
    };
    for (const Case& c : cases) {
        page.edFilterText->setText(QString::fromLatin1(c.Filter));
        // Every case's rows differ from the previous case's, so this check holds only if two ticks
        // have not refilled the list yet.
        page.tmFilter->Tick();
        page.tmFilter->Tick();
        EXPECT_NE(Rows(page), c.Rows) << c.Filter << ": refilled before 300 ms";
        page.tmFilter->Tick();
        EXPECT_EQ(Rows(page), c.Rows) << c.Filter;
        // An empty result hides the editor and disables delete.
        EXPECT_EQ(page.fClientEdit->isHidden(), c.Rows.isEmpty()) << c.Filter;
        EXPECT_EQ(page.btnDeleteInvoice->isEnabled(), !c.Rows.isEmpty()) << c.Filter;
    }
}

TEST_F(ClientPageTest, FilterKeepsPlainTextUntilTheClientChanges)
{
    acme->SetInformation(Information("alpha"));
    beta->SetInformation(Information("beta"));
    TClientFilter filter;
    EXPECT_EQ(filter.Filter(*root->Clients(), QStringLiteral("ALPHA")), QList<TZentavoClient*>{acme});
    // Decodes counts information decodes; the first search decodes both clients.
    EXPECT_EQ(filter.Decodes(), 2);
    EXPECT_EQ(filter.Filter(*root->Clients(), QStringLiteral("beta")), QList<TZentavoClient*>{beta});
    // The second search reuses the cached plain text, so the count stays at 2.
    EXPECT_EQ(filter.Decodes(), 2);
    // Changing ACME's information invalidates only ACME's cached text, making the count 3.
    acme->SetInformation(Information("gamma"));
    EXPECT_EQ(filter.Filter(*root->Clients(), QStringLiteral("gamma")), QList<TZentavoClient*>{acme});
    EXPECT_EQ(filter.Decodes(), 3);
    // The old text is no longer cached, so "alpha" finds nothing.
    EXPECT_TRUE(filter.Filter(*root->Clients(), QStringLiteral("alpha")).isEmpty());
}

TEST_F(ClientPageTest, AddAndDelete)
{
    TFakeGridDialogs dialogs;
    // Beta is on a draft invoice only, ACME on a paid one.
    TZentavoInvoice* paid = root->Invoices()->AddNew(QStringLiteral("I-1"));
    paid->SetClientNumber(acme->Number());
    paid->SetStatus(isPaid);
    TZentavoInvoice* draft = root->Invoices()->AddNew(QStringLiteral("I-2"));
    draft->SetClientNumber(beta->Number());
    TZTAVClientsFrame page;
    page.Initialize();

    // A No to "Start a new client?" adds nothing; the question is asked both times.
    dialogs.Answer = TGridDialogs::gaNo;
    page.btnAddInvoice->click();
    EXPECT_EQ(root->Clients()->Count(), 2);
    dialogs.Answer = TGridDialogs::gaYes;
    page.btnAddInvoice->click();
    ASSERT_EQ(root->Clients()->Count(), 3);
    TZentavoClient* added = root->Clients()->GetClient(2);
    EXPECT_EQ(page.Active(), added);
    EXPECT_EQ(page.fClientEdit->edClientNumber->text(), QStringLiteral("000003"));
    EXPECT_EQ(dialogs.Asked, (std::vector<QString>{"Start a new client?", "Start a new client?"}));

    // A delete the model refuses is told at once, without a question first.
    dialogs.Asked.clear();
    page.lbClients->setCurrentRow(0);
    page.btnDeleteInvoice->click();
    // A refusal puts its reasons after a blank line ("\r\r"), one line per invoice status.
    EXPECT_EQ(dialogs.Asked, (std::vector<QString>{"Cannot delete client. The client is used in invoices\r\r1 Paid "
                                                   "invoice names it and keeps it as it was sent."}));
    EXPECT_EQ(root->Clients()->Count(), 3);
    EXPECT_EQ(page.Active(), acme);

    dialogs.Asked.clear();
    // Row 1 is Beta, whose only invoice is a draft, so the delete is allowed after a question.
    page.lbClients->setCurrentRow(1);
    dialogs.Answer = TGridDialogs::gaNo;
    page.btnDeleteInvoice->click();
    EXPECT_EQ(root->Clients()->Count(), 3);
    dialogs.Answer = TGridDialogs::gaYes;
    page.btnDeleteInvoice->click();
    const QString one = QStringLiteral("\r\r1 Draft invoice loses this client.");
    EXPECT_EQ(dialogs.Asked, (std::vector<QString>{"Delete client Beta?" + one, "Delete client Beta?" + one}));
    EXPECT_EQ(root->Clients()->Count(), 2);
    // The draft invoice loses Beta's number once Beta is deleted.
    EXPECT_TRUE(draft->ClientNumber().isEmpty());
    // the row at the same position comes next, then the last
    EXPECT_EQ(Rows(page), (QStringList{"000001 - ACME", "000003"}));
    EXPECT_EQ(page.Active(), added);
    // The added client is now the last row; deleting it (the answer is still Yes) moves to the
    // previous row, ACME.
    page.btnDeleteInvoice->click();
    EXPECT_EQ(page.Active(), acme);
    EXPECT_EQ(page.fClientEdit->edName->text(), QStringLiteral("ACME"));
}

// A click into the list's empty area (or a Ctrl+click on the chosen row) keeps the client the
// editor shows chosen and highlighted, so "Delete" asks for the client the user sees.
TEST_F(ClientPageTest, TheChosenClientStaysChosenWhateverTheListIsClickedOn)
{
    TFakeGridDialogs dialogs;
    // Every delete question is declined, so the loop can ask about the same clients again.
    dialogs.Answer = TGridDialogs::gaNo;
    TZTAVClientsFrame page;
    // Shown and sized so the list has real geometry for visualItemRect and mouse clicks.
    page.resize(900, 600);
    page.show();
    page.Initialize();
    QListWidget* list = page.lbClients;
    const auto rowAt = [list](int Row) { return list->visualItemRect(list->item(Row)).center(); };
    const QRect last = list->visualItemRect(list->item(list->count() - 1));
    // A point 5 px above the viewport bottom, 10 px right of the last row's left edge; the assert
    // checks no row lies under it.
    const QPoint empty(last.left() + 10, list->viewport()->height() - 5);
    ASSERT_EQ(list->itemAt(empty), nullptr) << "no empty area under the rows";
    const struct
    {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        bool onTheRow;
    } clicks[] = {
        {"left click below the rows", Qt::LeftButton, {}, false},
        {"right click below the rows", Qt::RightButton, {}, false},
        {"Ctrl+click on the row", Qt::LeftButton, Qt::ControlModifier, true},
    };
    for (int row : {0, 1})
        for (const auto& c : clicks) {
            SCOPED_TRACE(std::string(c.name) + (row == 0 ? " (ACME)" : " (Beta)"));
            TZentavoClient* client = row == 0 ? acme : beta;
            // The first click chooses the row; the second is the variant being checked.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowAt(row));
            QTest::mouseClick(list->viewport(), c.button, c.modifiers, c.onTheRow ? rowAt(row) : empty);
            EXPECT_EQ(page.Active(), client);
            ASSERT_NE(list->currentItem(), nullptr);
            EXPECT_TRUE(list->currentItem()->isSelected());
            EXPECT_EQ(list->selectedItems().size(), 1);
            EXPECT_EQ(page.fClientEdit->edName->text(), client->Name());
            dialogs.Asked.clear();
            QTest::mouseClick(page.btnDeleteInvoice, Qt::LeftButton);
            // Delete asks about the client the editor shows, proving the chosen client did not
            // change.
            EXPECT_EQ(dialogs.Asked, std::vector<QString>{"Delete client " + client->Name() + "?"});
        }
}

TEST_F(ClientPageTest, ImportAndExportThroughThePage)
{
    TFakeGridDialogs dialogs;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    acme->SetInformation(Information("Prefers mail"));
    // A ";" inside a field must come back unchanged after export and import, as checked at the
    // end.
    beta->SetAddress(QStringLiteral("Gate 1; back door"));
    TZTAVClientsFrame page;
    page.Initialize();

    // the typed name gets ".csv"; the second filter writes the detailed file
    for (int filter : {0, 1}) {
        dialogs.Asked.clear();
        // "simple" gets ".csv" added and "detailed.txt" has its extension replaced, as the files
        // read back show.
        dialogs.FileName = dir.filePath(filter ? QStringLiteral("detailed.txt") : QStringLiteral("simple"));
        dialogs.FilterIndex = filter;
        page.btnExport->click();
        EXPECT_EQ(dialogs.Asked, std::vector<QString>{
                                     "Export...|Comma separated values (*.csv);;Detailed csv file (*.csv)"});
        QFile f(dir.filePath(filter ? QStringLiteral("detailed.csv") : QStringLiteral("simple.csv")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << filter;
        // The written file must equal ClientCSV::Export of the current clients, detailed when the
        // second filter was chosen.
        EXPECT_EQ(f.readAll(), ClientCSV::Export(*root->Clients(), filter == 1));
    }

    // into another file's clients
    FreeZentavo();
    root = GetZentavo();
    TZentavoClient* old = root->Clients()->AddNew();
    old->SetName(QStringLiteral("Old"));
    // The page is initialized again to show the new model.
    page.Initialize();
    struct Case
    {
        const char* File;
        TGridDialogs::TAnswer Answer;
        QStringList Rows;
    } cases[] = {
        {"simple.csv", TGridDialogs::gaNo, {"000001 - Old"}},
        {"simple.csv", TGridDialogs::gaYes, {"000001 - Old", "000002 - ACME", "000003 - Beta"}},
        // the detailed file updates clients 1 and 2 by number, twice the same
        {"detailed.csv", TGridDialogs::gaYes, {"000001 - ACME", "000002 - Beta", "000003 - Beta"}},
        {"detailed", TGridDialogs::gaYes, {"000001 - ACME", "000002 - Beta", "000003 - Beta"}},
    };
    const QString simpleQuestion = QStringLiteral(
        "The following fields are found in the csv: Name, Contact, Email, Telephone, Telephone2, Address, Postal, "
        "City, State, TaxNumber\r\rImport now?");
    for (const Case& c : cases) {
        dialogs.Asked.clear();
        dialogs.FileName = dir.filePath(QString::fromLatin1(c.File));
        dialogs.Answer = c.Answer;
        page.btnImport->click();
        // Two questions: the file chooser, then the confirmation listing the fields found.
        ASSERT_EQ(dialogs.Asked.size(), 2u) << c.File;
        EXPECT_EQ(dialogs.Asked[0], QStringLiteral("Import clients from file|Comma Separated Values (*.csv)"));
        // The name "detailed" without an extension still reads the detailed file, as its question
        // shows.
        EXPECT_EQ(dialogs.Asked[1], QString::fromLatin1(c.File).startsWith(QLatin1String("simple"))
                                        ? simpleQuestion
                                        : ClientCSV::DetailedQuestion());
        EXPECT_EQ(Rows(page), c.Rows) << c.File;
    }
    // Index 1 holds number 000002, updated from the detailed file's Beta with its address.
    EXPECT_EQ(root->Clients()->GetClient(1)->Address(), QStringLiteral("Gate 1; back door"));
    EXPECT_EQ(TRichEditToolbar::DecompressString(root->Clients()->GetClient(0)->Information()),
              QStringLiteral("Prefers mail"));

    // an invalid file changes nothing
    QFile bad(dir.filePath(QStringLiteral("bad.csv")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // A header without client fields makes the file invalid.
    bad.write("Title;Amount\r\nx;1\r\n");
    bad.close();
    dialogs.Asked.clear();
    dialogs.FileName = bad.fileName();
    page.btnImport->click();
    EXPECT_EQ(dialogs.Asked.back(), ClientCSV::InvalidMessage());
    EXPECT_EQ(root->Clients()->Count(), 3);
}

// The question says what the delete does to each invoice and project naming the client; a
// delete the model would refuse (an Approved, Paid or Rejected invoice) is told at once, with
// those invoices, and nothing is asked.
TEST_F(ClientPageTest, DeleteSaysWhatWillHappenOrWhyItCannot)
{
    TFakeGridDialogs dialogs;
    dialogs.Answer = TGridDialogs::gaYes;
    // Opening of every refusal; the blocking invoice counts follow.
    const QString refused = QStringLiteral("Cannot delete client. The client is used in invoices\r\r");
    struct Case
    {
        std::vector<TZentavoInvoiceStatus> Statuses;
        int Projects;
        QString Said;
        bool Deleted;
    };
    // Wording switches between singular and plural by count, and a refusal names only the blocking
    // statuses, in the order Approved, Paid, Rejected whatever order they were created in.
    const std::vector<Case> cases = {
        {{}, 0, "Delete client Beta?", true},
        {{}, 2, "Delete client Beta?\r\r2 projects lose this client.", true},
        {{isDraft, isSubmitted}, 1,
         "Delete client Beta?\r\r1 Draft invoice loses this client.\r1 Submitted invoice keeps it as it was sent."
         "\r1 project loses this client.",
         true},
        {{isDraft, isDraft, isSubmitted, isSubmitted}, 0,
         "Delete client Beta?\r\r2 Draft invoices lose this client.\r2 Submitted invoices keep it as it was sent.", true},
        {{isDraft, isPaid}, 1, refused + "1 Paid invoice names it and keeps it as it was sent.", false},
        {{isApproved, isSubmitted}, 0, refused + "1 Approved invoice names it and keeps it as it was sent.", false},
        {{isRejected, isPaid, isPaid, isApproved}, 0,
         refused + "1 Approved, 2 Paid and 1 Rejected invoices name it and keep it as it was sent.", false},
    };
    for (const Case& c : cases) {
        // SetUp frees the model first, so each case starts from the two clients without calling
        // TearDown.
        SetUp();
        std::vector<TZentavoInvoice*> invoices;
        for (const TZentavoInvoiceStatus status : c.Statuses) {
            TZentavoInvoice* i = root->Invoices()->AddNew();
            i->SetClientNumber(beta->Number());
            // Stores the client on the invoice before its status is set; after the delete, every
            // non-draft invoice still reads Beta through Client().
            i->UpdatePersistentClient();
            i->SetStatus(status);
            invoices.push_back(i);
        }
        std::vector<TZentavoProject*> projects;
        for (int p = 0; p < c.Projects; ++p) {
            projects.push_back(root->Projects()->Add());
            projects.back()->SetClientNumber(beta->Number());
        }
        TZTAVClientsFrame page;
        page.Initialize();
        page.lbClients->setCurrentRow(1);
        ASSERT_EQ(page.Active(), beta);
        dialogs.Asked.clear();
        QTest::mouseClick(page.btnDeleteInvoice, Qt::LeftButton);
        EXPECT_EQ(dialogs.Asked, std::vector<QString>{c.Said});
        // Only ACME is left when the delete goes through.
        EXPECT_EQ(root->Clients()->Count(), c.Deleted ? 1 : 2) << c.Said.toStdString();
        for (const TZentavoInvoice* i : invoices) {
            // A Draft loses the client; every other invoice keeps the one it was made for.
            const bool lost = c.Deleted && i->Status() == isDraft;
            EXPECT_EQ(i->ClientNumber().isEmpty(), lost);
            if (!lost) {
                ASSERT_NE(i->Client(), nullptr);
                EXPECT_EQ(i->Client()->Name(), QStringLiteral("Beta"));
            }
        }
        for (const TZentavoProject* p : projects)
            EXPECT_EQ(p->ClientNumber().isEmpty(), c.Deleted);
    }
}

}  // namespace
