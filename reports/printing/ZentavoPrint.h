#pragma once

#include "reports/printing/ZentavoPrintTemplates.h"

#include <QFrame>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QWidget;
class TCountingTimer;
class TPreviewControl;
class TTransparentButton;
class TTreeFilerNode;

// The print and page-setup dialogs of the print preview; tests install their own.
class TPrintDialogs
{
public:
    virtual ~TPrintDialogs() = default;
    // Asks for printer, copies and range; PageCount 0 switches page numbers off. True to print.
    virtual bool Print(QWidget* Parent, QPrinter& Printer, int PageCount);
    virtual bool PageSetup(QWidget* Parent, QPrinter& Printer);
};
TPrintDialogs& PrintDialogs();
// Installs Dialogs (not owned; nullptr restores the interactive ones) and answers the previous.
TPrintDialogs* SetPrintDialogs(TPrintDialogs* Dialogs);

// Shows a template rendering of an invoice or report: template, scale, invoice layout options
// and the template's own fields; prints the pages or saves them as a PDF file. The owner fills
// RenderData, puts the document's Fields back and calls UpdatePreview.
class TPrintPreviewFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TPrintPreviewFrame(QWidget* Owner = nullptr);
    ~TPrintPreviewFrame() override;

    TZentavoTemplateType RendererType() const { return fRendererType; }
    void SetRendererType(TZentavoTemplateType Value);
    TTreeFilerNode* RenderData() const { return fRenderData.get(); }
    bool InvoiceSettings() const;
    void SetInvoiceSettings(bool Value);
    // Name=Value choices kept with the document; FieldsText is its stored form.
    QStringList& Fields() { return fFields; }
    QString FieldsText() const;
    void SetFieldsText(const QString& Value);
    const QString& FileName() const { return fFileName; }
    void SetFileName(const QString& Value) { fFileName = Value; }
    const QString& PDFFileName() const { return fPDFFileName; }
    // Ticks "Open PDF after export" as the owner keeps it, without reporting a change.
    void SetOpenPDF(bool Value);
    // A choice worth storing with the document has changed (the "Open PDF after export" box
    // included).
    std::function<void(TPrintPreviewFrame*)> OnFieldChanged;

    void UpdatePreview(const QString& DefaultTemplate = QString());

    // The current renderer (none before the first rebuild or without templates).
    TZentavoTemplate* Renderer() const { return fRenderer.get(); }
    const std::vector<QWidget*>& FieldEdits() const { return fFieldEdit; }
    const QStringList& FieldEditNames() const { return fFieldEditNames; }
    // How often the renderer was rebuilt (tests).
    int RebuildCount() const { return fRebuildCount; }
    QPrinter& Printer() { return *fPrinter; }

    // The registry key of the layout, VAT and US address choices.
    static const QString RegistryKey;

    // ---- controls -----------------------------------------------------------------------------
    TPreviewControl* Preview = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnPDF = nullptr;
    QCheckBox* cbOpenPDF = nullptr;
    QPushButton* Button1 = nullptr;
    QComboBox* cbTemplates = nullptr;
    QComboBox* cbScaleMode = nullptr;
    QWidget* pnlInvoiceSettings = nullptr;
    QComboBox* cbLayout = nullptr;
    QComboBox* cbVATOptions = nullptr;
    QCheckBox* cbUSAddress = nullptr;
    QWidget* pnlFields = nullptr;
    QLabel* lbFieldsHeader = nullptr;
    QWidget* pnlBottom = nullptr;
    TTransparentButton* JvTransparentButton1 = nullptr;
    TCountingTimer* Timer1 = nullptr;

    // ---- handlers -----------------------------------------------------------------------------
    void cbTemplatesChange();
    void cbSettingsChange(QObject* Sender);
    void cbScaleModeChange();
    void Button1Click();
    void btnPrintClick();
    void btnPDFClick();
    void Timer1Timer();

private:
    void BuildLayout();
    void ReadRegistry();
    void RebuildRenderer();
    void BuildFieldEditors();
    // Print and PDF act only on pages shown; the preview says why there are none.
    void UpdateActions();
    // The document as the preview shows it now, held apart from the preview: a refresh behind
    // the print or save dialog cannot change what is printed or saved. Null when none is shown.
    struct TShownDocument;
    std::unique_ptr<TShownDocument> ShownDocument() const;
    void ReportFieldChange();
    QString FieldEditValue(int Index) const;
    void FieldEdited();
    void ShowTruncated();

    std::unique_ptr<TTreeFilerNode> fRenderData;
    std::unique_ptr<TZentavoTemplate> fRenderer;
    std::unique_ptr<QPrinter> fPrinter;
    TZentavoTemplateType fRendererType = rtNone;
    QList<TZentavoTemplateItem> fTemplates;
    QStringList fFields;
    std::vector<QWidget*> fFieldEdit;
    QStringList fFieldEditNames;
    int fLastTemplateIndex = -1;
    // The template list index the renderer was made for.
    int fRendererTemplate = -1;
    // The chosen template's library did not load.
    bool fTemplateFailed = false;
    QString fFileName;
    QString fPDFFileName;
    int fRebuildCount = 0;
};
