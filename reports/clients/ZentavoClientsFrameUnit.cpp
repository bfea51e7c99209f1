/*
 * Drives the Clients page: a filtered list of the root's clients on the left, an editor for the
 * chosen one on the right, and a bottom bar to add, delete, import and export. Each list row
 * stores its client pointer under Qt::UserRole, so a selection maps back to the model object
 * rather than to row text. Rows are rebuilt by UpdateClientList, either when called directly or
 * when the counting timer fires after filter typing. Selection set from code goes through
 * SelectRow with signals blocked and is followed by an explicit ClientToGUI. Almost every action
 * first calls ApplyPendingEdit, so a half-made edit reaches the client it was typed for before the
 * list or the selection changes.
 */
#include "reports/clients/ZentavoClientsFrameUnit.h"

#include "controls/ChoiceListBox.h"
#include "controls/paint/DPIScaling.h"
#include "grid/GridDialogs.h"
#include "model/Clients.h"
#include "model/Invoices.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/Colors.h"
#include "platform/core/CountingTimer.h"
#include "platform/core/SafeFile.h"
#include "platform/core/Format.h"
#include "reports/clients/ClientCSV.h"
#include "reports/clients/ZentavoClientEditor.h"
#include "reports/export/CSVTable.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

TZentavoClient* RowClient(const QListWidgetItem* Item)
{
    // Reads back the pointer AddRow stored; a null item, such as the current item of a list with
    // no selection, gives null.
    return Item ? static_cast<TZentavoClient*>(Item->data(Qt::UserRole).value<void*>()) : nullptr;
}

}  // namespace

// Counts, for one client number, the invoices naming it per status and the projects whose client
// number equals it. An empty number matches nothing, so every count stays zero, and a root without
// an invoice list leaves the invoice counts at zero.
TClientDeleteEffects ClientDeleteEffects(const TZentavo& Root, const QString& Number)
{
    TClientDeleteEffects effects;
    if (Number.isEmpty())
        return effects;
    if (const TZentavoInvoiceList* invoices = Root.Invoices())
        effects.Invoices = invoices->InvoicesNamingClientByStatus(Number);
    for (const TZentavoProject* project : *Root.Projects())
        if (project->ClientNumber() == Number)
            ++effects.Projects;
    return effects;
}

namespace {

// "1 Draft invoice" + " loses" / "2 Draft invoices" + " lose": the verb follows the count.
QString CountedPhrase(int Count, const QString& Noun, const QString& One, const QString& Many)
{
    // Worked example: Count 2, Noun "Draft invoice" and Many " lose this client." give "2 Draft
    // invoice" + "s" + " lose this client.", which reads "2 Draft invoices lose this client.";
    // with Count 1 the One text is appended unchanged.
    return Format("%d %s", {Count, Noun}) + (Count == 1 ? One : QStringLiteral("s") + Many);
}

}  // namespace

// Only the Draft, Submitted and project counts that are nonzero add a line. The lines follow the
// question after two carriage returns and are separated by one, e.g. "Delete client X?", then "2
// Draft invoices lose this client." and "1 project loses this client.".
QString DeleteClientQuestion(const QString& Name, const TClientDeleteEffects& Effects)
{
    QStringList effects;
    if (const int drafts = Effects.Invoices[isDraft])
        effects << CountedPhrase(drafts, QStringLiteral("Draft invoice"), QStringLiteral(" loses this client."),
                                 QStringLiteral(" lose this client."));
    if (const int submitted = Effects.Invoices[isSubmitted])
        effects << CountedPhrase(submitted, QStringLiteral("Submitted invoice"),
                                 QStringLiteral(" keeps it as it was sent."), QStringLiteral(" keep it as it was sent."));
    if (Effects.Projects)
        effects << CountedPhrase(Effects.Projects, QStringLiteral("project"), QStringLiteral(" loses this client."),
                                 QStringLiteral(" lose this client."));
    QString question = Format(QStringLiteral("Delete client %s?"), {Name});
    if (!effects.isEmpty())
        question += QStringLiteral("\r\r") + effects.join(QStringLiteral("\r"));
    return question;
}

// Lists the nonzero Approved, Paid and Rejected counts in that order as an English series: three
// entries give "A, B and C", two give "A and B", and one stands alone. The verb agrees with the
// total across them, so "1 Paid" takes "names it" while "1 Approved and 1 Paid" takes "name it".
// When all three are zero, only the first sentence is returned.
QString DeleteClientRefusal(const TClientDeleteEffects& Effects)
{
    QStringList kept;
    int total = 0;
    for (TZentavoInvoiceStatus status : {isApproved, isPaid, isRejected})
        if (const int count = Effects.Invoices[status]) {
            kept << Format("%d %s", {count, InvoiceStatusName(status)});
            total += count;
        }
    QString message = QStringLiteral("Cannot delete client. The client is used in invoices");
    if (total > 0) {
        // total > 0 means at least one entry was added, so takeLast has an element to take.
        QString list = kept.takeLast();
        if (!kept.isEmpty())
            list = kept.join(QStringLiteral(", ")) + QStringLiteral(" and ") + list;
        message += QStringLiteral("\r\r") + list
                   + (total == 1 ? QStringLiteral(" invoice names it and keeps it as it was sent.")
                                 : QStringLiteral(" invoices name it and keep it as it was sent."));
    }
    return message;
}

// Builds a fixed-width left column (header, filter, list), the editor filling the right side, and
// a dark button bar along the bottom; every pixel size passes through ScaleDPI.
TZTAVClientsFrame::TZTAVClientsFrame(QWidget* aOwner) : QFrame(aOwner)
{
    setObjectName(QStringLiteral("Clients"));

    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("pnlClients"));
    left->setFixedWidth(ScaleDPI(300));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(ScaleDPI(8), ScaleDPI(8), ScaleDPI(8), ScaleDPI(8));
    leftLayout->setSpacing(ScaleDPI(4));
    lblHeader = new QLabel(QStringLiteral("Clients"), left);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    QFont hf = lblHeader->font();
    hf.setPointSizeF(hf.pointSizeF() * 1.3);
    hf.setBold(true);
    lblHeader->setFont(hf);
    leftLayout->addWidget(lblHeader);
    lblFilter = new QLabel(QStringLiteral("Filter on text"), left);
    leftLayout->addWidget(lblFilter);
    edFilterText = new QLineEdit(left);
    edFilterText->setObjectName(QStringLiteral("edFilterText"));
    edFilterText->setPlaceholderText(QStringLiteral("Enter search text..."));
    edFilterText->setClearButtonEnabled(true);
    lblFilter->setBuddy(edFilterText);
    leftLayout->addWidget(edFilterText);
    // The client in the editor is the list's chosen row, whatever chose it (a click, a key, the page).
    lbClients = new TChoiceListBox(left);
    lbClients->setObjectName(QStringLiteral("lbClients"));
    lbClients->setUniformItemSizes(true);
    leftLayout->addWidget(lbClients, 1);

    // the right side keeps its place while the editor is hidden
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    fClientEdit = new TZTAVClientEditor(right);
    fClientEdit->setObjectName(QStringLiteral("fClientEdit"));
    // Edits made in the editor come back through ClientChanged, which writes them into fEditing.
    fClientEdit->OnChanged = [this] { ClientChanged(); };
    rightLayout->addWidget(fClientEdit);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(left);
    body->addWidget(right, 1);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("pnlBottom"));
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, ColorToQColor(0x3D3D4D));
    bar->setPalette(pal);
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(ScaleDPI(8), ScaleDPI(6), ScaleDPI(8), ScaleDPI(6));
    // Each button is parented to the bar and appended to its layout in call order, so Add and
    // Delete sit left of the stretch and Import and Export sit right of it.
    const auto button = [bar, buttons](const char* Name, const QString& Caption) {
        auto* b = new QPushButton(Caption, bar);
        b->setObjectName(QString::fromLatin1(Name));
        buttons->addWidget(b);
        return b;
    };
    btnAddInvoice = button("btnAddInvoice", QStringLiteral("Add"));
    btnDeleteInvoice = button("btnDeleteInvoice", QStringLiteral("Delete"));
    buttons->addStretch(1);
    btnImport = button("btnImport", QStringLiteral("Import"));
    btnExport = button("btnExport", QStringLiteral("Export"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(body, 1);
    column->addWidget(bar);

    // The list follows the filter 300 ms after the last key: 100 ms ticks, acting at the third.
    tmFilter = new TCountingTimer(100, 3, [this] { tmFilterTimer(); }, this);
    connect(edFilterText, &QLineEdit::textChanged, this, [this] { edFilterTextChange(); });
    // Fires for any row change not made through SelectRow, because SelectRow blocks the list's
    // signals.
    connect(lbClients, &QListWidget::currentRowChanged, this, [this] { lbClientsClick(); });
    connect(btnAddInvoice, &QPushButton::clicked, this, [this] { btnAddInvoiceClick(); });
    connect(btnDeleteInvoice, &QPushButton::clicked, this, [this] { btnDeleteInvoiceClick(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });

    // Starts with the editor hidden and Delete disabled; the list stays empty until Initialize
    // fills it.
    ClientToGUI(nullptr);
}

TZentavoClientList* TZTAVClientsFrame::Clients() const
{
    // The root's list is fetched on each call, so once another root is loaded its clients are the
    // ones used.
    return GetZentavo()->Clients();
}

void TZTAVClientsFrame::Initialize()
{
    UpdateClientList();
}

TZentavoClient* TZTAVClientsFrame::Active() const
{
    return RowClient(lbClients->currentItem());
}

// Linear search by pointer identity; gives -1 when the client is not among the current, filtered
// rows.
int TZTAVClientsFrame::RowOf(const TZentavoClient* Client) const
{
    for (int i = 0; i < lbClients->count(); ++i)
        if (RowClient(lbClients->item(i)) == Client)
            return i;
    return -1;
}

void TZTAVClientsFrame::AddRow(TZentavoClient* Client)
{
    // The item only stores the client pointer for RowClient; it does not own the client.
    auto* item = new QListWidgetItem(Client->DisplayText());
    item->setData(Qt::UserRole, QVariant::fromValue<void*>(Client));
    lbClients->addItem(item);
}

void TZTAVClientsFrame::SelectRow(int Row)
{
    // Blocking signals keeps lbClientsClick from running, so callers refresh the editor
    // themselves; a row of -1 clears the selection.
    const QSignalBlocker blocker(lbClients);
    lbClients->setCurrentRow(Row);
}

void TZTAVClientsFrame::ApplyPendingEdit()
{
    fClientEdit->ApplyPending();
}

void TZTAVClientsFrame::UpdateClientList()
{
    // The pending edit goes in before the rows are cleared, and the timer is stopped so a waiting
    // tick does not rebuild the list a second time.
    ApplyPendingEdit();
    tmFilter->Stop();
    // The selected client stays selected when it is still listed (two clients can show the
    // same text, so the row is found by its client).
    TZentavoClient* selected = Active();
    {
        const QSignalBlocker blocker(lbClients);
        lbClients->clear();
        for (TZentavoClient* c : fFilter.Filter(*Clients(), edFilterText->text()))
            AddRow(c);
    }
    const int row = selected ? RowOf(selected) : -1;
    // When the old client is filtered out or none was chosen, the last row is taken, and an empty
    // list gives -1 (no selection); e.g. 3 rows with the old client gone selects row 2.
    SelectRow(row >= 0 ? row : lbClients->count() - 1);
    // Called directly because SelectRow blocked the signal; it shows the selected client or hides
    // the editor.
    lbClientsClick();
}

void TZTAVClientsFrame::edFilterTextChange()
{
    // Only starts the timer; the rows are rebuilt later, in tmFilterTimer.
    tmFilter->Start();
}

void TZTAVClientsFrame::tmFilterTimer()
{
    UpdateClientList();
}

void TZTAVClientsFrame::lbClientsClick()
{
    // Ignored while the editor is marked as updating, so a row change during a fill or a write
    // does not start another one.
    if (fClientEdit->IsUpdating())
        return;
    // an edit made just before belongs to the client shown then
    ApplyPendingEdit();
    ClientToGUI(Active());
}

void TZTAVClientsFrame::ClientToGUI(TZentavoClient* aClient)
{
    // Null clears and hides the editor and disables Delete, because there is nothing to delete.
    if (!aClient) {
        fEditing = nullptr;
        fClientEdit->ShowClient(nullptr);
        fClientEdit->hide();
        btnDeleteInvoice->setEnabled(false);
        return;
    }
    // The guard makes ClientChanged return early for change events raised while the fields are
    // filled; fEditing is set last, after the editor holds this client.
    TClientEditorUpdating updating(fClientEdit);
    fClientEdit->show();
    btnDeleteInvoice->setEnabled(true);
    fClientEdit->ShowClient(aClient);
    fEditing = aClient;
}

void TZTAVClientsFrame::ClientChanged()
{
    if (fClientEdit->IsUpdating() || !fEditing)
        return;
    // the list may have been replaced meanwhile (another file loaded)
    if (Clients()->IndexOf(fEditing) < 0) {
        fEditing = nullptr;
        return;
    }
    // From here on the IsUpdating check above makes ClientChanged return early for any change
    // event raised by the number reset or the field writes.
    TClientEditorUpdating updating(fClientEdit);
    // empty or used: the old number comes back
    if (!fEditing->ChangeClientNumber(fClientEdit->edClientNumber->text()))
        fClientEdit->edClientNumber->setText(fEditing->Number());
    fClientEdit->WriteFields(*fEditing);
    // after all fields: the row text shows the name and contact too
    if (QListWidgetItem* item = lbClients->item(RowOf(fEditing)))
        item->setText(fEditing->DisplayText());
}

// After confirmation, adds a model client and appends its row last without passing it through the
// filter, so it is listed even when it does not match the filter text; it is then selected
// silently, shown, and given focus on the name.
void TZTAVClientsFrame::btnAddInvoiceClick()
{
    ApplyPendingEdit();
    if (GridDialogs().AskYesNo(this, QStringLiteral("Start a new client?")) != TGridDialogs::gaYes)
        return;
    TZentavoClient* client = Clients()->AddNew();
    AddRow(client);
    SelectRow(lbClients->count() - 1);
    ClientToGUI(client);
    fClientEdit->edName->setFocus();
}

void TZTAVClientsFrame::btnDeleteInvoiceClick()
{
    TZentavoClient* client = Active();
    // With no selected row there is nothing to delete.
    if (!client)
        return;
    ApplyPendingEdit();
    // The counts are taken once and serve both the refusal and the question.
    const TClientDeleteEffects effects = ClientDeleteEffects(*GetZentavo(), client->Number());
    // A delete the model will refuse is told at once: no question whose Yes cannot be kept.
    const IZentavoClientReferences* refs = Clients()->References();
    if (refs && !client->Number().isEmpty() && refs->IsClientNumberFrozen(client->Number())) {
        GridDialogs().ShowMessage(this, DeleteClientRefusal(effects));
        return;
    }
    if (GridDialogs().AskYesNo(this, DeleteClientQuestion(client->Name(), effects)) != TGridDialogs::gaYes)
        return;
    // The row is found before the model deletes the client, so the search does not depend on the
    // pointer afterwards.
    const int row = RowOf(client);
    // The model can still refuse, and then the same refusal text is shown.
    if (!Clients()->DeleteClient(client)) {
        GridDialogs().ShowMessage(this, DeleteClientRefusal(effects));
        return;
    }
    // Clearing fEditing keeps a later ClientChanged from writing into the deleted client.
    if (fEditing == client)
        fEditing = nullptr;
    {
        const QSignalBlocker blocker(lbClients);
        // takeItem removes the item and hands it to the caller, who deletes it; blocked signals
        // keep the removal from running lbClientsClick part way.
        delete lbClients->takeItem(row);
    }
    // The next row moves up into the deleted row's place; deleting the last row selects the new
    // last one, and an emptied list gives -1; e.g. with rows 0 to 4, deleting 4 gives min(4, 3) =
    // 3.
    SelectRow(std::min(row, lbClients->count() - 1));
    ClientToGUI(Active());
}

void TZTAVClientsFrame::btnImportClick()
{
    ApplyPendingEdit();
    QString name;
    if (!GridDialogs().OpenFileName(this, QStringLiteral("Import clients from file"),
                                    {QStringLiteral("Comma Separated Values (*.csv)")}, name))
        return;
    // A typed name with no suffix that does not exist gets ".csv"; an existing file with no suffix
    // is read under its own name.
    if (QFileInfo(name).suffix().isEmpty() && !QFile::exists(name))
        name += QStringLiteral(".csv");
    TCSVTable table;
    try {
        table.LoadFromFile(name, true);
    } catch (const ECSVTableError&) {
        // beyond the reader's limits: no valid table
    } catch (const std::exception& e) {
        // Any other std::exception from loading, such as a file that cannot be opened, is shown
        // and ends the import.
        GridDialogs().ShowMessage(this, QString::fromUtf8(e.what()));
        return;
    }
    // Inspect's verdict chooses the question and the import mode; this also covers a load that
    // stopped at the reader's limits.
    const ClientCSV::TImportKind kind = ClientCSV::Inspect(table);
    if (kind == ClientCSV::ikInvalid) {
        GridDialogs().ShowMessage(this, ClientCSV::InvalidMessage());
        return;
    }
    const QString question =
        kind == ClientCSV::ikDetailed ? ClientCSV::DetailedQuestion() : ClientCSV::SimpleQuestion(table);
    if (GridDialogs().AskYesNo(this, question) != TGridDialogs::gaYes)
        return;
    const QList<TZentavoClient*> written = ClientCSV::Import(table, *Clients(), kind);
    // After a detailed import the list is rebuilt through the filter; after a simple one only the
    // returned clients are appended as rows, without filtering.
    if (kind == ClientCSV::ikDetailed) {
        UpdateClientList();
        return;
    }
    {
        const QSignalBlocker blocker(lbClients);
        for (TZentavoClient* c : written)
            AddRow(c);
    }
    // An existing selection is kept; otherwise the last row is picked, and the editor is refreshed
    // directly because signals were blocked.
    if (!Active() && lbClients->count() > 0)
        SelectRow(lbClients->count() - 1);
    ClientToGUI(Active());
}

void TZTAVClientsFrame::btnExportClick()
{
    ApplyPendingEdit();
    QString name;
    int filter = 0;
    if (!GridDialogs().SaveFileName(this, QStringLiteral("Export..."),
                                    {QStringLiteral("Comma separated values (*.csv)"),
                                     QStringLiteral("Detailed csv file (*.csv)")},
                                    name, filter))
        return;
    name = ClientCSV::ExportFileName(name);
    QString error;
    // Filter index 1 is the second file type, the detailed one; the name from ExportFileName is
    // the one written and shown along with the writer's error text on failure.
    if (!WriteFileAtomic(name, ClientCSV::Export(*Clients(), filter == 1), &error))
        GridDialogs().ShowMessage(this, QStringLiteral("Cannot write file \"%1\". %2").arg(name, error));
}

void TZTAVClientsFrame::hideEvent(QHideEvent* Event)
{
    // Leaving the page applies any pending edit before the base handling.
    ApplyPendingEdit();
    QFrame::hideEvent(Event);
}
