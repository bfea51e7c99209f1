/*
 * Hosts the print preview: a preview control beside a scrolling side bar with template, scale,
 * invoice settings and template-specific field editors, plus a bottom bar that hides the frame.
 * SetRendererType lists the templates, and UpdatePreview loads a stored Fields text into the
 * controls and calls RebuildRenderer. RebuildRenderer builds a new renderer over fRenderData,
 * writes settings and field values into it, records them in fFields and lays out the pages. Combo
 * changes rebuild at once and field edits rebuild through Timer1, each reported through
 * OnFieldChanged. Printing and PDF export render a copy of the shown data.
 */
#include "reports/printing/ZentavoPrint.h"

#include "controls/ColorPickerButton.h"
#include "controls/DPIForms.h"
#include "controls/TransparentButton.h"
#include "grid/GridDialogs.h"
#include "platform/Colors.h"
#include "platform/Registry.h"
#include "platform/ShellOpen.h"
#include "platform/core/CountingTimer.h"
#include "reports/printing/PreviewControl.h"
#include "reports/printing/PrintPDF.h"
#include "reports/printing/PrintPages.h"
#include "reports/printing/PrintPreviewLogic.h"
#include "storage/TreeFiler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QVBoxLayout>

using namespace PrintPreview;

// ---- dialogs ---------------------------------------------------------------------------------

bool TPrintDialogs::Print(QWidget* Parent, QPrinter& Printer, int PageCount)
{
    // A positive PageCount bounds the range the user can pick to 1..PageCount; otherwise the range
    // choice is switched off.
    QPrintDialog dialog(&Printer, Parent);
    if (PageCount > 0)
        dialog.setMinMax(1, PageCount);
    else
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    return dialog.exec() == QDialog::Accepted;
}

bool TPrintDialogs::PageSetup(QWidget* Parent, QPrinter& Printer)
{
    QPageSetupDialog dialog(&Printer, Parent);
    return dialog.exec() == QDialog::Accepted;
}

namespace {

// Holds the dialogs installed by SetPrintDialogs; null means PrintDialogs hands out its own
// interactive instance.
TPrintDialogs*& InstalledPrintDialogs()
{
    static TPrintDialogs* dialogs = nullptr;
    return dialogs;
}

const QColor EditColor = ColorToQColor(15395562);

void StyleEdit(QWidget* Edit)
{
    QPalette pal = Edit->palette();
    pal.setColor(QPalette::Base, EditColor);
    Edit->setPalette(pal);
}

QLabel* Caption(const QString& Text, QWidget* Parent)
{
    auto* l = new QLabel(Text, Parent);
    return l;
}

}  // namespace

// Both the print dialog and the page-setup dialog of the frame go through this object, so an
// installed replacement takes over both.
TPrintDialogs& PrintDialogs()
{
    static TPrintDialogs interactive;
    return InstalledPrintDialogs() ? *InstalledPrintDialogs() : interactive;
}

// Hands back the previous object so a caller can restore it afterwards; passing null returns to
// the interactive dialogs.
TPrintDialogs* SetPrintDialogs(TPrintDialogs* Dialogs)
{
    TPrintDialogs* previous = InstalledPrintDialogs();
    InstalledPrintDialogs() = Dialogs;
    return previous;
}

// ---- frame -----------------------------------------------------------------------------------

const QString TPrintPreviewFrame::RegistryKey = QStringLiteral("\\Software\\Velqor\\Zentavo");

// Uses the default printer when one is installed, else a printer with Qt's own defaults, both at
// high resolution. BuildLayout must come before ReadRegistry, which sets the invoice combo boxes
// that BuildLayout creates.
TPrintPreviewFrame::TPrintPreviewFrame(QWidget* Owner)
    : QFrame(Owner), fRenderData(TTreeFilerNode::Create())
{
    setObjectName(QStringLiteral("PrintPreviewFrame"));
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    fPrinter = info.isNull() ? std::make_unique<QPrinter>(QPrinter::HighResolution)
                             : std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    BuildLayout();
    ReadRegistry();
    ScaleFrameDPI(this);
}

TPrintPreviewFrame::~TPrintPreviewFrame()
{
    // Stopping the timer first keeps a pending tick from rebuilding during teardown. The renderer
    // was built over fRenderData and goes while that node still exists.
    Timer1->Stop();
    fRenderer.reset();
}

void TPrintPreviewFrame::BuildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);

    Preview = new TPreviewControl(this);
    Preview->setObjectName(QStringLiteral("Preview"));
    // This setting is replaced at the end of BuildLayout, when cbScaleModeChange applies the
    // combo's first entry.
    Preview->SetScaleMode(TScaleMode::Fixed, 40);
    body->addWidget(Preview, 1);

    // The side bar scrolls when the template has many fields.
    auto* sideScroll = new QScrollArea(this);
    sideScroll->setWidgetResizable(true);
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideScroll->setFixedWidth(240);
    auto* side = new QWidget(sideScroll);
    sideScroll->setWidget(side);
    body->addWidget(sideScroll);
    auto* col = new QVBoxLayout(side);
    col->setContentsMargins(10, 10, 10, 10);
    col->setSpacing(4);

    btnPrint = new QPushButton(QStringLiteral("Print..."), side);
    btnPDF = new QPushButton(QStringLiteral("PDF..."), side);
    cbOpenPDF = new QCheckBox(QStringLiteral("Open PDF after export"), side);
    cbOpenPDF->setChecked(true);
    Button1 = new QPushButton(QStringLiteral("Printer settings..."), side);
    col->addWidget(btnPrint);
    col->addWidget(btnPDF);
    col->addWidget(cbOpenPDF);
    col->addWidget(Button1);
    col->addSpacing(8);

    col->addWidget(Caption(QStringLiteral("Template:"), side));
    cbTemplates = new QComboBox(side);
    col->addWidget(cbTemplates);
    col->addWidget(Caption(QStringLiteral("Scale Mode:"), side));
    cbScaleMode = new QComboBox(side);
    // ScaleEntry maps the first three entries by position and reads a percentage from the text of
    // the rest. New "NNN%" entries can follow the third, but moving any of the first three changes
    // its mode.
    cbScaleMode->addItems({QStringLiteral("Full Page"), QStringLiteral("Page Width"), QStringLiteral("Use Auto Scale"),
                           QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                           QStringLiteral("150%"), QStringLiteral("200%"), QStringLiteral("250%"),
                           QStringLiteral("300%")});
    cbScaleMode->setCurrentIndex(0);
    col->addWidget(cbScaleMode);
    col->addSpacing(8);

    pnlInvoiceSettings = new QWidget(side);
    auto* inv = new QVBoxLayout(pnlInvoiceSettings);
    inv->setContentsMargins(0, 0, 0, 0);
    inv->setSpacing(4);
    auto* invHead = new QLabel(QStringLiteral("Invoice settings:"), pnlInvoiceSettings);
    QFont bold = invHead->font();
    bold.setBold(true);
    invHead->setFont(bold);
    inv->addWidget(invHead);
    inv->addWidget(Caption(QStringLiteral("Invoice lay-out:"), pnlInvoiceSettings));
    cbLayout = new QComboBox(pnlInvoiceSettings);
    // The index is what Fields, the registry and the render data keep, so reordering these
    // entries, or those of cbVATOptions, changes what stored documents mean.
    cbLayout->addItems({QStringLiteral("Summary only"), QStringLiteral("Details only"),
                        QStringLiteral("Summary and details")});
    cbLayout->setCurrentIndex(0);
    inv->addWidget(cbLayout);
    inv->addWidget(Caption(QStringLiteral("VAT options"), pnlInvoiceSettings));
    cbVATOptions = new QComboBox(pnlInvoiceSettings);
    cbVATOptions->addItems({QStringLiteral("VAT in total only"), QStringLiteral("VAT in column and total"),
                            QStringLiteral("No VAT")});
    cbVATOptions->setCurrentIndex(0);
    inv->addWidget(cbVATOptions);
    cbUSAddress = new QCheckBox(QStringLiteral("Use US address notation"), pnlInvoiceSettings);
    inv->addWidget(cbUSAddress);
    col->addWidget(pnlInvoiceSettings);
    col->addSpacing(8);

    // pnlFields has no layout: BuildFieldEditors places its labels and editors by geometry under
    // this header.
    pnlFields = new QWidget(side);
    lbFieldsHeader = new QLabel(QStringLiteral("Invoice Options"), pnlFields);
    lbFieldsHeader->setFont(bold);
    lbFieldsHeader->move(0, 0);
    lbFieldsHeader->adjustSize();
    pnlFields->hide();
    col->addWidget(pnlFields);
    col->addStretch(1);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setAutoFillBackground(true);
    QPalette pal = pnlBottom->palette();
    pal.setColor(QPalette::Window, ColorToQColor(4013389));
    pnlBottom->setPalette(pal);
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(8, 4, 8, 4);
    JvTransparentButton1 = new TTransparentButton(pnlBottom);
    JvTransparentButton1->SetCaption(QStringLiteral("Close preview"));
    JvTransparentButton1->SetFontColor(0x00FFFFFF);
    JvTransparentButton1->setMinimumSize(120, 26);
    bottom->addStretch(1);
    bottom->addWidget(JvTransparentButton1);
    outer->addWidget(pnlBottom);

    // FieldEdited starts the timer, and BuildFieldEditors and the destructor stop it. Its tick
    // rebuilds the preview and reports the change.
    Timer1 = new TCountingTimer(100, 11, [this] { Timer1Timer(); }, this);

    connect(cbTemplates, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { cbTemplatesChange(); });
    connect(cbScaleMode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { cbScaleModeChange(); });
    connect(cbLayout, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { cbSettingsChange(cbLayout); });
    connect(cbVATOptions, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { cbSettingsChange(cbVATOptions); });
    // Unlike toggled, clicked fires only on a user's click, so setChecked from ReadRegistry or
    // UpdatePreview neither saves nor rebuilds.
    connect(cbUSAddress, &QCheckBox::clicked, this, [this] { cbSettingsChange(cbUSAddress); });
    // The Open PDF choice affects only export, so it is reported without a rebuild.
    connect(cbOpenPDF, &QCheckBox::toggled, this, [this] { ReportFieldChange(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnPDF, &QPushButton::clicked, this, [this] { btnPDFClick(); });
    JvTransparentButton1->OnClick = [this](QWidget*) { hide(); };
    // The signal was connected after setCurrentIndex(0), so the first entry is applied here by
    // hand.
    cbScaleModeChange();
}

void TPrintPreviewFrame::ReadRegistry()
{
    TRegistry reg;
    if (!reg.OpenKey(RegistryKey, true))
        return;
    // Signals are blocked so loading the last choices neither rebuilds nor writes them back. An
    // index outside the list, including the -1 read default, keeps the current one through
    // ChoiceIndex.
    const QSignalBlocker b1(cbLayout), b2(cbVATOptions), b3(cbUSAddress);
    if (reg.ValueExists(QStringLiteral("InvoiceLayout")))
        cbLayout->setCurrentIndex(ChoiceIndex(QString::number(reg.ReadInteger(QStringLiteral("InvoiceLayout"), -1)),
                                              cbLayout->count(), cbLayout->currentIndex()));
    if (reg.ValueExists(QStringLiteral("VATOptions")))
        cbVATOptions->setCurrentIndex(ChoiceIndex(QString::number(reg.ReadInteger(QStringLiteral("VATOptions"), -1)),
                                                  cbVATOptions->count(), cbVATOptions->currentIndex()));
    if (reg.ValueExists(QStringLiteral("USAddress")))
        cbUSAddress->setChecked(reg.ReadBool(QStringLiteral("USAddress"), false));
}

// Lists the type's templates and selects the first, with signals blocked so no rebuild runs per
// added item; the caller rebuilds, as UpdatePreview does. The invoice panel is shown only for
// rtInvoice.
void TPrintPreviewFrame::SetRendererType(TZentavoTemplateType Value)
{
    fRendererType = Value;
    fTemplates.clear();
    TZentavoTemplate::GetTemplates(Value, fTemplates);
    {
        const QSignalBlocker block(cbTemplates);
        cbTemplates->clear();
        for (const auto& t : fTemplates)
            cbTemplates->addItem(t.DisplayName);
        cbTemplates->setCurrentIndex(fTemplates.isEmpty() ? -1 : 0);
    }
    SetInvoiceSettings(Value == rtInvoice);
    UpdateActions();
}

bool TPrintPreviewFrame::InvoiceSettings() const
{
    // isHidden, unlike isVisible, does not depend on whether the frame itself is on screen.
    return !pnlInvoiceSettings->isHidden();
}

void TPrintPreviewFrame::SetInvoiceSettings(bool Value)
{
    pnlInvoiceSettings->setVisible(Value);
}

QString TPrintPreviewFrame::FieldsText() const
{
    return DelimitedText(fFields);
}

void TPrintPreviewFrame::SetFieldsText(const QString& Value)
{
    fFields = FromDelimitedText(Value);
}

// The template shown is the one TemplateDLL names in Fields, else DefaultTemplate, else the first;
// a name not in the list leaves the first selected. Stored invoice choices replace the current
// ones only when present and valid.
void TPrintPreviewFrame::UpdatePreview(const QString& DefaultTemplate)
{
    TZentavoTemplate::RefreshDLLList();
    // The list may have changed on disk: list the type's templates again, keeping the type.
    SetRendererType(fRendererType);
    QString wanted = ValueOf(fFields, KeyTemplateDLL);
    if (wanted.isEmpty())
        wanted = DefaultTemplate;
    if (!wanted.isEmpty()) {
        const int i = cbTemplates->findText(wanted);
        if (i >= 0) {
            const QSignalBlocker block(cbTemplates);
            cbTemplates->setCurrentIndex(i);
        }
    }
    {
        const QSignalBlocker b1(cbLayout), b2(cbVATOptions), b3(cbUSAddress);
        cbLayout->setCurrentIndex(ChoiceIndex(ValueOf(fFields, KeyInvoiceLayout), cbLayout->count(), cbLayout->currentIndex()));
        cbVATOptions->setCurrentIndex(
            ChoiceIndex(ValueOf(fFields, KeyVATOptions), cbVATOptions->count(), cbVATOptions->currentIndex()));
        cbUSAddress->setChecked(USAddressTicked(ValueOf(fFields, KeyUSAddressSettings), cbUSAddress->isChecked()));
    }
    // With -1 the rebuild below creates the field editors anew, filled from this document's
    // Fields. An earlier export's file name does not carry over.
    fLastTemplateIndex = -1;
    pnlFields->hide();
    fPDFFileName.clear();
    RebuildRenderer();
}

void TPrintPreviewFrame::SetOpenPDF(bool Value)
{
    const QSignalBlocker block(cbOpenPDF);
    cbOpenPDF->setChecked(Value);
}

void TPrintPreviewFrame::ReportFieldChange()
{
    if (OnFieldChanged)
        OnFieldChanged(this);
}

// With no templates the notice names the folder, and a failed load names the template; otherwise
// the notice is cleared. Print and PDF need a renderer and at least one laid-out page.
void TPrintPreviewFrame::UpdateActions()
{
    QString notice;
    if (fTemplates.isEmpty())
        notice = QStringLiteral("No %1 template is installed.\n\nTemplates are read from the folder \"%2\".")
                     .arg(fRendererType == rtReport ? QStringLiteral("report") : QStringLiteral("invoice"),
                          QDir::toNativeSeparators(TZentavoTemplate::TemplatesFolder()));
    else if (fTemplateFailed)
        notice = QStringLiteral("The template \"%1\" could not be loaded.").arg(cbTemplates->currentText());
    Preview->SetNotice(notice);
    cbTemplates->setEnabled(!fTemplates.isEmpty());
    const bool shown = fRenderer && Preview->PageCount() > 0;
    btnPrint->setEnabled(shown);
    btnPDF->setEnabled(shown);
}

void TPrintPreviewFrame::RebuildRenderer()
{
    const int selected = cbTemplates->currentIndex();
    // With no valid selection, as with an empty template list, the renderer goes and the preview
    // is emptied.
    if (selected < 0 || selected >= fTemplates.size()) {
        // Nothing of another template stays on show.
        fRenderer.reset();
        Preview->Clear();
        UpdateActions();
        return;
    }
    ++fRebuildCount;
    fRenderer.reset();
    fTemplateFailed = false;
    // The invoice settings reach the render data only while their panel is shown.
    if (InvoiceSettings()) {
        fRenderData->WriteInteger(QStringLiteral("InvoiceLayout"), cbLayout->currentIndex());
        fRenderData->WriteInteger(QStringLiteral("VATOptions"), cbVATOptions->currentIndex());
        fRenderData->WriteBool(QStringLiteral("USAddress"), cbUSAddress->isChecked());
    }
    // The renderer is created over fRenderData, so the values written there before BuildPages are
    // what the template gets.
    fRendererTemplate = fTemplates[selected].Index;
    fRenderer = std::make_unique<TZentavoTemplate>(fRendererTemplate, fRenderData.get());

    // The default printer is the reference; without one, the 300 dpi A4 page.
    Preview->SetDeviceInfo(QPrinterInfo::defaultPrinter().isNull() ? TPreviewDeviceInfo::DesignTime()
                                                                    : TPreviewDeviceInfo::OfPrinter(*fPrinter));
    // Half the device's pixels per inch, so half an inch on each side: 150 units at 300 dpi.
    const int hx = Preview->DeviceInfo().LogPixelsX / 2;
    const int hy = Preview->DeviceInfo().LogPixelsY / 2;
    Preview->SetPageOffsets(hx, hy, hx, hy);
    Preview->Clear();
    // On failure the preview stays empty after Clear, so UpdateActions leaves Print and PDF
    // disabled and shows the load notice.
    if (!fRenderer->InitializeTemplate()) {
        fTemplateFailed = true;
        UpdateActions();
        return;
    }
    // Editors are rebuilt only when the template changes, so a rebuild from a field edit keeps the
    // widget being typed in.
    if (selected != fLastTemplateIndex)
        BuildFieldEditors();
    // A template never receives the values of another template's fields.
    QStringList values;
    // Values come from the editors in their order, and each is also stored in Fields under its
    // field name. With the panel hidden the list is empty, and WriteFieldValues still removes the
    // old Field<n> values.
    if (!pnlFields->isHidden())
        for (int i = 0; i < int(fFieldEdit.size()); ++i) {
            values << FieldEditValue(i);
            SetValue(fFields, fFieldEditNames[i], values.back());
        }
    WriteFieldValues(fRenderData.get(), values);
    // Fields records what is now shown, so FieldsText read after OnFieldChanged matches the
    // preview.
    SetValue(fFields, KeyTemplateDLL, cbTemplates->currentText());
    SetValue(fFields, KeyInvoiceLayout, QString::number(cbLayout->currentIndex()));
    SetValue(fFields, KeyVATOptions, QString::number(cbVATOptions->currentIndex()));
    SetValue(fFields, KeyUSAddressSettings, USAddressSetting(cbUSAddress->isChecked()));
    Preview->BuildPages(*fRenderer);
    fLastTemplateIndex = selected;
    UpdateActions();
    if (fRenderer->Truncated())
        ShowTruncated();
}

void TPrintPreviewFrame::ShowTruncated()
{
    GridDialogs().ShowMessage(
        this, QStringLiteral("The document was cut: only its first %1 pages are shown, printed and saved.")
                  .arg(TZentavoTemplate::MaxPages));
}

// Deletes the previous editors and then every other direct child of pnlFields except the header,
// which leaves no labels. The timer stops so a tick pending from the old editors causes no
// rebuild. Specs come from template information 3 and 4, merged with the values kept in Fields.
// With no specs the panel is hidden.
void TPrintPreviewFrame::BuildFieldEditors()
{
    for (QWidget* w : fFieldEdit)
        delete w;
    const auto children = pnlFields->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* w : children)
        if (w != lbFieldsHeader)
            delete w;
    fFieldEdit.clear();
    fFieldEditNames.clear();
    Timer1->Stop();
    const auto specs = FieldSpecs(fRenderer->TemplateInfo(3), fRenderer->TemplateInfo(4), fFields);
    if (specs.empty()) {
        pnlFields->hide();
        return;
    }
    // Editors take the side widget's width less 20, at least 100, and are stacked label over
    // editor from below the header.
    const int width = qMax(100, pnlFields->parentWidget()->width() - 20);
    int y = lbFieldsHeader->height() + 8;
    for (const TFieldSpec& s : specs) {
        auto* label = new QLabel(s.Name, pnlFields);
        label->setGeometry(0, y, width, label->sizeHint().height());
        label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        label->show();
        const int top = label->geometry().bottom() + 4;
        QWidget* edit = nullptr;
        switch (KindOf(s.Kind)) {
        case TFieldKind::FileName: {
            auto* box = new QWidget(pnlFields);
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(2);
            auto* line = new QLineEdit(s.Value, box);
            line->setObjectName(QStringLiteral("FileNameEdit"));
            StyleEdit(line);
            auto* browse = new QPushButton(QStringLiteral("..."), box);
            browse->setFixedWidth(28);
            row->addWidget(line, 1);
            row->addWidget(browse);
            connect(line, &QLineEdit::textChanged, this, [this] { FieldEdited(); });
            // The dialog starts from the templates folder when the field is empty, from the text
            // when it is an absolute path, and otherwise from the templates folder joined with the
            // text. A chosen file is written back, which fires textChanged and so FieldEdited.
            connect(browse, &QPushButton::clicked, this, [this, line] {
                QString file = line->text().isEmpty() ? TZentavoTemplate::TemplatesFolder()
                               : QDir::isAbsolutePath(line->text())
                                   ? line->text()
                                   : TZentavoTemplate::TemplatesFolder() + line->text();
                if (GridDialogs().OpenFileName(this, QString(), file))
                    line->setText(file);
            });
            edit = box;
            break;
        }
        case TFieldKind::Color:
        {
            auto* picker = new TColorPickerButton(pnlFields);
            picker->SetCustomText(QStringLiteral("Custom"));
            picker->SetDefaultText(QStringLiteral("Standard"));
            picker->SetPopupSpacing(8);
            picker->SetFlat(true);
            picker->SetShowSystemColors(true);
            // A value that is not a number opens with ColorValue's fallback colour.
            picker->SetSelectionColor(TColor(ColorValue(s.Value)));
            picker->OnChange = [this](QObject*) { FieldEdited(); };
            edit = picker;
            break;
        }
        case TFieldKind::List: {
            auto* combo = new QComboBox(pnlFields);
            const QStringList entries = ListEntries(s.Kind);
            combo->addItems(entries);
            combo->setCurrentIndex(ListIndex(entries, s.Value));
            connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { FieldEdited(); });
            edit = combo;
            break;
        }
        case TFieldKind::Text: {
            auto* line = new QLineEdit(s.Value, pnlFields);
            StyleEdit(line);
            connect(line, &QLineEdit::textChanged, this, [this] { FieldEdited(); });
            edit = line;
            break;
        }
        }
        edit->setGeometry(0, top, width, edit->sizeHint().height());
        edit->show();
        fFieldEdit.push_back(edit);
        fFieldEditNames << s.Name;
        y = edit->geometry().bottom() + 8;
    }
    // Without a layout, the panel's height is set by hand so the scroll area reaches every editor.
    pnlFields->setMinimumHeight(y);
    pnlFields->setFixedHeight(y);
    pnlFields->show();
}

// Tests the editor's kind in this order: colour picker (its colour as a decimal number), combo box
// (its text), line edit, and last the file-name box through its inner line edit. Index must lie
// within fFieldEdit.
QString TPrintPreviewFrame::FieldEditValue(int Index) const
{
    QWidget* w = fFieldEdit[size_t(Index)];
    if (auto* c = dynamic_cast<TColorPickerButton*>(w))
        return QString::number(int(c->SelectionColor()));
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->text();
    if (auto* line = w->findChild<QLineEdit*>())
        return line->text();
    return QString();
}

void TPrintPreviewFrame::FieldEdited()
{
    Timer1->Start();
}

// Rebuilds first and then reports, so an owner reading FieldsText sees the new values;
// cbTemplatesChange follows the same order.
void TPrintPreviewFrame::Timer1Timer()
{
    RebuildRenderer();
    ReportFieldChange();
}

void TPrintPreviewFrame::cbTemplatesChange()
{
    RebuildRenderer();
    ReportFieldChange();
}

void TPrintPreviewFrame::cbSettingsChange(QObject* Sender)
{
    // The document keeps the choice at once, so that a refresh of the preview from what the
    // owner stored shows it again.
    SetValue(fFields, KeyInvoiceLayout, QString::number(cbLayout->currentIndex()));
    SetValue(fFields, KeyVATOptions, QString::number(cbVATOptions->currentIndex()));
    SetValue(fFields, KeyUSAddressSettings, USAddressSetting(cbUSAddress->isChecked()));
    RebuildRenderer();
    // Only the setting that changed is written, and ReadRegistry restores it when the next frame
    // is built.
    TRegistry reg;
    if (reg.OpenKey(RegistryKey, true)) {
        if (Sender == cbLayout)
            reg.WriteInteger(QStringLiteral("InvoiceLayout"), cbLayout->currentIndex());
        else if (Sender == cbVATOptions)
            reg.WriteInteger(QStringLiteral("VATOptions"), cbVATOptions->currentIndex());
        else if (Sender == cbUSAddress)
            reg.WriteBool(QStringLiteral("USAddress"), cbUSAddress->isChecked());
    }
    ReportFieldChange();
}

// Changes only the preview's zoom; nothing is rebuilt or reported.
void TPrintPreviewFrame::cbScaleModeChange()
{
    const TScaleEntry e = ScaleEntry(cbScaleMode->currentIndex(), cbScaleMode->currentText());
    Preview->SetScaleMode(e.Mode, e.Percent);
}

void TPrintPreviewFrame::Button1Click()
{
    // Rebuilds whatever the dialog returns, because the printer is the preview's reference device
    // when a default printer exists and its paper may have changed.
    PrintDialogs().PageSetup(this, *fPrinter);
    RebuildRenderer();
}

// Output state taken from what is shown: a separate data node filled from fRenderData by AssignTo,
// a renderer of the same template over it, the preview's page layout and the Open PDF choice.
struct TPrintPreviewFrame::TShownDocument
{
    std::unique_ptr<TTreeFilerNode> Data;
    std::unique_ptr<TZentavoTemplate> Renderer;  // renders Data
    TPreviewLayout Layout;
    bool OpenPDF = false;
};

std::unique_ptr<TPrintPreviewFrame::TShownDocument> TPrintPreviewFrame::ShownDocument() const
{
    // Returns null when nothing can be output, the same condition that disables Print and PDF.
    if (!fRenderer || Preview->PageCount() == 0)
        return nullptr;
    auto shown = std::make_unique<TShownDocument>();
    shown->Data = TTreeFilerNode::Create();
    fRenderData->AssignTo(shown->Data.get());
    shown->Renderer = std::make_unique<TZentavoTemplate>(fRendererTemplate, shown->Data.get());
    shown->Layout = Preview->Layout();
    shown->OpenPDF = cbOpenPDF->isChecked();
    return shown;
}

void TPrintPreviewFrame::btnPrintClick()
{
    const std::unique_ptr<TShownDocument> shown = ShownDocument();
    if (!shown)
        return;
    // Resets the range before the dialog so a range chosen for an earlier print does not carry
    // over.
    fPrinter->setPrintRange(QPrinter::AllPages);
    fPrinter->setFromTo(0, 0);
    if (!PrintDialogs().Print(this, *fPrinter, shown->Layout.PageCount))
        return;
    // The copied renderer is initialized here before drawing. A failed initialization and a
    // printer that cannot start give the same message.
    if (!shown->Renderer->InitializeTemplate() || PrintPreviewPages(shown->Layout, *shown->Renderer, *fPrinter) < 0)
        GridDialogs().ShowMessage(this, QStringLiteral("The printer could not be started."));
}

void TPrintPreviewFrame::btnPDFClick()
{
    const std::unique_ptr<TShownDocument> shown = ShownDocument();
    if (!shown)
        return;
    QString file = OfferedPDFName(fFileName, shown->Renderer->PDFFileName());
    // The offered name goes in the user's documents folder when Qt knows one.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!folder.isEmpty())
        file = QDir(folder).filePath(file);
    int filter = 0;
    if (!GridDialogs().SaveFileName(this, QStringLiteral("Save PDF file..."),
                                    {QStringLiteral("Portable Document Files (*.pdf)")}, file, filter))
        return;
    // Replaces whatever extension the dialog returned with .pdf.
    file = WithPDFExtension(file);
    // The copied renderer itself renders the PDF, not the preview's layout, and it reports its own
    // truncation.
    const TPDFResult r = WriteTemplatePDF(*shown->Renderer, file);
    if (!r.Ok) {
        GridDialogs().ShowMessage(this, QStringLiteral("The PDF file \"%1\" could not be saved:\n%2").arg(file, r.Error));
        return;
    }
    if (r.Truncated)
        ShowTruncated();
    // The saved file is kept in fPDFFileName and reported so the owner can pick it up.
    fPDFFileName = file;
    ReportFieldChange();
    // Saved either way; a desktop without a PDF viewer is said, not passed over.
    if (shown->OpenPDF && !ShellOpen(file))
        GridDialogs().ShowMessage(this, QStringLiteral("The PDF file \"%1\" was saved, but no program could open it.").arg(file));
}
