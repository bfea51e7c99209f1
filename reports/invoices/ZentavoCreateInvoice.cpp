/*
 * Runs the "Add Invoice..." dialog, which turns chosen activities into a new invoice or adds them
 * to an existing draft, and shows a summary grid of the resulting items with their totals. The
 * dialog holds a model (fModel) whose activity list MakeInvoiceFrom fills before Execute. Every
 * change of target, kind or include choice goes through ComputeItems, which sets the model's
 * target and recomputes, and then ShowItems, which refills and sizes the grid and updates the
 * totals. Execute prepares the controls, runs the dialog and applies the model. MakeInvoiceFrom
 * first asks the options dialog and hands back the new invoice's number.
 */
#include "reports/invoices/ZentavoCreateInvoice.h"

#include "grid/FloatGrid.h"
#include "grid/GridDialogs.h"
#include "model/Zentavo.h"
#include "controls/paint/DPIScaling.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/NumberText.h"
#include "reports/invoices/ZentavoCreateInvoiceOptionsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

using namespace CreateInvoice;

namespace {

// Value names of the summary grid's columns. The constructor's name list and the SetValue calls in
// ShowItems must use the same texts.
const QString kTask = QStringLiteral("Task");
const QString kDescription = QStringLiteral("Description");
const QString kAmount = QStringLiteral("Amount");
const QString kUnit = QStringLiteral("ItemUnit");
const QString kPrice = QStringLiteral("Price");
const QString kVAT = QStringLiteral("VAT");
const QString kTotal = QStringLiteral("Total");

}  // namespace

TProjectInvoicesDialog::TProjectInvoicesDialog(TZentavo* Root, QWidget* Parent)
    : QDialog(Parent), fModel(Root), fActivities(fModel.Activities())
{
    setObjectName(QStringLiteral("ProjectInvoicesDialog"));
    setWindowTitle(QStringLiteral("Add Invoice..."));
    auto* layout = new QVBoxLayout(this);
    lblInfo = new QLabel(QStringLiteral("An invoice will be created based on the selected activities."), this);
    layout->addWidget(lblInfo);

    auto* choice = new QGridLayout();
    rbCreateNewInvoice = new QRadioButton(QStringLiteral("Create new invoice"), this);
    rbCreateNewInvoice->setChecked(true);
    Edit1 = new QLineEdit(this);
    rbAddToExistingInvoice = new QRadioButton(QStringLiteral("Add to existing invoice:"), this);
    cbInvoices = new QComboBox(this);
    cbInvoices->setMinimumWidth(ScaleDPI(220));
    choice->addWidget(rbCreateNewInvoice, 0, 0);
    choice->addWidget(new QLabel(QStringLiteral("Invoice number:"), this), 0, 1);
    choice->addWidget(Edit1, 0, 2);
    choice->addWidget(rbAddToExistingInvoice, 1, 0);
    choice->addWidget(cbInvoices, 1, 1, 1, 2);
    choice->setColumnStretch(2, 1);
    layout->addLayout(choice);

    Panel1 = new QWidget(this);
    auto* pv = new QVBoxLayout(Panel1);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->addWidget(new QLabel(QStringLiteral("What kind of invoice would you like to create:"), Panel1));
    rbInvoiceActivities = new QRadioButton(QStringLiteral("Invoice activities (default)"), Panel1);
    rbInvoiceActivities->setChecked(true);
    rbInvoiceBudget = new QRadioButton(QStringLiteral("Invoice budget"), Panel1);
    rbInvoiceOverspend = new QRadioButton(QStringLiteral("Invoice overspend"), Panel1);
    cbBudgetIncludeSelectedActivities = new QCheckBox(QStringLiteral("Include selected activities"), Panel1);
    // Enabled only while "Invoice budget" is chosen; InvoiceKindChanged keeps it in step.
    cbBudgetIncludeSelectedActivities->setEnabled(false);
    auto* kinds = new QButtonGroup(Panel1);
    for (QRadioButton* rb : {rbInvoiceActivities, rbInvoiceBudget, rbInvoiceOverspend})
    {
        kinds->addButton(rb);
        pv->addWidget(rb);
        // toggled also fires for the button being switched off, so only the one switched on
        // recomputes, and each switch recomputes once.
        connect(rb, &QRadioButton::toggled, this, [this, rb](bool on) {
            if (on)
                InvoiceKindChanged(rb);
        });
    }
    auto* indent = new QHBoxLayout();
    indent->addSpacing(ScaleDPI(20));
    indent->addWidget(cbBudgetIncludeSelectedActivities);
    pv->addLayout(indent);
    connect(cbBudgetIncludeSelectedActivities, &QCheckBox::toggled, this,
            [this] { InvoiceKindChanged(cbBudgetIncludeSelectedActivities); });
    layout->addWidget(Panel1);

    layout->addWidget(new QLabel(QStringLiteral("Invoice item summary:"), this));
    fgInvoiceItems = new TFloatGrid(this);
    fgInvoiceItems->setObjectName(QStringLiteral("fgInvoiceItems"));
    fgInvoiceItems->SetFixedCols(0);
    fgInvoiceItems->SetFixedRows(1);
    fgInvoiceItems->SetMayEdit(false);
    fgInvoiceItems->SetMayAddDelRows(false);
    const QString currency = Root->CurrencyGridFormat();
    const QStringList headers{"Task", "Description", "Amount", "Unit", "Price", "VAT", "Total"};
    const QStringList names{kTask, kDescription, kAmount, kUnit, kPrice, kVAT, kTotal};
    // Quantities and prices with the decimals they have, as the document prints them.
    const QStringList formats{"$", "$", PricePattern(), "$", Root->CurrencyPriceGridFormat(), "0.0%", currency};
    // Base widths before DPI scaling, one per column in the order of names.
    const QList<int> widths{94, 358, 67, 90, 64, 64, 64};
    fgInvoiceItems->SetColCount(int(names.size()));
    fgInvoiceItems->SetFormats(TGridStrings(formats));
    fgInvoiceItems->SetValueNames(TGridStrings(names));
    fgInvoiceItems->SetColumnHeaders(TGridStrings(headers));
    int width = 0;
    for (int c = 0; c < names.size(); ++c)
    {
        fgInvoiceItems->SetColWidths(c, ScaleDPI(widths[c]));
        // Each column adds one pixel to its scaled width, and 24 scaled pixels are added after the
        // loop, to set the grid's minimum width.
        width += ScaleDPI(widths[c]) + 1;
    }
    fgInvoiceItems->Loaded();
    fgInvoiceItems->setMinimumWidth(width + ScaleDPI(24));
    layout->addWidget(fgInvoiceItems, 1);

    auto* totals = new QGridLayout();
    totals->setColumnStretch(0, 1);
    lblTotalExcl = new QLabel(this);
    lblTotalVAT = new QLabel(this);
    lblTotalIncl = new QLabel(this);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    totals->addWidget(new QLabel(QStringLiteral("Total excl. VAT"), this), 0, 1);
    totals->addWidget(lblTotalExcl, 0, 2, Qt::AlignRight);
    totals->addWidget(new QLabel(QStringLiteral("VAT"), this), 1, 1);
    totals->addWidget(lblTotalVAT, 1, 2, Qt::AlignRight);
    totals->addWidget(rule, 2, 1, 1, 2);
    totals->addWidget(new QLabel(QStringLiteral("Total incl. VAT"), this), 3, 1);
    totals->addWidget(lblTotalIncl, 3, 2, Qt::AlignRight);
    layout->addLayout(totals);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(Buttons);

    // Checking either radio button toggles rbCreateNewInvoice, so this one connection covers both
    // choices.
    connect(rbCreateNewInvoice, &QRadioButton::toggled, this, [this] { UpdateExistingChoice(); });
    // The summary shows the invoice OK makes: the chosen draft with the activities added.
    connect(cbInvoices, &QComboBox::currentIndexChanged, this, [this] {
        // While "Create new invoice" is chosen, changing the draft in the list does not change the
        // summary.
        if (rbAddToExistingInvoice->isChecked())
            UpdateExistingChoice();
    });
}

// Returns null for a new invoice. Otherwise the combo box item's data holds the draft invoice as a
// void pointer, put there in Execute.
TZentavoInvoice* TProjectInvoicesDialog::ChosenInvoice() const
{
    if (!rbAddToExistingInvoice->isChecked() || cbInvoices->currentIndex() < 0)
        return nullptr;
    return static_cast<TZentavoInvoice*>(cbInvoices->currentData().value<void*>());
}

void TProjectInvoicesDialog::UpdateExistingChoice()
{
    Edit1->setEnabled(rbCreateNewInvoice->isChecked());
    cbInvoices->setEnabled(rbAddToExistingInvoice->isChecked());
    // Recomputes only when the target really changes, so toggling the same choice again costs
    // nothing.
    if (fModel.Target() == ChosenInvoice())
        return;
    ComputeItems();
    ShowItems();
}

void TProjectInvoicesDialog::ComputeItems()
{
    fModel.SetTarget(ChosenInvoice());
    fModel.ComputeItems();
}

// Lists only the items the model chooses to show; grid row i+1 holds items[i].
void TProjectInvoicesDialog::ShowItems()
{
    QList<const TZentavoInvoiceItem*> items;
    for (const TZentavoInvoiceItem* item : fModel.InvoiceItems())
        if (fModel.ShowsItem(*item))
            items.append(item);
    fgInvoiceItems->BeginUpdate();
    // At least two rows, the header and one empty row, so the grid keeps a data row even with no
    // items.
    fgInvoiceItems->SetRowCount(std::max(2, int(items.size()) + 1));
    fgInvoiceItems->ClearUpdate();
    for (int i = 0; i < items.size(); ++i)
    {
        const TZentavoInvoiceItem* item = items[i];
        fgInvoiceItems->SetValueAsString(kTask, i + 1, item->Task());
        fgInvoiceItems->SetValueAsString(kDescription, i + 1, item->Description());
        fgInvoiceItems->SetValueAsDouble(kAmount, i + 1, item->BilledAmount());
        fgInvoiceItems->SetValueAsString(kUnit, i + 1, item->ItemUnit());
        fgInvoiceItems->SetValueAsDouble(kPrice, i + 1, item->Price());
        // VAT is stored as a fraction and shown times 100, so 0.21 appears as 21.
        fgInvoiceItems->SetValueAsDouble(kVAT, i + 1, item->VAT() * 100);
        fgInvoiceItems->SetValueAsDouble(kTotal, i + 1, item->Total());
    }
    fgInvoiceItems->EndUpdate();
    // Amounts show whole, however large, in this desktop's font.
    if (fgInvoiceItems->WidenColumnsToTexts())
    {
        int width = 0;
        for (int c = 0; c < fgInvoiceItems->ColCount(); ++c)
            width += fgInvoiceItems->ColWidths(c) + 1;
        fgInvoiceItems->setMinimumWidth(width + ScaleDPI(24));
    }
    // The table grows with its rows until the window would leave the screen; then it scrolls.
    int wanted = (fgInvoiceItems->RowCount() + 1) * fgInvoiceItems->DefaultRowHeight() + ScaleDPI(8);
    if (QScreen* screen = QGuiApplication::primaryScreen())
    {
        const int others = sizeHint().height() - fgInvoiceItems->sizeHint().height();
        // The other parts of the dialog keep their height, and 60 scaled pixels are left free on
        // the available screen height.
        wanted = std::min(wanted, screen->availableGeometry().height() - others - ScaleDPI(60));
    }
    // Never lower than 60 scaled pixels, even on a very small screen.
    fgInvoiceItems->setFixedHeight(std::max(ScaleDPI(60), wanted));
    ShowSummaryTotals();
    adjustSize();
}

void TProjectInvoicesDialog::ShowSummaryTotals()
{
    // The totals come from the model's preview, so they match the grid of ShowItems.
    const TInvoiceTotals totals = fModel.Preview().Totals();
    const QString format = fModel.Root()->CurrencyFormat();
    lblTotalExcl->setText(Format(format, {totals.ExclVAT()}));
    lblTotalVAT->setText(Format(format, {totals.VAT()}));
    lblTotalIncl->setText(Format(format, {totals.IncVAT()}));
}

void TProjectInvoicesDialog::InvoiceKindChanged(QObject* Sender)
{
    // A sender that is none of the three kind buttons (the include checkbox) leaves the kind as it
    // is.
    if (Sender == rbInvoiceActivities)
        fModel.SetKind(ptikActivities);
    else if (Sender == rbInvoiceBudget)
        fModel.SetKind(ptikBudget);
    else if (Sender == rbInvoiceOverspend)
        fModel.SetKind(ptikOverspend);
    fModel.SetIncludeSelected(cbBudgetIncludeSelectedActivities->isChecked());
    ComputeItems();
    ShowItems();
    // Enabled after the recompute. The checkbox keeps its state while disabled, and
    // SetIncludeSelected still receives it.
    cbBudgetIncludeSelectedActivities->setEnabled(rbInvoiceBudget->isChecked());
}

QString TProjectInvoicesDialog::CheckChoice() const
{
    // Only a new invoice number is checked; adding to an existing draft is not refused here.
    if (rbCreateNewInvoice->isChecked())
        return fModel.CheckNewNumber(Edit1->text());
    return QString();
}

// On OK with a refused number the message is shown and the dialog stays open, because
// QDialog::done is not called.
void TProjectInvoicesDialog::done(int Result)
{
    if (Result == QDialog::Accepted)
    {
        const QString refused = CheckChoice();
        if (!refused.isEmpty())
        {
            GridDialogs().ShowMessage(this, refused);
            return;
        }
    }
    QDialog::done(Result);
}

bool TProjectInvoicesDialog::Execute()
{
    // Stops before any control is set up when the selection holds invoiced activities.
    if (!fModel.CheckNotInvoiced())
    {
        GridDialogs().ShowMessage(parentWidget(),
                                  QStringLiteral("Your selection contains activities that are already invoiced."));
        return false;
    }
    const bool budget = fModel.BudgetPresent();
    // The invoice kind choice is shown only when the model reports a budget.
    Panel1->setVisible(budget);

    Edit1->setText(fModel.Root()->Invoices()->ComputeNewInvoiceNumber());
    {
        // Blocks currentIndexChanged while the list is refilled, so filling it does not recompute.
        // The last draft in the list is selected.
        const QSignalBlocker block(cbInvoices);
        cbInvoices->clear();
        for (TZentavoInvoice* invoice : fModel.DraftInvoices())
            cbInvoices->addItem(TCreateInvoiceModel::DraftText(*invoice),
                                QVariant::fromValue(static_cast<void*>(invoice)));
        cbInvoices->setCurrentIndex(cbInvoices->count() - 1);
    }
    // Nothing to add to without a draft invoice.
    rbAddToExistingInvoice->setEnabled(cbInvoices->count() > 0);
    // Sets which controls are enabled; it recomputes only if the target differs from the model's.
    UpdateExistingChoice();

    // Recomputes even if UpdateExistingChoice already did, so the grid is always filled before the
    // dialog shows.
    ComputeItems();
    ShowItems();
    if (budget)
    {
        fModel.ReadRegistry();
        const TZentavoInvoiceKind kind = fModel.Kind();
        cbBudgetIncludeSelectedActivities->setChecked(fModel.IncludeSelected());
        QRadioButton* rb = kind == ptikBudget      ? rbInvoiceBudget
                           : kind == ptikOverspend ? rbInvoiceOverspend
                                                   : rbInvoiceActivities;
        rb->setChecked(true);
        // Called directly because setChecked on a button that is already checked emits no toggled
        // signal, and the stored include choice must still be applied.
        InvoiceKindChanged(rb);
    }

    if (GridDialogs().Execute(*this) != QDialog::Accepted)
        return false;
    // A dialog answered without a user skipped the check at OK.
    const QString refused = CheckChoice();
    if (!refused.isEmpty())
    {
        GridDialogs().ShowMessage(parentWidget(), refused);
        return false;
    }
    // A null chosen invoice makes a new invoice numbered with Edit1's text; otherwise the
    // activities go into that draft.
    TZentavoInvoice* invoice = fModel.Apply(Edit1->text(), ChosenInvoice());
    fInvoiceNumber = invoice->Number();
    // The kind and include choice are stored only after an invoice has been made.
    if (budget)
        fModel.WriteRegistry();
    return true;
}

bool MakeInvoiceFrom(TZentavo* Root, TZentavoActivityList& List, bool AllowSelectedActivities, QWidget* Parent,
                     QString& Number)
{
    // The options dialog is asked only for a non-empty list. Cancelling it ends the whole call,
    // while emptying the list leads to the message below.
    if (!List.IsEmpty() && !TCreateInvoiceOptionsDialog::Execute(List, AllowSelectedActivities, Parent))
        return false;
    if (List.IsEmpty())
    {
        GridDialogs().ShowMessage(Parent, CreateInvoice::NothingToInvoiceMessage());
        return false;
    }
    TProjectInvoicesDialog dlg(Root, Parent);
    for (TZentavoActivity* a : List)
        dlg.fActivities.Add(a);
    if (!dlg.Execute())
        return false;
    // Number is written only when an invoice was made; on every false return it is left as it was.
    Number = dlg.fInvoiceNumber;
    return true;
}
