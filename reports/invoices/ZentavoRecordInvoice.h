#pragma once

#include "model/Invoices.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QRadioButton;
class TZentavo;

// Three read-only notice lines and the totals block shared by the invoice dialogs.
QWidget* CreateInvoiceNotice(QWidget* Parent);
// "Total excl. VAT", "VAT", a rule, "Total incl. VAT" with right-aligned amounts.
class TInvoiceTotalsBlock : public QWidget
{
public:
    explicit TInvoiceTotalsBlock(QWidget* Parent);
    void Show(const QString& CurrencyFormat, double ExclVAT, double VAT, double IncVAT);
    QLabel* lblExcl = nullptr;
    QLabel* lblVAT = nullptr;
    QLabel* lblIncl = nullptr;
};

// "Record invoice...": finalizes an invoice and decides what happens to its project activities.
class TProjectInvoicesRecordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TProjectInvoicesRecordDialog(QWidget* Parent = nullptr);

    // True when the invoice was recorded with NewStatus.
    bool Execute(TZentavoInvoice* Invoice, TZentavoInvoiceStatus NewStatus);

    QLabel* Label1 = nullptr;
    QRadioButton* rbSetStatus = nullptr;
    QComboBox* cbTargetStatus = nullptr;
    QRadioButton* rbDeleteActivities = nullptr;
    QRadioButton* rbNoAction = nullptr;
    TInvoiceTotalsBlock* Totals = nullptr;
};
