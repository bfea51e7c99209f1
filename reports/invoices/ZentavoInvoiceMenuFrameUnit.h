#pragma once

#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;
class TZentavoInvoice;

// "Invoice options": due period, purchase order and grouping of one invoice, edited at once.
class TInvoiceMenuFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TInvoiceMenuFrame(QWidget* Parent = nullptr);

    // The invoice shown (not owned).
    TZentavoInvoice* fInvoice = nullptr;
    // After a change that needs the invoice shown again.
    std::function<void()> OnRequireUpdate;

    void Fill();

    QComboBox* cbInvoiceDuePeriod = nullptr;
    QLineEdit* edPurchaseOrder = nullptr;
    QComboBox* cbGrouping = nullptr;

    void cbInvoiceDuePeriodChange();
    void edPurchaseOrderChange();
    void cbGroupingChange();
};
