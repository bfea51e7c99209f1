#pragma once

#include "reports/export/ZentavoExportHTML.h"
#include "reports/invoices/InvoiceOverview.h"

#include <QFrame>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QToolButton;
class TCheckComboBox;
class TCountingTimer;
class TDateTimePickerEx;
class TFilterPanel;

// Overview of the invoices, shown over the invoices page: open, draft, paid and rejected
// invoices that pass the client, status, date and text filter, with totals and their age.
class TInvoiceReportFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TInvoiceReportFrame(QWidget* Parent = nullptr);
    ~TInvoiceReportFrame() override;

    // Refills the client list (all checked), loads the stored filter and builds the overview.
    void Initialize();
    void LoadReportFilterSettings();
    void BuildOverview();
    // The filter the controls describe.
    TInvoiceReportFilter CurrentFilter() const;

    const TInvoiceOverview& Overview() const { return fOverview; }
    // The visible headings and tables in display order.
    const TReportObjects& Objects() const { return fObjects; }
    // The invoices that passed the filter, in list order.
    const std::vector<const TZentavoInvoice*>& Invoices() const { return fOverview.Invoices; }

    // Handlers.
    void clbClientsClickCheck(QListWidgetItem* Item);
    void cbFilterChanged();
    void tmUpdateTimer();
    void FilterLabelClick();
    void btnFilterToggleClick();
    void btnHTMLClick();
    void btnExportClick();
    void JvTransparentButton2Click();

    // Writes the export of the overview to FileName by the dialog's filter index (0 CSV, 1 tab
    // separated, 2 HTML); a name without extension gets the filter's.
    QString ExportTo(QString FileName, int FilterIndex);

    // Opens a written file; the desktop's default unless replaced (tests).
    std::function<bool(const QString& FileName)> OnOpenFile;
    // Raised when "Close report" hides the frame.
    std::function<void()> OnClose;

    QListWidget* clbClients;
    TFilterPanel* pnlFilters;
    QFrame* pnlFilterHeader;
    QToolButton* btnFilterToggle;
    QLabel* FilterLabel;
    QWidget* pnlFilterBody;
    TCheckComboBox* clbFilterStatus;
    QLineEdit* edFilterText;
    TDateTimePickerEx* dtFrom;
    TDateTimePickerEx* dtToDate;
    QCheckBox* cbFilterOlderYear;
    QPushButton* btnCloseReport;
    QScrollArea* ScrollBox1;
    QWidget* pnlReport;
    QLabel* Headings[4];
    TFloatGridEx* Tables[4];  // fgInvoicesOpen, fgInvoicesDraft, fgInvoicesPaid, fgInvoicesRejected
    QPushButton* btnHTML;
    QPushButton* btnExport;
    TCountingTimer* tmUpdate;

private:
    void FillInvoiceTable(int Index);
    void ApplyFilterState(const TInvoiceReportFilter& Filter);
    void SetFilterControls(const TInvoiceReportFilter& Filter);
    void GetCellColor(QObject* Sender, int Col, int Row, TColor& CellColor);
    void GetCellFormat(QObject* Sender, int Col, int Row, QString& FormatString);

protected:
    TInvoiceOverview fOverview;
    TReportObjects fObjects;
    bool fUpdating = false;
};
