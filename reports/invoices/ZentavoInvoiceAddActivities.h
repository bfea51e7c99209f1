#pragma once

#include "reports/invoices/InvoiceDialogRules.h"

#include <QDialog>

class QComboBox;
class QListWidget;
class TInvoiceTotalsBlock;
class TZentavoInvoice;

// "Add activities to invoice": open, uninvoiced activities of one project go onto an invoice.
class TAddInvoiceActivitiesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAddInvoiceActivitiesForm(QWidget* Parent = nullptr);

    // True when at least one activity was added.
    bool Execute(TZentavoInvoice* Invoice);
    // The form ready for Invoice, as Execute shows it.
    void Prepare(TZentavoInvoice* Invoice);

    QComboBox* cbProject = nullptr;
    QListWidget* clbActivities = nullptr;
    TInvoiceTotalsBlock* Totals = nullptr;

    void ShowSelectionTotals();
    // The amount row Row shows: what the invoice bills for its activity.
    QString RowAmountText(int Row) const;

private:
    void cbProjectChange();

    QString fCurrencyFormat;
    // The invoice Execute adds to.
    TZentavoInvoice* fInvoice = nullptr;
    // The figures of the listed rows.
    InvoiceDialogs::TActivitySelection fSelection;
};
