#include "controls/RichEditToolbar.h"
#include "model/Clients.h"
#include "model/Zentavo.h"
#include "platform/core/CountingTimer.h"
#include "reports/clients/ZentavoClientDialogUnit.h"
#include "reports/clients/ZentavoClientEditor.h"
#include "tests/grid/FakeGridDialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The editor's apply step comes on the fifth 50 ms tick.
void Ticks(TZTAVClientEditor* Editor, int Count)
{
    for (int i = 0; i < Count; ++i)
        Editor->Timer1Timer(Editor->Timer1);
}

class ClientPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeZentavo();
        root = GetZentavo();
        acme = root->Clients()->AddNew();
        acme->SetName(QStringLiteral("ACME"));
        beta = root->Clients()->AddNew();
        beta->SetName(QStringLiteral("Beta"));
    }
    void TearDown() override { FreeZentavo(); }

    TZentavo* root = nullptr;
    TZentavoClient* acme = nullptr;
    TZentavoClient* beta = nullptr;
};

TEST_F(ClientPageTest, NewClientOkAndCancel)
{
    TFakeGridDialogs dialogs;
    for (const bool ok : {false, true}) {
        const int before = root->Clients()->Count();
        dialogs.OnExecute = [&](QDialog& d) {
            auto& dlg = static_cast<TClientDialog&>(d);
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Add new client"));
            EXPECT_TRUE(dlg.btnOk->isEnabled());
            // the new client is in the list while the dialog is open, with the next number
            EXPECT_EQ(root->Clients()->Count(), before + 1);
            EXPECT_EQ(dlg.fEditor->edClientNumber->text(), QStringLiteral("000003"));
            dlg.fEditor->edName->setText(QStringLiteral("Gamma"));
            dlg.fEditor->edTelephone2->setText(QStringLiteral("555-2"));
            // Ok applies what still waits for its 250 ms
            (ok ? dlg.btnOk : dlg.btnCancel)->click();
            return dlg.result();
        };
        TZentavoClient* c = TClientDialog::NewClient();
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

TEST_F(ClientPageTest, NewClientRefusedNumberKeepsDialogOpen)
{
    TFakeGridDialogs dialogs;
    dialogs.OnExecute = [&](QDialog& d) {
        auto& dlg = static_cast<TClientDialog&>(d);
        TZTAVClientEditor* e = dlg.fEditor;
        e->edClientNumber->setText(acme->Number());
        Ticks(e, 4);
        EXPECT_TRUE(dlg.btnOk->isEnabled()) << "applied before the fifth tick";
        Ticks(e, 1);
        EXPECT_FALSE(dlg.btnOk->isEnabled());
        EXPECT_FALSE(e->ChangePending());
        // typed and Ok pressed at once: still refused, still open
        e->edClientNumber->setText(QString());
        dlg.btnOk->click();
        EXPECT_EQ(dlg.result(), int(QDialog::Rejected));
        EXPECT_FALSE(dlg.btnOk->isEnabled());
        e->edClientNumber->setText(QStringLiteral("C-9"));
        Ticks(e, 5);
        EXPECT_TRUE(dlg.btnOk->isEnabled());
        dlg.btnOk->click();
        return dlg.result();
    };
    TZentavoClient* c = TClientDialog::NewClient();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Number(), QStringLiteral("C-9"));
    EXPECT_EQ(acme->Number(), QStringLiteral("000001"));
    EXPECT_EQ(root->Clients()->Count(), 3);
}

TEST_F(ClientPageTest, EditorWritesInformationFromTheToolbar)
{
    TZTAVClientEditor editor;
    editor.SetClient(beta);
    int changed = 0;
    editor.OnChanged = [&] { ++changed; };
    // loading a text is no edit
    EXPECT_FALSE(editor.ChangePending());
    editor.mmInformation->setPlainText(QStringLiteral("Prefers invoices by mail"));
    EXPECT_FALSE(editor.ChangePending()) << "a change without focus is not the user's";
    editor.mmInformation->selectAll();
    editor.fToolbar->BoldButton->click();
    ASSERT_TRUE(editor.ChangePending());
    Ticks(&editor, 5);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(TRichEditToolbar::DecompressString(beta->Information()), QStringLiteral("Prefers invoices by mail"));
    // read back through a fresh editor
    TZTAVClientEditor other;
    other.ShowClient(beta);
    EXPECT_EQ(other.mmInformation->toPlainText(), QStringLiteral("Prefers invoices by mail"));
    EXPECT_FALSE(other.ChangePending());
}

}  // namespace
