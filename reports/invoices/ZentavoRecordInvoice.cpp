/*
 * Shows the "Record invoice" dialog, in which the user decides what happens to an invoice's
 * project activities once it is recorded. CreateInvoiceNotice and TInvoiceTotalsBlock build the
 * read-only warning and the totals grid that the dialog stacks under its bold title. Execute fills
 * the title, the totals and the status list from the invoice each time it runs. It then shows the
 * dialog modally through GridDialogs and, on OK, turns the checked radio button into a
 * TRecordAction for RecordInvoice.
 */
#include "reports/invoices/ZentavoRecordInvoice.h"

#include "grid/GridDialogs.h"
#include "model/Tasks.h"
#include "model/Zentavo.h"
#include "platform/core/Format.h"
#include "reports/invoices/InvoiceDialogRules.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace InvoiceDialogs;

// Lines are not wrapped, so the three lines keep their breaks as typed.
QWidget* CreateInvoiceNotice(QWidget* Parent)
{
    auto* memo = new QPlainTextEdit(Parent);
    memo->setReadOnly(true);
    memo->setPlainText(QStringLiteral("Important: The invoiced activities will be stored in the invoice. \n"
                                      "This means that the project activities are no longer 'connected' \n"
                                      "to the invoice. This process cannot be undone..."));
    memo->setFrameShape(QFrame::NoFrame);
    memo->setFocusPolicy(Qt::NoFocus);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QFontMetrics fm(memo->font());
    // The height is exactly three lines plus padding: with a line spacing of 16 that is 16 * 3 +
    // 12 = 60 pixels, so the memo shows no scroll bar.
    memo->setFixedHeight(fm.lineSpacing() * 3 + 12);
    // The minimum width is measured from the longest of the three lines plus 24 pixels, so that
    // line is not clipped.
    memo->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("This means that the project activities are no longer "
                                                              "'connected' ")) + 24);
    return memo;
}

TInvoiceTotalsBlock::TInvoiceTotalsBlock(QWidget* Parent) : QWidget(Parent)
{
    auto* g = new QGridLayout(this);
    g->setContentsMargins(0, 0, 0, 0);
    // The empty stretching column 0 pushes the captions and amounts to the right edge of the
    // block.
    g->setColumnStretch(0, 1);
    lblExcl = new QLabel(this);
    lblVAT = new QLabel(this);
    lblIncl = new QLabel(this);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    g->addWidget(new QLabel(QStringLiteral("Total excl. VAT"), this), 0, 1);
    g->addWidget(lblExcl, 0, 2, Qt::AlignRight);
    g->addWidget(new QLabel(QStringLiteral("VAT"), this), 1, 1);
    g->addWidget(lblVAT, 1, 2, Qt::AlignRight);
    // The horizontal rule spans the caption and amount columns, above the incl. VAT row.
    g->addWidget(rule, 2, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Total incl. VAT"), this), 3, 1);
    g->addWidget(lblIncl, 3, 2, Qt::AlignRight);
}

// All three amounts go through the same currency format string, so they line up in form.
void TInvoiceTotalsBlock::Show(const QString& CurrencyFormat, double ExclVAT, double VAT, double IncVAT)
{
    lblExcl->setText(Format(CurrencyFormat, {ExclVAT}));
    lblVAT->setText(Format(CurrencyFormat, {VAT}));
    lblIncl->setText(Format(CurrencyFormat, {IncVAT}));
}

TProjectInvoicesRecordDialog::TProjectInvoicesRecordDialog(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("ProjectInvoicesRecordDialog"));
    setWindowTitle(QStringLiteral("Record invoice..."));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    QFont f = Label1->font();
    f.setBold(true);
    Label1->setFont(f);
    layout->addWidget(Label1);
    layout->addWidget(CreateInvoiceNotice(this));
    auto* choice = new QGridLayout();
    rbSetStatus = new QRadioButton(QStringLiteral("Set invoiced activities to status:"), this);
    rbSetStatus->setChecked(true);
    cbTargetStatus = new QComboBox(this);
    rbDeleteActivities = new QRadioButton(QStringLiteral("Delete activities from project"), this);
    rbNoAction = new QRadioButton(QStringLiteral("Don't update activity status"), this);
    choice->addWidget(rbSetStatus, 0, 0);
    choice->addWidget(cbTargetStatus, 0, 1);
    choice->addWidget(rbDeleteActivities, 1, 0, 1, 2);
    choice->addWidget(rbNoAction, 2, 0, 1, 2);
    layout->addLayout(choice);
    // The status combo is enabled only while "Set invoiced activities to status" is checked;
    // choosing either other option disables it.
    connect(rbSetStatus, &QRadioButton::toggled, cbTargetStatus, &QWidget::setEnabled);
    Totals = new TInvoiceTotalsBlock(this);
    layout->addWidget(Totals);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Returns false for a null invoice or when the user cancels, and true only after RecordInvoice has
// been called.
bool TProjectInvoicesRecordDialog::Execute(TZentavoInvoice* Invoice, TZentavoInvoiceStatus NewStatus)
{
    if (!Invoice)
        return false;
    // Uses the root the invoice belongs to, and falls back to the global GetZentavo() when the
    // invoice has none.
    TZentavo* root = Invoice->Zentavo() ? Invoice->Zentavo() : GetZentavo();
    Label1->setText(Format(QStringLiteral("Record invoice \"%s\""), {Invoice->Number()}));
    Totals->Show(root->CurrencyFormat(), Invoice->TotalExclVAT(), Invoice->TotalVAT(), Invoice->TotalIncVAT());
    cbTargetStatus->clear();
    // The list is rebuilt on every run, so it reflects the current statuses of that root.
    cbTargetStatus->addItems(RecordStatusNames(*root->Statuses()));
    if (cbTargetStatus->count() > 0)
    {
        // With statuses available, each run starts from the first status and the set-status
        // option.
        cbTargetStatus->setCurrentIndex(0);
        rbSetStatus->setChecked(true);
    }
    else
    {
        // Nothing to set the activities to.
        rbSetStatus->setEnabled(false);
        cbTargetStatus->setEnabled(false);
        // Checking "no action" also unchecks rbSetStatus, which keeps the combo disabled through
        // the toggled connection.
        rbNoAction->setChecked(true);
    }
    if (GridDialogs().Execute(*this) != QDialog::Accepted)
        return false;
    // Anything that is neither set-status nor delete counts as raNoAction.
    const TRecordAction action = rbSetStatus->isChecked()          ? raSetStatus
                                 : rbDeleteActivities->isChecked() ? raDeleteActivities
                                                                   : raNoAction;
    // The combo's text is passed whatever the action; it is empty when there were no statuses.
    RecordInvoice(*Invoice, NewStatus, action, cbTargetStatus->currentText());
    return true;
}
