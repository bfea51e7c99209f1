/*
 * Builds the settings page: a scrolling column of six collapsible sections, whose grid layouts are
 * filled by the Create* methods and whose widgets write into the model through Changed. Changed
 * stores a value and announces a settings change only while fUpdating is off. ConfigToGUI and the
 * list fillers raise fUpdating while they copy model values into the widgets, so filling never
 * writes back. The task and status grids are edited in place and are rebuilt from the model
 * whenever a changed row no longer matches it. Saving, restoring a backup and relocating go
 * through the host callbacks in fHost and the On* events. RelocateClick hands the new folder's
 * lock either to the host or, during the reload, to TakeFolderLock.
 */
#include "app/settings/SettingsFrame.h"

#include "app/datafile/DataFile.h"
#include "app/datafile/DataFolderLock.h"
#include "app/projects/ProjectListsRules.h"
#include "app/settings/BackupRestore.h"
#include "app/settings/PriceChangeDialog.h"
#include "app/settings/RelocateForm.h"
#include "app/settings/SettingsValues.h"
#include "controls/ColorPickerButton.h"
#include "controls/KelvoRollUp.h"
#include "controls/QuickHelpIntro.h"
#include "controls/paint/DPIScaling.h"
#include "controls/paint/IconsUnit.h"
#include "grid/FloatGrid.h"
#include "grid/GridDateTime.h"
#include "grid/GridDialogs.h"
#include "model/Invoices.h"
#include "model/ModelChange.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"
#include "platform/core/TextFile.h"
#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Unscaled height of a section's roll-up header; every use passes it through ScaleDPI.
constexpr int HeaderHeight = 32;

// A grey, wrapping label placed beside controls for explanations.
QLabel* Note(const QString& Text, QWidget* Parent)
{
    auto* l = new QLabel(Text, Parent);
    l->setStyleSheet(QStringLiteral("color: #707070;"));
    l->setWordWrap(true);
    return l;
}

// A row of widgets for the grid's second column.
QWidget* Row(QWidget* Parent, std::initializer_list<QWidget*> Widgets, bool Stretch = true)
{
    // Each widget is moved into the row. Stretch pushes the widgets to the left instead of
    // spreading them out.
    auto* w = new QWidget(Parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : Widgets) {
        x->setParent(w);
        l->addWidget(x);
    }
    if (Stretch)
        l->addStretch(1);
    return w;
}

int IndexOfValue(const TSettingsChoice& Choice, int Index)
{
    // Maps a combo index to its stored value. An index past either end takes the nearest entry:
    // for example, with three values, index 5 gives the third and index -1 the first.
    return Choice.Values.value(std::clamp(Index, 0, int(Choice.Values.size()) - 1));
}

}  // namespace

// ---- section -----------------------------------------------------------------------------------

TSettingsSection::TSettingsSection(const QString& Caption, QWidget* Parent) : QWidget(Parent)
{
    // The caption doubles as the section's object name.
    setObjectName(Caption);
    fHeader = new TKelvoRollUp(this);
    fHeader->SetCaption(Caption);
    fHeader->SetColor(0x00F4F4F4);
    fHeader->SetAlignment(Qt::AlignLeft);
    fHeader->SetBorderWidth(6);
    fHeader->SetCollapseMargin(5);
    fHeader->SetDefaultIsOpen(true);
    fContent = new QWidget(this);
    fGrid = new QGridLayout(fContent);
    fGrid->setContentsMargins(ScaleDPI(10), ScaleDPI(4), ScaleDPI(10), ScaleDPI(4));
    fGrid->setHorizontalSpacing(ScaleDPI(10));
    // Column 1 holds the controls and takes all the spare width.
    fGrid->setColumnStretch(1, 1);
    // The section starts as high as its header alone.
    setFixedHeight(ScaleDPI(HeaderHeight) + 5);
}

void TSettingsSection::Relayout()
{
    // The content gets the height of its size hint, below the header.
    fHeader->setGeometry(0, 0, width(), ScaleDPI(HeaderHeight));
    fContent->setGeometry(0, ScaleDPI(HeaderHeight) + 2, width(), fContent->sizeHint().height());
    // Only a loaded, open header that is not animating is set open again. Before Loaded, or during
    // an animation, the header is left alone.
    if (fHeader->IsLoaded() && fHeader->IsOpen() && !fHeader->Animating())
        fHeader->SetIsOpen(true);
}

// Unlike Relayout, only the geometry follows here; the header's open state is not touched.
void TSettingsSection::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    fHeader->setGeometry(0, 0, width(), ScaleDPI(HeaderHeight));
    fContent->setGeometry(0, ScaleDPI(HeaderHeight) + 2, width(), fContent->sizeHint().height());
}

// ---- page --------------------------------------------------------------------------------------

TZTAVSettingsFrame::TZTAVSettingsFrame(const TSettingsHost& Host, QWidget* Parent) : QFrame(Parent), fHost(Host)
{
    // The object name is set so the page can be found by name.
    setObjectName(QStringLiteral("Settings"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    sbScroll = new QScrollArea(this);
    sbScroll->setFrameShape(QFrame::NoFrame);
    sbScroll->setWidgetResizable(true);
    // No horizontal scrolling; resizeEvent keeps the host no wider than the viewport.
    sbScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area and the host share one white palette.
    QPalette white = sbScroll->palette();
    white.setColor(QPalette::Window, Qt::white);
    sbScroll->setPalette(white);
    sbScroll->setAutoFillBackground(true);
    outer->addWidget(sbScroll);
    pnlHost = new QWidget;
    pnlHost->setAutoFillBackground(true);
    pnlHost->setPalette(white);
    auto* column = new QVBoxLayout(pnlHost);
    column->setContentsMargins(ScaleDPI(10), ScaleDPI(10), ScaleDPI(10), ScaleDPI(10));
    column->setSpacing(ScaleDPI(6));
    sbScroll->setWidget(pnlHost);

    secGeneral = new TSettingsSection(QStringLiteral("General"), pnlHost);
    secCloud = new TSettingsSection(QStringLiteral("Cloud"), pnlHost);
    secTasks = new TSettingsSection(QStringLiteral("Tasks"), pnlHost);
    secStatus = new TSettingsSection(QStringLiteral("Status"), pnlHost);
    secBackups = new TSettingsSection(QStringLiteral("Backups"), pnlHost);
    secInvoices = new TSettingsSection(QStringLiteral("Invoices"), pnlHost);
    TIconListLibrary* icons = GetIconListLibrary();
    for (TSettingsSection* s : {secGeneral, secCloud, secTasks, secStatus, secBackups, secInvoices}) {
        column->addWidget(s);
        // Every section except Cloud takes the icon library's images, when a library exists.
        if (s != secCloud && icons) {
            s->Header()->SetImages(0, icons->SmallImageList());
            s->Header()->SetCloseImageIndex(icons->CloseImageIndex());
            s->Header()->SetOpenImageIndex(icons->OpenImageIndex());
        }
    }
    column->addStretch(1);

    // Two seconds after a save, the button goes back from "Saved" or "Failed" to an enabled
    // "Save".
    tmSave = new QTimer(this);
    tmSave->setSingleShot(true);
    tmSave->setInterval(2000);
    connect(tmSave, &QTimer::timeout, this, [this] {
        btnSave->setText(QStringLiteral("Save"));
        btnSave->setEnabled(true);
    });

    // Signals fired while the Create* methods set up their widgets store nothing while the flag is
    // up.
    fUpdating = true;
    CreateGeneral();
    CreateCloud();
    CreateTasks();
    CreateStatus();
    CreateBackups();
    CreateInvoices();
    fUpdating = false;
    // Relayout runs before Loaded, so this first layout leaves the headers' open state alone.
    for (TSettingsSection* s : {secGeneral, secCloud, secTasks, secStatus, secBackups, secInvoices}) {
        s->Relayout();
        s->Header()->Loaded();
    }
}

TZTAVSettingsFrame::~TZTAVSettingsFrame()
{
    // With OnChanged cleared, a cell change raised while the grids are destroyed no longer calls
    // into this frame.
    for (TFloatGrid* g : {fgTasks, fgStatus, fgBackups})
        g->OnChanged = nullptr;
}

void TZTAVSettingsFrame::Changed(const std::function<void()>& Store)
{
    // Ignored while filling, so values set by ConfigToGUI are not written back to the model.
    if (fUpdating)
        return;
    // Store runs synchronously, which is why the connect lambdas can capture their arguments by
    // reference.
    Store();
    // Every setting of the page is kept in the data file.
    NotifyModelChange(csSettings, caChanged);
}

// The label goes in column 0 and the combo in a row in column 1, so the combo keeps its own width
// instead of stretching.
QComboBox* TZTAVSettingsFrame::AddCombo(TSettingsSection* Section, int RowIndex, const QString& Caption,
                                        const QStringList& Items, bool Editable)
{
    auto* combo = new QComboBox(Section->Content());
    combo->addItems(Items);
    combo->setEditable(Editable);
    // The minimum width is scaled for the screen.
    combo->setMinimumWidth(ScaleDPI(200));
    Section->Grid()->addWidget(new QLabel(Caption, Section->Content()), RowIndex, 0);
    Section->Grid()->addWidget(Row(Section->Content(), {combo}), RowIndex, 1);
    return combo;
}

QCheckBox* TZTAVSettingsFrame::AddCheck(TSettingsSection* Section, int RowIndex, const QString& Caption,
                                        const QString& NoteText)
{
    auto* box = new QCheckBox(Caption, Section->Content());
    // Without a note the box spans both columns; with one, the note fills column 1.
    if (NoteText.isEmpty())
        Section->Grid()->addWidget(box, RowIndex, 0, 1, 2);
    else {
        Section->Grid()->addWidget(box, RowIndex, 0);
        Section->Grid()->addWidget(Note(NoteText, Section->Content()), RowIndex, 1);
    }
    return box;
}

// The cue shows as placeholder text while the edit is empty.
QLineEdit* TZTAVSettingsFrame::AddEdit(TSettingsSection* Section, int RowIndex, const QString& Caption,
                                       const QString& Cue)
{
    auto* edit = new QLineEdit(Section->Content());
    edit->setPlaceholderText(Cue);
    Section->Grid()->addWidget(new QLabel(Caption, Section->Content()), RowIndex, 0);
    Section->Grid()->addWidget(edit, RowIndex, 1);
    return edit;
}

// ---- General -----------------------------------------------------------------------------------

void TZTAVSettingsFrame::CreateGeneral()
{
    TSettingsSection* s = secGeneral;
    QWidget* c = s->Content();
    QGridLayout* g = s->Grid();
    int r = 0;
    // Shown only; the data file is changed through Relocate.
    edDataFile = new QLineEdit(c);
    edDataFile->setReadOnly(true);
    edDataFile->setMinimumWidth(ScaleDPI(320));
    btnRelocate = new QPushButton(QStringLiteral("Relocate"), c);
    btnSave = new QPushButton(QStringLiteral("Save"), c);
    // Also shows save durations and failures; see ShowSaveStatus and RunSave.
    lbSaveStatus = Note(QString(), c);
    // A failed save's message names a file and a reason: it wraps instead of widening the page.
    lbSaveStatus->setWordWrap(true);
    lbSaveStatus->setMinimumWidth(ScaleDPI(240));
    g->addWidget(new QLabel(QStringLiteral("Data file:"), c), r, 0);
    // The whole row sits in column 1, after which r advances to the next row.
    g->addWidget(Row(c, {edDataFile, btnRelocate, btnSave, lbSaveStatus}), r++, 1);
    connect(btnRelocate, &QPushButton::clicked, this, [this] { RelocateClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveClick(); });

    // The model pointer is taken once here and captured by every lambda below.
    TZentavo* root = GetZentavo();
    cbReminder = AddCombo(s, r++, QStringLiteral("Reminder interval:"), ReminderIntervalChoice().Texts);
    // The lambda's reference capture of i is valid because Changed runs Store before it returns.
    connect(cbReminder, &QComboBox::currentIndexChanged, this, [this, root](int i) {
        Changed([&] { root->SetReminderInterval(IndexOfValue(ReminderIntervalChoice(), i)); });
    });
    cbPopupPosition = AddCombo(s, r++, QStringLiteral("Popup position"),
                               {"TopLeft", "TopRight", "BottomLeft", "BottomRight", "Custom"});
    connect(cbPopupPosition, &QComboBox::currentIndexChanged, this, [this, root](int i) {
        // The index is clamped to the five positions offered.
        Changed([&] { root->SetPopupPosition(TJvDesktopAlertPosition(std::clamp(i, 0, 4))); });
    });
    cbReportPeriod = AddCombo(s, r++, QStringLiteral("Popup tracking period"),
                              {"None (default)", "Day", "Week", "Month", "Quarter", "Year"});
    connect(cbReportPeriod, &QComboBox::currentIndexChanged, this, [this, root](int i) {
        // A cleared combo reports -1, which is stored as 0.
        Changed([&] { root->SetReportPeriod(TZentavoPeriodType(std::max(0, i))); });
    });
    cbDefaultDuration = AddCombo(s, r++, QStringLiteral("Default activity duration:"), DefaultDurationChoice().Texts);
    connect(cbDefaultDuration, &QComboBox::currentIndexChanged, this, [this, root](int i) {
        Changed([&] { root->SetDefaultDuration(IndexOfValue(DefaultDurationChoice(), i)); });
    });
    cbMinimumDuration = AddCombo(s, r++, QStringLiteral("Minimum activity length:"), MinimumDurationChoice().Texts);
    connect(cbMinimumDuration, &QComboBox::currentIndexChanged, this, [this, root](int i) {
        Changed([&] { root->SetMinimumDuration(IndexOfValue(MinimumDurationChoice(), i)); });
    });

    cpInactiveColor = new TColorPickerButton(c);
    cpInactiveColor->SetDefaultText(QStringLiteral("Standard"));
    cpInactiveColor->SetCustomText(QStringLiteral("Custom"));
    cpInactiveColor->SetPopupSpacing(8);
    cpInactiveColor->SetFlat(true);
    cpInactiveColor->SetShowSystemColors(true);
    cbResetColor = new QCheckBox(QStringLiteral("Reset color after activity"), c);
    auto* info = new QLabel(QString(QChar(0xF05A)), c);
    info->setFont(QFont(QStringLiteral("FontAwesome")));
    info->setToolTip(QStringLiteral("!Sets the color of the tray icon when no timer is active. This color is used when "
                                    "the Zentavo starts up.~Inactive timer color"));
    g->addWidget(new QLabel(QStringLiteral("Inactive timer color:"), c), r, 0);
    g->addWidget(Row(c, {cpInactiveColor, cbResetColor, info}), r++, 1);
    // Reads the picker's colour at the moment it changes.
    cpInactiveColor->OnChange = [this, root](QObject*) {
        Changed([&] { root->SetInactiveTimerColor(cpInactiveColor->SelectionColor()); });
    };
    connect(cbResetColor, &QCheckBox::toggled, this,
            [this, root](bool On) { Changed([&] { root->SetResetInactiveTimerColor(On); }); });

    // Editable, and connected on text rather than index, so a typed symbol is stored too.
    cbCurrency = AddCombo(s, r++, QStringLiteral("Currency:"), {"€", "$", "£", "¥"}, true);
    connect(cbCurrency, &QComboBox::currentTextChanged, this,
            [this, root](const QString& Text) { Changed([&] { root->SetCurrency(Text); }); });

    cbShowIntro = new QCheckBox(QStringLiteral("Show introduction hints"), c);
    btnResetHints = new QPushButton(QStringLiteral("Reset hints"), c);
    g->addWidget(Row(c, {cbShowIntro, btnResetHints}), r++, 0, 1, 2);
    connect(cbShowIntro, &QCheckBox::toggled, this,
            [this](bool On) { Changed([&] { QuickHelpIntro()->SetEnabled(On); }); });
    // setChecked fires toggled, which stores through Changed. The explicit SetEnabled also covers
    // the case where the box was already checked and no toggle fires.
    connect(btnResetHints, &QPushButton::clicked, this, [this] {
        QuickHelpIntro()->Reset();
        cbShowIntro->setChecked(true);
        QuickHelpIntro()->SetEnabled(true);
    });

    cbUpdateVersion = AddCombo(s, r++, QStringLiteral("Update version:"), {"Major (recommended)", "Minor", "Beta"});
    connect(cbUpdateVersion, &QComboBox::currentIndexChanged, this, [this](int i) {
        Changed([&] {
            // Without a host callback the choice is not kept anywhere.
            if (fHost.SetUpdateUser)
                fHost.SetUpdateUser(std::max(0, i));
        });
    });
    cbShowSeconds = AddCheck(s, r++, QStringLiteral("Show seconds in GUI"));
    // A global flag rather than a model value, but still announced as a settings change.
    connect(cbShowSeconds, &QCheckBox::toggled, this, [this](bool On) { Changed([&] { GridIncludeSeconds = On; }); });
    cbShowTotals = AddCheck(s, r++, QStringLiteral("Show totals in GUI"));
    cbShowTotals->setToolTip(QStringLiteral("Shows the financial totals in the popup GUI.~Show totals in GUI"));
    connect(cbShowTotals, &QCheckBox::toggled, this, [this, root](bool On) {
        Changed([&] {
            root->SetShowPrices(On);
            // The GUI is refreshed right away so the totals appear or disappear.
            root->UpdateGUI(true);
        });
    });
    cbShowProjectTotals = AddCheck(s, r++, QStringLiteral("Show project totals:"));
    connect(cbShowProjectTotals, &QCheckBox::toggled, this, [this, root](bool On) {
        Changed([&] {
            root->SetShowProjectPrices(On);
            root->UpdateGUI(true);
        });
    });
    cbKeepDuration = AddCheck(s, r++, QStringLiteral("Keep duration on edit"),
                              QStringLiteral("(This options keeps the duration unchanged when editing the in-time)"));
    connect(cbKeepDuration, &QCheckBox::toggled, this,
            [this, root](bool On) { Changed([&] { root->SetKeepDuration(On); }); });
    // The combo takes row r, the note the next row in column 1, and the final increment moves past
    // both.
    cbDecimals = AddCombo(s, r, QStringLiteral("Decimal time resolution"),
                          {"0 Decimals", "1 Decimal", "2 Decimals (default)", "3 Decimals", "4 Decimals"});
    g->addWidget(Note(QStringLiteral("(This sets the decimal resolution in the reports when selecting decimal times)"), c),
                 ++r, 1);
    ++r;
    connect(cbDecimals, &QComboBox::currentIndexChanged, this,
            [this, root](int i) { Changed([&] { root->SetDecimalResolution(std::clamp(i, 0, 4)); }); });
    cbGrouping = AddCombo(s, r++, QStringLiteral("Project grouping:"), {"None (default)", "Per Client", "Per Category"});
    // Stored through the host; the project list is then asked to rebuild with the new grouping.
    connect(cbGrouping, &QComboBox::currentIndexChanged, this, [this](int i) {
        Changed([&] {
            if (fHost.SetProjectGrouping)
                fHost.SetProjectGrouping(std::max(0, i));
            if (OnProjectListNeedsUpdate)
                OnProjectListNeedsUpdate(this);
        });
    });
    cbSortMode = AddCombo(s, r++, QStringLiteral("Project sort mode:"),
                          {"None (default)", "Project name", "Most recently modified"});
    connect(cbSortMode, &QComboBox::currentIndexChanged, this,
            [this, root](int i) { Changed([&] { root->SetSortMode(TZentavoSortMode(std::clamp(i, 0, 2))); }); });
    cbClientDisplay = AddCombo(s, r++, QStringLiteral("Client display mode:"),
                               {"Number - Name", "Number - Name - Contact", "Name - Contact", "Contact - Name"});
    connect(cbClientDisplay, &QComboBox::currentIndexChanged, this, [this, root](int i) {
        Changed([&] { root->Clients()->SetDisplayMode(TZentavoClientDisplayMode(std::clamp(i, 0, 3))); });
    });
    cbIdleTimeOut = AddCombo(s, r++, QStringLiteral("Idle reminder time out:"), IdleReminderTimeOutChoice().Texts);
    connect(cbIdleTimeOut, &QComboBox::currentIndexChanged, this, [this, root](int i) {
        Changed([&] { root->SetIdleReminderTimeOut(IndexOfValue(IdleReminderTimeOutChoice(), i)); });
    });
    // Same layout as the decimals row: the default-size note sits on its own line below the combo.
    cbGridFontSize = AddCombo(s, r, QStringLiteral("Grid font size:"),
                              {"(auto)", "8", "9", "10", "11", "12", "14", "16", "18", "20"}, true);
    lbDefaultFontSize = Note(QString(), c);
    lbDefaultFontSize->setWordWrap(false);
    g->addWidget(lbDefaultFontSize, ++r, 1);
    ++r;
    connect(cbGridFontSize, &QComboBox::currentTextChanged, this, [this, root](const QString& Text) {
        Changed([&] {
            // The text is converted before storing, and the grids take the new font straight away.
            root->SetGridFontSize(GridFontSizeFromText(Text));
            ApplyGridFont();
        });
    });
    cbGridFontName = AddCombo(s, r++, QStringLiteral("Grid font name:"), {"(Standaard)", "Segoe UI", "Calibri", "Arial"},
                              true);
    connect(cbGridFontName, &QComboBox::currentTextChanged, this, [this, root](const QString& Text) {
        Changed([&] {
            root->SetGridFontName(GridFontNameFromText(Text));
            ApplyGridFont();
        });
    });
}

// ---- Cloud -------------------------------------------------------------------------------------

void TZTAVSettingsFrame::CreateCloud()
{
    TSettingsSection* s = secCloud;
    QWidget* c = s->Content();
    QGridLayout* g = s->Grid();
    TZentavo* root = GetZentavo();
    btnCloudRefresh = new QPushButton(QStringLiteral("Cloud refresh"), c);
    // Stays disabled until SetCloudReady or ConfigToGUI enable it.
    btnCloudRefresh->setEnabled(false);
    btnCloudRefresh->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    lbCloudPerformance = Note(QStringLiteral("(This full refresh option rereads all project data from the cloud. This "
                                             "may take some time.)"),
                              c);
    g->addWidget(new QLabel(QStringLiteral("Cloud full refresh:"), c), 0, 0);
    // No stretch here, so the note takes the width left beside the button.
    g->addWidget(Row(c, {btnCloudRefresh, lbCloudPerformance}, false), 0, 1);
    connect(btnCloudRefresh, &QPushButton::clicked, this, [this] { CloudRefreshClick(); });
    // This section uses fixed rows 0 to 3.
    cbSyncInterval = AddCombo(s, 1, QStringLiteral("Minimum sync interval:"), MinimumSyncIntervalChoice().Texts);
    connect(cbSyncInterval, &QComboBox::currentIndexChanged, this, [this, root](int i) {
        Changed([&] { root->SetMinimumSyncInterval(IndexOfValue(MinimumSyncIntervalChoice(), i)); });
    });
    cbCloudDebug = AddCheck(s, 2, QStringLiteral("Cloud debug"));
    connect(cbCloudDebug, &QCheckBox::toggled, this, [this](bool On) {
        Changed([&] {
            if (fHost.SetDebugVisible)
                fHost.SetDebugVisible(On);
        });
    });
    btnClearCloud = new QPushButton(QStringLiteral("Clear"), c);
    btnClearCloud->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    g->addWidget(new QLabel(QStringLiteral("Remove cloud credentials"), c), 3, 0);
    g->addWidget(Row(c, {btnClearCloud, Note(QStringLiteral("(This disconnects you from the cloud and removes your "
                                                            "username and password)."),
                                             c)},
                     false),
                 3, 1);
    connect(btnClearCloud, &QPushButton::clicked, this, [this] { ClearCloudClick(); });
}

void TZTAVSettingsFrame::CloudRefreshClick()
{
    // The handler runs first, so the performance text read afterwards describes this refresh.
    if (OnCloudRefresh)
        OnCloudRefresh(this);
    ShowCloudPerformance();
}

void TZTAVSettingsFrame::ShowCloudPerformance()
{
    const QString text = GetZentavo()->CloudPerformance();
    // An empty text keeps the note that is already shown.
    if (!text.isEmpty())
        lbCloudPerformance->setText(text);
}

void TZTAVSettingsFrame::SetCloudReady(bool Value)
{
    CloudReady = Value;
    // Both conditions are needed: a ready cloud whose connection is not allowed still cannot
    // refresh.
    btnCloudRefresh->setEnabled(CloudReady && GetZentavo()->CloudConnectionAllowed());
}

void TZTAVSettingsFrame::ClearCloudClick()
{
    TZentavo* root = GetZentavo();
    // Bypasses Changed and notifies directly; a click is never part of a fill.
    root->SetCloudEmail(QString());
    root->SetCloudPassword(QString());
    root->SetCloudConnectionMode(cmNoCloud);
    NotifyModelChange(csSettings, caChanged);
    // Disables the refresh button now that no account is set.
    SetCloudReady(false);
    if (OnCloudConnectionChange)
        OnCloudConnectionChange(this);
}

// ---- Tasks -------------------------------------------------------------------------------------

void TZTAVSettingsFrame::FitGrid(TFloatGrid* Grid)
{
    // Starts at a border of 4 and adds each row's height plus 1 for its grid line, counting a
    // negative height as 0. For example, three rows of 24 give 4 + 3 × 25 = 79.
    int h = 4;
    for (int r = 0; r < Grid->RowCount(); ++r)
        h += std::max(0, Grid->RowHeights(r)) + 1;
    Grid->setFixedHeight(h);
}

void TZTAVSettingsFrame::CreateTasks()
{
    TSettingsSection* s = secTasks;
    QWidget* c = s->Content();
    QGridLayout* g = s->Grid();
    fgTasks = new TFloatGrid(c);
    fgTasks->setObjectName(QStringLiteral("fgTasks"));
    // Code finds columns by their value names; the headers are only what the user sees.
    fgTasks->SetColCount(5);
    fgTasks->SetFixedCols(0);
    fgTasks->SetFixedRows(1);
    fgTasks->SetColumnHeaders(TGridStrings{"Name", "Price", "Default", "Task type", "VAT"});
    fgTasks->SetValueNames(TGridStrings{"Name", "Price", "Default", "TaskType", "VAT"});
    // The third entry of the task-type choice list lines up with the clamp to 0..2 in
    // TaskCellChanged.
    fgTasks->SetFormats(TGridStrings{"$", GetZentavo()->CurrencyGridFormat(), "b", "[Standard,Fix Price,Budget]", "0.0%"});
    const int widths[] = {200, 90, 60, 100, 70};
    for (int i = 0; i < 5; ++i)
        fgTasks->SetColWidths(i, ScaleDPI(widths[i]));
    // With no scroll bars, FitGrid makes the grid tall enough for every row.
    fgTasks->SetScrollBars(ssNone);
    fgTasks->setFixedWidth(ScaleDPI(530));
    // The header row plus one row, which UpdateTaskList later resizes.
    fgTasks->SetRowCount(2);
    fgTasks->Loaded();
    fgTasks->OnChanged = [this](QObject*) { TaskCellChanged(); };
    g->addWidget(fgTasks, 0, 0, 1, 2, Qt::AlignLeft);
    btnAddTask = new QPushButton(QStringLiteral("Add"), c);
    btnDeleteTask = new QPushButton(QStringLiteral("Delete"), c);
    btnUpdatePrice = new QPushButton(QStringLiteral("Update project price"), c);
    btnUpdateAllPrices = new QPushButton(QStringLiteral("Update all project prices"), c);
    g->addWidget(Row(c, {btnAddTask, btnDeleteTask, btnUpdatePrice, btnUpdateAllPrices}), 1, 0, 1, 2);
    cbStartDefaultTask = new QCheckBox(QStringLiteral("Start by default task"), c);
    g->addWidget(Row(c, {cbStartDefaultTask,
                         Note(QStringLiteral("(Always starts a new timer activity with the 'standard' default task)"), c)}),
                 2, 0, 1, 2);
    connect(btnAddTask, &QPushButton::clicked, this, [this] { AddTaskClick(); });
    connect(btnDeleteTask, &QPushButton::clicked, this, [this] { DeleteTaskClick(); });
    connect(btnUpdatePrice, &QPushButton::clicked, this, [this] {
        // Uses the selected row's task; a header or empty row does nothing.
        if (TZentavoTask* t = RowTask(fgTasks->Row()))
            QueryPriceChange(t->Name(), this);
    });
    connect(btnUpdateAllPrices, &QPushButton::clicked, this, [this] { QueryPriceChange(QString(), this); });
    connect(cbStartDefaultTask, &QCheckBox::toggled, this,
            [this](bool On) { Changed([&] { GetZentavo()->SetStartDefaultTask(On); }); });
}

TZentavoTask* TZTAVSettingsFrame::RowTask(int RowIndex) const
{
    TZentavoTaskList* tasks = GetZentavo()->Tasks();
    // Row 0 is the header, so row r holds task r − 1 (row 1 is task 0). Anything out of range
    // gives nullptr.
    return RowIndex >= 1 && RowIndex <= tasks->Count() ? tasks->GetTask(RowIndex - 1) : nullptr;
}

void TZTAVSettingsFrame::UpdateTaskList()
{
    TZentavo* root = GetZentavo();
    TZentavoTaskList* tasks = root->Tasks();
    // The previous flag is saved and restored, so this can run inside ConfigToGUI's fill without
    // ending it early.
    const bool was = fUpdating;
    fUpdating = true;
    fgTasks->BeginUpdate();
    // The formats are set again so a changed currency shows in the price column.
    fgTasks->SetFormats(TGridStrings{"$", root->CurrencyGridFormat(), "b", "[Standard,Fix Price,Budget]", "0.0%"});
    // At least two rows, so an empty list still shows one blank row below the header.
    fgTasks->SetRowCount(std::max(2, tasks->Count() + 1));
    for (int i = 0; i < tasks->Count(); ++i) {
        const TZentavoTask* t = tasks->GetTask(i);
        fgTasks->SetValueAsString(QStringLiteral("Name"), i + 1, t->Name());
        fgTasks->SetValueAsDouble(QStringLiteral("Price"), i + 1, t->Price());
        fgTasks->SetValueAsBool(QStringLiteral("Default"), i + 1, t->IsDefault());
        fgTasks->SetValueAsInteger(QStringLiteral("TaskType"), i + 1, int(t->TaskType()));
        // Shown as a percentage: a stored 0.21 shows as 21. TaskCellChanged divides by 100 again.
        fgTasks->SetValueAsDouble(QStringLiteral("VAT"), i + 1, t->VAT() * 100);
    }
    fgTasks->EndUpdate();
    fgTasks->ClearUpdate();
    FitGrid(fgTasks);
    fUpdating = was;
    // The section is laid out again after FitGrid so it takes the grid's new height.
    secTasks->Relayout();
    if (OnUpdateTaskList)
        OnUpdateTaskList(this);
}

void TZTAVSettingsFrame::TaskEdited(TZentavoTask* Task)
{
    // Tasks are known by a UID of their own: a synchronisation that replaces the list leaves
    // none of these behind to be touched.
    if (Task->UID() == 0)
        Task->SetUID(GetZentavo()->GenerateID());
    // Each task is queued once; UpdateCloud sends the queue later.
    if (!fTasksToUpdate.contains(Task->UID()))
        fTasksToUpdate << Task->UID();
    NotifyModelChange(csListItem, caChanged, Task);
    if (OnTaskChanged)
        OnTaskChanged(this);
}

void TZTAVSettingsFrame::TaskCellChanged()
{
    if (fUpdating)
        return;
    // The changed row is mapped to a task through RowTask, so the header row maps to none.
    const int row = fgTasks->ChangedRow();
    TZentavoTask* task = RowTask(row);
    if (!task) {
        // The list changed under the grid (a synchronisation): show it as it is now.
        UpdateTaskList();
        return;
    }
    TZentavo* root = GetZentavo();
    const QString name = fgTasks->GetSafeValueName(fgTasks->ChangedCol());
    // Raised so the grid writes below do not re-enter this handler.
    fUpdating = true;
    if (name == QLatin1String("Name")) {
        QString refusal;
        const QString old = task->Name();
        const bool renamed = root->ChangeTaskName(old, fgTasks->GetValueAsString(name, row), &refusal);
        // The cell shows the name as stored: the old one when refused, without blanks around it.
        fgTasks->SetValueAsString(name, row, task->Name());
        // A refused rename clears the flag before the warning's event loop runs and returns before
        // TaskEdited, so nothing is queued.
        if (!renamed) {
            fgTasks->ClearUpdate();
            fUpdating = false;
            GridDialogs().ShowWarning(this, refusal);
            return;
        }
    } else if (name == QLatin1String("Price")) {
        task->SetPrice(fgTasks->GetValueAsDouble(name, row));
    } else if (name == QLatin1String("Default")) {
        const bool on = fgTasks->GetValueAsBool(name, row);
        task->SetIsDefault(on);
        // Only one task is the default: every other default is cleared, both in the model and in
        // the grid.
        if (on)
            for (int i = 0; i < root->Tasks()->Count(); ++i)
                if (root->Tasks()->GetTask(i) != task && root->Tasks()->GetTask(i)->IsDefault()) {
                    root->Tasks()->GetTask(i)->SetIsDefault(false);
                    fgTasks->SetValueAsBool(name, i + 1, false);
                }
    } else if (name == QLatin1String("TaskType")) {
        // Clamped to the three task types offered in the column's choice list.
        task->SetTaskType(TZentavoTaskType(std::clamp(fgTasks->GetValueAsInteger(name, row), 0, 2)));
    } else if (name == QLatin1String("VAT")) {
        // The grid shows a percentage; the model keeps a fraction.
        task->SetVAT(fgTasks->GetValueAsDouble(name, row) / 100);
    }
    fgTasks->ClearUpdate();
    fUpdating = false;
    // Runs with the flag cleared, so the handlers it triggers are not suppressed.
    TaskEdited(task);
}

void TZTAVSettingsFrame::AddTaskClick()
{
    QString name;
    // A cancelled dialog adds nothing.
    if (!GridDialogs().InputQuery(this, QStringLiteral("Add task..."), QStringLiteral("New task name:"), name))
        return;
    TZentavo* root = GetZentavo();
    QString refusal;
    // TryAdd returns nullptr with a reason when it refuses the name.
    TZentavoTask* task = root->Tasks()->TryAdd(name, refusal);
    if (!task) {
        GridDialogs().ShowWarning(this, refusal);
        return;
    }
    // Only a connected account sends the new task to the service.
    if (root->CloudConnectionAllowed())
        root->Tasks()->AddToCloud(task);
    // The grid is rebuilt so the new task appears as a row.
    UpdateTaskList();
}

void TZTAVSettingsFrame::DeleteTaskClick()
{
    TZentavo* root = GetZentavo();
    TZentavoTask* task = RowTask(fgTasks->Row());
    // Nothing happens without a selected task, or when only one task is left.
    if (!task || root->Tasks()->Count() <= 1)
        return;
    if (GridDialogs().AskYesNo(this, ProjectLists::TaskDeleteQuestion(task->Name(), root->CountTaskEntries(task->Name())))
        != TGridDialogs::gaYes)
        return;
    // The question ran an event loop: the task may be gone with a synchronisation.
    task = RowTask(fgTasks->Row());
    if (!task)
        return UpdateTaskList();
    // A deleted task must not be sent by a later UpdateCloud.
    fTasksToUpdate.removeAll(task->UID());
    // A task already in the cloud is deleted there first. If that fails, the task stays in the
    // list.
    if (task->dbID() > 0 && !root->Tasks()->DeleteFromCloud(task))
        return;
    // By the task itself: a name read alike by another task (an older file's) must not choose.
    root->Tasks()->Remove(task);
    UpdateTaskList();
}

void TZTAVSettingsFrame::UpdateCloud()
{
    TZentavo* root = GetZentavo();
    // Without an allowed connection, pending edits are dropped rather than kept for later.
    if (!root->CloudConnectionAllowed()) {
        fTasksToUpdate.clear();
        return;
    }
    if (fTasksToUpdate.isEmpty())
        return;
    // The queue is copied and then cleared, so edits made while sending start a new queue.
    const QList<qint64> uids = fTasksToUpdate;
    fTasksToUpdate.clear();
    // The wait cursor covers the whole batch and is restored once after it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (qint64 uid : uids) {
        // A synchronisation may have replaced the list: a task no longer there is skipped.
        TZentavoTask* task = root->Tasks()->GetByUID(uid);
        if (!task)
            continue;
        // A task with a database id is updated; one without is added.
        if (task->dbID() > 0)
            root->Tasks()->UpdateCloud(task);
        else
            root->Tasks()->AddToCloud(task);
    }
    QApplication::restoreOverrideCursor();
}

// ---- Status ------------------------------------------------------------------------------------

void TZTAVSettingsFrame::CreateStatus()
{
    TSettingsSection* s = secStatus;
    QWidget* c = s->Content();
    fgStatus = new TFloatGrid(c);
    fgStatus->setObjectName(QStringLiteral("fgStatus"));
    fgStatus->SetColCount(3);
    fgStatus->SetFixedCols(0);
    fgStatus->SetFixedRows(1);
    fgStatus->SetColumnHeaders(TGridStrings{"Name", "Default", "Type"});
    fgStatus->SetValueNames(TGridStrings{"Name", "Default", "Type"});
    // The type column offers two types, matching the clamp to 0..1 in StatusCellChanged.
    fgStatus->SetFormats(TGridStrings{"$", "b", "[Open,Closed]"});
    const int widths[] = {200, 60, 100};
    for (int i = 0; i < 3; ++i)
        fgStatus->SetColWidths(i, ScaleDPI(widths[i]));
    fgStatus->SetScrollBars(ssNone);
    fgStatus->setFixedWidth(ScaleDPI(370));
    fgStatus->SetRowCount(2);
    fgStatus->Loaded();
    fgStatus->OnChanged = [this](QObject*) { StatusCellChanged(); };
    // The type of a default status cannot change.
    fgStatus->OnGetCellFormat = [this](QObject*, int Col, int RowIndex, QString&, TGridStrings*&, bool& Enabled) {
        TZentavoStatusList* list = GetZentavo()->Statuses();
        if (fgStatus->GetSafeValueName(Col) == QLatin1String("Type") && RowIndex >= 1 && RowIndex <= list->Count()
            && list->GetStatus(RowIndex - 1)->IsDefault())
            Enabled = false;
    };
    s->Grid()->addWidget(fgStatus, 0, 0, 1, 2, Qt::AlignLeft);
    btnAddStatus = new QPushButton(QStringLiteral("Add"), c);
    btnDeleteStatus = new QPushButton(QStringLiteral("Delete"), c);
    s->Grid()->addWidget(Row(c, {btnAddStatus, btnDeleteStatus}), 1, 0, 1, 2);
    connect(btnAddStatus, &QPushButton::clicked, this, [this] { AddStatusClick(); });
    connect(btnDeleteStatus, &QPushButton::clicked, this, [this] { DeleteStatusClick(); });
}

void TZTAVSettingsFrame::UpdateStatusList()
{
    TZentavoStatusList* list = GetZentavo()->Statuses();
    const bool was = fUpdating;
    fUpdating = true;
    fgStatus->BeginUpdate();
    // At least two rows, as in the task grid.
    fgStatus->SetRowCount(std::max(2, list->Count() + 1));
    for (int i = 0; i < list->Count(); ++i) {
        const TZentavoStatus* st = list->GetStatus(i);
        fgStatus->SetValueAsString(QStringLiteral("Name"), i + 1, st->Name());
        fgStatus->SetValueAsBool(QStringLiteral("Default"), i + 1, st->IsDefault());
        fgStatus->SetValueAsInteger(QStringLiteral("Type"), i + 1, int(st->StatusType()));
    }
    fgStatus->EndUpdate();
    fgStatus->ClearUpdate();
    FitGrid(fgStatus);
    fUpdating = was;
    secStatus->Relayout();
    // Fires the same OnUpdateTaskList event as the task list does.
    if (OnUpdateTaskList)
        OnUpdateTaskList(this);
}

void TZTAVSettingsFrame::StatusCellChanged()
{
    if (fUpdating)
        return;
    TZentavo* root = GetZentavo();
    TZentavoStatusList* list = root->Statuses();
    const int row = fgStatus->ChangedRow();
    // The changed row no longer matches the list: the grid is rebuilt from the model instead.
    if (row < 1 || row > list->Count())
        return UpdateStatusList();
    TZentavoStatus* status = list->GetStatus(row - 1);
    const QString name = fgStatus->GetSafeValueName(fgStatus->ChangedCol());
    fUpdating = true;
    if (name == QLatin1String("Name")) {
        const QString old = status->Name();
        // A refused rename puts the old name back in the cell.
        if (!root->ChangeStatusName(old, fgStatus->GetValueAsString(name, row)))
            fgStatus->SetValueAsString(name, row, old);
    } else if (name == QLatin1String("Default")) {
        // One default per status type. For example, making a Closed status the default clears the
        // other Closed default, while the Open default stays.
        if (fgStatus->GetValueAsBool(name, row)) {
            status->SetIsDefault(true);
            for (int i = 0; i < list->Count(); ++i) {
                TZentavoStatus* other = list->GetStatus(i);
                if (other != status && other->StatusType() == status->StatusType() && other->IsDefault()) {
                    other->SetIsDefault(false);
                    fgStatus->SetValueAsBool(name, i + 1, false);
                }
            }
        } else if (status->IsDefault()) {
            // A default moves only by choosing another one.
            fgStatus->SetValueAsBool(name, row, true);
        }
    } else if (name == QLatin1String("Type")) {
        // The type of a default status cannot change: the cell is reset to the stored type.
        if (status->IsDefault())
            fgStatus->SetValueAsInteger(name, row, int(status->StatusType()));
        else
            status->SetStatusType(TZentavoStatusType(std::clamp(fgStatus->GetValueAsInteger(name, row), 0, 1)));
    }
    fgStatus->ClearUpdate();
    fUpdating = false;
    NotifyModelChange(csListItem, caChanged);
    if (OnTaskChanged)
        OnTaskChanged(this);
    // A repaint, so the enabled state of the Type cells follows a default that moved.
    fgStatus->viewport()->update();
}

void TZTAVSettingsFrame::AddStatusClick()
{
    QString name;
    // A cancelled dialog adds nothing.
    if (!GridDialogs().InputQuery(this, QStringLiteral("Add status..."), QStringLiteral("New status name:"), name))
        return;
    GetZentavo()->Statuses()->Add(name);
    UpdateStatusList();
}

void TZTAVSettingsFrame::DeleteStatusClick()
{
    TZentavoStatusList* list = GetZentavo()->Statuses();
    const int row = fgStatus->Row();
    if (row < 1 || row > list->Count())
        return;
    const TZentavoStatus* status = list->GetStatus(row - 1);
    // A default status is refused with a message rather than deleted.
    if (status->IsDefault()) {
        GridDialogs().ShowMessage(this, QStringLiteral("Cannot remove a default status"));
        return;
    }
    const QString name = status->Name();
    if (GridDialogs().AskYesNo(this, Format("Remove status '%s'?", {name})) != TGridDialogs::gaYes)
        return;
    // The status is deleted by its name, which was read before the question was asked.
    list->Delete(name);
    UpdateStatusList();
}

// ---- Backups -----------------------------------------------------------------------------------

void TZTAVSettingsFrame::CreateBackups()
{
    TSettingsSection* s = secBackups;
    QWidget* c = s->Content();
    cbBackupInterval = AddCombo(s, 0, QStringLiteral("Backup interval"),
                                {"Every hour", "Every day (default)", "Every week", "Every month", "No backup"});
    connect(cbBackupInterval, &QComboBox::currentIndexChanged, this, [this](int i) {
        Changed([&] { GetZentavo()->SetBackupInterval(TZentavoBackupInterval(std::clamp(i, 0, 4))); });
    });
    fgBackups = new TFloatGrid(c);
    fgBackups->setObjectName(QStringLiteral("fgBackups"));
    fgBackups->SetColCount(1);
    fgBackups->SetFixedCols(0);
    fgBackups->SetFixedRows(1);
    fgBackups->SetColumnHeaders(TGridStrings{"Backup filename"});
    fgBackups->SetValueNames(TGridStrings{"Filename"});
    fgBackups->SetFormats(TGridStrings{"r$"});
    fgBackups->SetColWidths(0, ScaleDPI(400));
    // Read-only; the list changes only through the buttons and UpdateBackupList.
    fgBackups->SetMayEdit(false);
    fgBackups->setFixedWidth(ScaleDPI(420));
    fgBackups->setFixedHeight(ScaleDPI(200));
    fgBackups->SetRowCount(2);
    fgBackups->Loaded();
    s->Grid()->addWidget(new QLabel(QStringLiteral("Backups:"), c), 1, 0, Qt::AlignTop);
    btnRestore = new QPushButton(QStringLiteral("Restore"), c);
    btnDeleteBackup = new QPushButton(QStringLiteral("Delete"), c);
    auto* buttons = new QWidget(c);
    auto* v = new QVBoxLayout(buttons);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(btnRestore);
    v->addWidget(btnDeleteBackup);
    v->addStretch(1);
    auto* row = new QWidget(c);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(fgBackups);
    h->addWidget(buttons);
    h->addStretch(1);
    // The grid moves into the row together with its buttons.
    fgBackups->setParent(row);
    s->Grid()->addWidget(row, 1, 1);
    connect(btnRestore, &QPushButton::clicked, this, [this] { RestoreClick(); });
    connect(btnDeleteBackup, &QPushButton::clicked, this, [this] { DeleteBackupClick(); });
}

void TZTAVSettingsFrame::UpdateBackupList()
{
    // The folder is the one holding the current data file, from the host when it provides one.
    const QString folder = QFileInfo(fHost.DataFileName ? fHost.DataFileName() : GetProjectFileName()).path();
    const QStringList names = ListBackups(folder);
    fgBackups->BeginUpdate();
    fgBackups->SetRowCount(std::max(2, int(names.size()) + 1));
    // Row 1 is cleared first, so an empty list shows a blank row rather than a stale name.
    fgBackups->SetValueAsString(QStringLiteral("Filename"), 1, QString());
    for (int i = 0; i < names.size(); ++i)
        fgBackups->SetValueAsString(QStringLiteral("Filename"), i + 1, names[i]);
    fgBackups->EndUpdate();
    fgBackups->ClearUpdate();
    secBackups->Relayout();
}

QString TZTAVSettingsFrame::SelectedBackup() const
{
    const int row = fgBackups->Row();
    // Column 0 of a data row; the header row and out-of-range rows give an empty name.
    const QString name = row >= 1 && row < fgBackups->RowCount() ? fgBackups->Cells(0, row) : QString();
    // Only a backup that is listed now is touched.
    const QString folder = QFileInfo(fHost.DataFileName ? fHost.DataFileName() : GetProjectFileName()).path();
    // The folder is read again, so a name that has since disappeared is not returned.
    return !name.isEmpty() && ListBackups(folder).contains(name) ? name : QString();
}

void TZTAVSettingsFrame::RestoreClick()
{
    const QString name = SelectedBackup();
    if (name.isEmpty())
        return;
    if (GridDialogs().AskYesNo(this, Format("Would you like to restore \"%s\"?", {name})) != TGridDialogs::gaYes)
        return;
    const QString dataFile = fHost.DataFileName ? fHost.DataFileName() : GetProjectFileName();
    // Listed names carry no extension; the file on disk is the name plus ".bak".
    const QString backup = QDir(QFileInfo(dataFile).path()).filePath(name + QStringLiteral(".bak"));
    // The state of now is saved first, once the chosen backup is read: it stays among the
    // backups whatever the restore meets, and the chosen backup stays as it was.
    auto saveCurrent = [this] { return fHost.SaveBeforeRestore ? fHost.SaveBeforeRestore() : true; };
    QString error;
    // Fails with an empty error in some cases; only a non-empty error is shown.
    if (!RestoreBackup(dataFile, backup, fHost.ReadsAsDataFile, &error, {}, saveCurrent)) {
        if (!error.isEmpty())
            GridDialogs().ShowMessage(this, error);
        return;
    }
    // After a restore the page and the model are reloaded, then the list is read again.
    if (OnLoadSettings)
        OnLoadSettings(this);
    UpdateBackupList();
}

void TZTAVSettingsFrame::DeleteBackupClick()
{
    const QString name = SelectedBackup();
    if (name.isEmpty())
        return;
    if (GridDialogs().AskYesNo(this, Format("Would you like to delete \"%s\"?", {name})) != TGridDialogs::gaYes)
        return;
    const QString dataFile = fHost.DataFileName ? fHost.DataFileName() : GetProjectFileName();
    // The list is read again from disk afterwards, so it shows whether the file was removed.
    QFile::remove(QDir(QFileInfo(dataFile).path()).filePath(name + QStringLiteral(".bak")));
    UpdateBackupList();
}

// ---- Invoices ----------------------------------------------------------------------------------

void TZTAVSettingsFrame::CreateInvoices()
{
    TSettingsSection* s = secInvoices;
    QWidget* c = s->Content();
    QGridLayout* g = s->Grid();
    // The invoice list is fetched afresh on every use, and every setter checks it for nullptr.
    auto invoices = [] { return GetZentavo()->Invoices(); };
    cbUseInvoices = AddCheck(s, 0, QStringLiteral("Use Invoices"));
    cbUseInvoices->setToolTip(
        QStringLiteral("Allows the use of invoices from Zentavo activities on a single click.~Use invoices"));
    connect(cbUseInvoices, &QCheckBox::toggled, this, [this, invoices](bool On) {
        Changed([&] {
            if (invoices())
                invoices()->SetUse(On);
            if (fHost.SetUseInvoices)
                fHost.SetUseInvoices(On);
        });
    });
    // Each entry ties an edit member to its caption, its cue and the invoice setter it writes
    // through.
    struct TEditField
    {
        QLineEdit** Edit;
        const char* Caption;
        const char* Cue;
        void (TZentavoInvoiceList::*Set)(const QString&);
    };
    const TEditField fields[] = {
        {&edCompany, "Company name:", "Enter company name here", &TZentavoInvoiceList::SetCompany},
        {&edRepresentative, "Representative name:", "Enter representative name here",
         &TZentavoInvoiceList::SetRepresentative},
        {&edAddress1, "Address line 1:", "Enter address line 1", &TZentavoInvoiceList::SetAddress1},
        {&edAddress2, "Address line 2:", "Enter address line 2", &TZentavoInvoiceList::SetAddress2},
        {&edTaxID, "Tax ID:", "Enter Tax ID", &TZentavoInvoiceList::SetTaxID},
        {&edPhone, "Telephone:", "Enter telephone here", &TZentavoInvoiceList::SetPhone},
    };
    int r = 1;
    for (const TEditField& f : fields) {
        // The new edit is stored into the frame's own member through the pointer in the table.
        QLineEdit* edit = *f.Edit = AddEdit(s, r++, QString::fromUtf8(f.Caption), QString::fromUtf8(f.Cue));
        // The setter is copied into the lambda because f only lives for one loop pass.
        auto set = f.Set;
        connect(edit, &QLineEdit::textChanged, this, [this, invoices, set](const QString& Text) {
            Changed([&] {
                if (invoices())
                    (invoices()->*set)(Text);
            });
        });
    }
    // Editable; DuePeriodFromText turns any typed text into the stored period.
    cbDuePeriod = AddCombo(s, r++, QStringLiteral("Default Invoice due period:"),
                           {"7 days (one week)", "14 days (two weeks)", "21 days (three weeks)", "28 days (four weeks)"},
                           true);
    connect(cbDuePeriod, &QComboBox::currentTextChanged, this, [this, invoices](const QString& Text) {
        Changed([&] {
            if (invoices())
                invoices()->SetDefaultDuePeriod(DuePeriodFromText(Text));
        });
    });
    edLogoFile = new QLineEdit(c);
    btnLogoFile = new QPushButton(QStringLiteral("..."), c);
    btnLogoFile->setFixedWidth(ScaleDPI(32));
    g->addWidget(new QLabel(QStringLiteral("Company logo filename:"), c), r, 0);
    auto* logoRow = new QWidget(c);
    auto* lr = new QHBoxLayout(logoRow);
    lr->setContentsMargins(0, 0, 0, 0);
    edLogoFile->setParent(logoRow);
    btnLogoFile->setParent(logoRow);
    lr->addWidget(edLogoFile, 1);
    lr->addWidget(btnLogoFile);
    g->addWidget(logoRow, r++, 1);
    connect(edLogoFile, &QLineEdit::textChanged, this, [this, invoices](const QString& Text) {
        Changed([&] {
            if (invoices())
                invoices()->SetLogoFileName(Text);
        });
    });
    connect(btnLogoFile, &QPushButton::clicked, this, [this] {
        QString name = edLogoFile->text();
        // Only an accepted choice changes the text, which then stores itself through textChanged.
        if (GridDialogs().OpenFileName(this, QStringLiteral("Company logo filename:"),
                                       {QStringLiteral("png files (*.png)"), QStringLiteral("All files (*)")}, name))
            edLogoFile->setText(name);
    });
    mmPaymentInformation = new QPlainTextEdit(c);
    mmPaymentInformation->setFixedHeight(ScaleDPI(80));
    g->addWidget(new QLabel(QStringLiteral("Payment information:"), c), r, 0, Qt::AlignTop);
    g->addWidget(mmPaymentInformation, r++, 1);
    g->addWidget(Note(QStringLiteral("You can use the following tags: [due] for days due."), c), r++, 1);
    connect(mmPaymentInformation, &QPlainTextEdit::textChanged, this, [this, invoices] {
        Changed([&] {
            if (invoices())
                invoices()->SetPaymentInformation(StoredLineBreaks(mmPaymentInformation->toPlainText()));
        });
    });
    edFileNameFormat = AddEdit(s, r++, QStringLiteral("Invoice Filename format:"),
                               QStringLiteral("Enter invoice filename format here..."));
    g->addWidget(Note(QStringLiteral("Use following tags: [number], [description], [client], [clientnumber], [contact], "
                                     "[date]"),
                      c),
                 r++, 1);
    cbUnderscore = new QCheckBox(QStringLiteral("Use '_' for spaces"), c);
    g->addWidget(cbUnderscore, r++, 1);
    connect(edFileNameFormat, &QLineEdit::textChanged, this, [this, invoices](const QString& Text) {
        Changed([&] {
            if (invoices())
                invoices()->SetFileNameFormat(Text);
        });
    });
    connect(cbUnderscore, &QCheckBox::toggled, this, [this, invoices](bool On) {
        Changed([&] {
            if (invoices())
                invoices()->SetFileNameUseUnderscore(On);
        });
    });
}

// ---- filling -----------------------------------------------------------------------------------

void TZTAVSettingsFrame::ApplyGridFont()
{
    TZentavo* root = GetZentavo();
    QFont f = font();
    // The page's own font is the base, with the model's family set on it.
    f.setFamily(root->GridFontName());
    // No size known at all: the page's own size.
    if (root->GridFontSize() > 0)
        f.setPointSize(root->GridFontSize());
    // All three grids get the same font.
    for (TFloatGrid* g : {fgTasks, fgStatus, fgBackups})
        g->setFont(f);
}

void TZTAVSettingsFrame::ConfigToGUI()
{
    TZentavo* root = GetZentavo();
    // Raised for the whole fill, so no setter below writes back to the model.
    fUpdating = true;
    const QString dataFile = fHost.DataFileName ? fHost.DataFileName() : GetProjectFileName();
    edDataFile->setText(QDir::toNativeSeparators(dataFile));
    // Disabled in portable mode.
    edDataFile->setEnabled(!root->PortableMode());
    ShowSaveStatus();
    cbReminder->setCurrentIndex(ReminderIntervalIndex(root->ReminderInterval()));
    cbPopupPosition->setCurrentIndex(std::clamp(int(root->PopupPosition()), 0, 4));
    cbReportPeriod->setCurrentIndex(std::clamp(int(root->ReportPeriod()), 0, 5));
    cbDefaultDuration->setCurrentIndex(DefaultDurationIndex(root->DefaultDuration()));
    cbMinimumDuration->setCurrentIndex(MinimumDurationIndex(root->MinimumDuration()));
    cpInactiveColor->SetSelectionColor(root->InactiveTimerColor());
    cbResetColor->setChecked(root->ResetInactiveTimerColor());
    cbCurrency->setCurrentText(root->Currency());
    cbShowIntro->setChecked(QuickHelpIntro()->Enabled());
    // Without the host callback the combo shows the first entry.
    cbUpdateVersion->setCurrentIndex(std::clamp(fHost.UpdateUser ? fHost.UpdateUser() : 0, 0, 2));
    cbShowSeconds->setChecked(GridIncludeSeconds);
    cbShowTotals->setChecked(root->ShowPrices());
    cbShowProjectTotals->setChecked(root->ShowProjectPrices());
    cbKeepDuration->setChecked(root->KeepDuration());
    cbDecimals->setCurrentIndex(std::clamp(root->DecimalResolution(), 0, 4));
    cbGrouping->setCurrentIndex(std::clamp(fHost.ProjectGrouping ? fHost.ProjectGrouping() : 0, 0, 2));
    cbSortMode->setCurrentIndex(std::clamp(int(root->SortMode()), 0, 2));
    cbClientDisplay->setCurrentIndex(std::clamp(int(root->Clients()->DisplayMode()), 0, 3));
    cbIdleTimeOut->setCurrentIndex(IdleReminderTimeOutIndex(root->IdleReminderTimeOut()));
    cbGridFontSize->setCurrentText(GridFontSizeText(root->StoredGridFontSize()));
    // Shows 0 when the host gives no default size.
    lbDefaultFontSize->setText(
        Format("(Default font size is %d pt)", {fHost.DefaultGridFontSize ? fHost.DefaultGridFontSize() : 0}));
    cbGridFontName->setCurrentText(GridFontNameText(root->StoredGridFontName()));
    cbSyncInterval->setCurrentIndex(MinimumSyncIntervalIndex(root->MinimumSyncInterval()));
    cbCloudDebug->setChecked(fHost.DebugVisible && fHost.DebugVisible());
    btnCloudRefresh->setEnabled(CloudReady && root->CloudConnectionAllowed());
    cbStartDefaultTask->setChecked(root->StartDefaultTask());
    cbBackupInterval->setCurrentIndex(std::clamp(int(root->BackupInterval()), 0, 4));
    // The invoice fields are filled only when a list exists; otherwise the section is disabled
    // below.
    if (TZentavoInvoiceList* inv = root->Invoices()) {
        cbUseInvoices->setChecked(inv->Use());
        edCompany->setText(inv->Company());
        edRepresentative->setText(inv->Representative());
        edAddress1->setText(inv->Address1());
        edAddress2->setText(inv->Address2());
        edTaxID->setText(inv->TaxID());
        edPhone->setText(inv->Phone());
        cbDuePeriod->setCurrentText(DuePeriodText(inv->DefaultDuePeriod()));
        edLogoFile->setText(inv->LogoFileName());
        mmPaymentInformation->setPlainText(EditorLineBreaks(inv->PaymentInformation()));
        edFileNameFormat->setText(inv->FileNameFormat());
        cbUnderscore->setChecked(inv->FileNameUseUnderscore());
    }
    secInvoices->setEnabled(root->Invoices() != nullptr);
    ApplyGridFont();
    // A pending timer is stopped and the button reset, so an old "Saved" or "Failed" does not
    // linger.
    tmSave->stop();
    btnSave->setText(QStringLiteral("Save"));
    btnSave->setEnabled(true);
    // The list fillers save and restore the flag, so it stays up through them.
    UpdateTaskList();
    UpdateStatusList();
    UpdateBackupList();
    // Cleared before Relayout, which stores nothing.
    fUpdating = false;
    for (TSettingsSection* s : {secGeneral, secCloud, secTasks, secStatus, secBackups, secInvoices})
        s->Relayout();
}

// ---- save and relocation -----------------------------------------------------------------------

void TZTAVSettingsFrame::ShowSaveStatus()
{
    QString text;
    // A failed save shows its message, or a generic text when there is none.
    if (fHost.LastSaveFailed && fHost.LastSaveFailed()) {
        text = fHost.LastSaveMessage ? fHost.LastSaveMessage() : QString();
        if (text.isEmpty())
            text = QStringLiteral("File did not save...");
    } else {
        // A time of 0 means no save has happened yet.
        const TDateTime saved = fHost.LastSaveTime ? fHost.LastSaveTime() : 0;
        text = saved > 0 ? QStringLiteral("Last saved on ") + FormatDateTime(QStringLiteral("d-m-yy h:nn"), saved)
                         : QStringLiteral("Not yet saved...");
    }
    // Another program could open this folder too: the user knows.
    const QString unlocked = fHost.FolderUnlockedReason ? fHost.FolderUnlockedReason() : QString();
    // The unlock reason goes on its own line below the save status.
    if (!unlocked.isEmpty())
        text += QStringLiteral("\nNot locked: ") + unlocked + QStringLiteral(".");
    lbSaveStatus->setText(text);
}

bool TZTAVSettingsFrame::SaveClick()
{
    // Without a handler there is nothing to run, and the button is left as it is.
    if (!OnSaveSettings)
        return false;
    return RunSave([this] {
        bool ok = false;
        // The handler reports its result through ok.
        OnSaveSettings(this, ok);
        return ok;
    });
}

bool TZTAVSettingsFrame::RunSave(const std::function<bool()>& Save)
{
    btnSave->setText(QStringLiteral("Saving"));
    // The button is disabled while the save runs.
    btnSave->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QElapsedTimer took;
    took.start();
    bool ok = false;
    // An exception counts as a failure, so the cursor and the button are still restored.
    try {
        ok = Save();
    } catch (...) {
        ok = false;
    }
    QApplication::restoreOverrideCursor();
    if (ok) {
        btnSave->setText(QStringLiteral("Saved"));
        // The label then shows the duration instead of the last save time. For example, 1400 ms
        // shows as "1 seconds".
        lbSaveStatus->setText(Format("Duration: %.0f seconds", {took.elapsed() / 1000.0}));
    } else {
        btnSave->setText(QStringLiteral("Failed"));
    }
    // The timer restores the "Save" button two seconds later.
    tmSave->start();
    return ok;
}

void TZTAVSettingsFrame::RelocateClick()
{
    // Its saves and copies keep the window live: not a second one meanwhile.
    btnRelocate->setEnabled(false);
    // A shared_ptr with a null pointer still calls its deleter when it goes, so every return below
    // re-enables the button.
    const std::shared_ptr<void> enable(nullptr, [this](void*) { btnRelocate->setEnabled(true); });
    TRelocateFrom dialog(this);
    const QString previousFolder = GetDataFolder();
    dialog.SetCurrentLocation(previousFolder);
    // A cancelled dialog changes nothing.
    if (!dialog.Execute())
        return;
    // The save shows on the "Save" button, as one asked for there, but tells nothing else:
    // what its failure means depends on what the relocation then makes of the data.
    const bool wasFailing = fHost.LastSaveFailed && fHost.LastSaveFailed();
    QString saveError;
    // The host's quiet save is used when it exists; otherwise the normal save handler runs.
    const bool saved = fHost.SaveQuietly ? RunSave([&] { return fHost.SaveQuietly(saveError); }) : SaveClick();
    // The relocation did not go on: the failed save is told as the program's saves are.
    const auto tellFailedSave = [&] {
        // Reported only for a quiet save; a normal save does its own reporting.
        if (!saved && !wasFailing && fHost.SaveQuietly && fHost.TellSaveFailed)
            fHost.TellSaveFailed();
    };
    // Built now, while saveError holds the reason, for the messages at the end.
    const QString notSaved = QStringLiteral("The data could not be saved in \"") + QDir::toNativeSeparators(previousFolder) +
                             (saveError.isEmpty() ? QStringLiteral("\"") : QStringLiteral("\": ") + saveError) +
                             QStringLiteral(".");
    // A copy keeps the model: what changes while the files are copied goes into the new folder
    // with the rest, instead of being replaced by the copy made before it.
    const bool keepModel = dialog.Choice() == rcCopyLocation && fHost.WriteDataTo && fHost.MoveDataFolder;
    // A folder that takes no save is no trap: a copy writes the model into the new folder, and
    // a switch first keeps it where the next start in this folder finds it.
    QString keptAside;
    // After a failed save, only a switch whose model was kept aside can go on; any other case
    // stops here.
    if (!saved && !keepModel) {
        if (dialog.Choice() != rcUseLocation || !fHost.SaveAside || (keptAside = fHost.SaveAside()).isEmpty()) {
            tellFailedSave();
            return;
        }
    }
    // A fresh lock, which PerformRelocation takes on the new folder.
    auto lock = std::make_unique<TDataFolderLock>();
    TRelocationHooks hooks;
    hooks.ReadsAsDataFile = fHost.ReadsAsDataFile;
    // Writing the model and holding saves are passed only when the model is kept; otherwise the
    // copy uses the files as saved.
    if (keepModel) {
        hooks.WriteModel = fHost.WriteDataTo;
        hooks.HoldSaves = fHost.HoldSaves;
    }
    if (!dialog.PerformRelocation(*lock, hooks)) {
        // Still here: the model is what counts, not an older copy offered at the next start.
        if (!keptAside.isEmpty())
            TZentavoDataFile::RemoveAsideFolder(QFileInfo(keptAside).path(), true);
        tellFailedSave();
        return;
    }
    if (keepModel) {
        // The host takes the lock and moves to the new folder before the held saves are let go, so
        // they land there.
        fHost.MoveDataFolder(std::move(lock));
        dialog.ReleaseSaves();
    } else {
        // The lock is parked in fNewFolderLock for the reload, which can claim it through
        // TakeFolderLock. The reset afterwards drops it if nobody took it.
        fNewFolderLock = std::move(lock);
        if (OnLoadSettings)
            OnLoadSettings(this);
        fNewFolderLock.reset();
    }
    // The display is refreshed for the folder now in use.
    edDataFile->setText(QDir::toNativeSeparators(fHost.DataFileName ? fHost.DataFileName() : GetProjectFileName()));
    ShowSaveStatus();
    UpdateBackupList();
    // The save failed but the relocation went on: said as what happened, not as a refusal.
    if (!keptAside.isEmpty())
        GridDialogs().ShowMessage(this, notSaved + QStringLiteral(" It is kept in \"") + QDir::toNativeSeparators(keptAside) +
                                            QStringLiteral("\" and offered when Zentavo works from that folder again."));
    else if (!saved)
        GridDialogs().ShowMessage(this, notSaved + QStringLiteral(" Everything was written to \"") +
                                            QDir::toNativeSeparators(dialog.TargetFolder()) +
                                            QStringLiteral("\" instead, and Zentavo works from there now."));
}

std::unique_ptr<TDataFolderLock> TZTAVSettingsFrame::TakeFolderLock()
{
    // Moves the lock out, so it can be taken once; outside RelocateClick's reload it is empty.
    return std::move(fNewFolderLock);
}

// ---- scrolling ---------------------------------------------------------------------------------

void TZTAVSettingsFrame::HandleMouseWheel(QWheelEvent* Event, bool& Handled)
{
    const QPoint at = mapFromGlobal(Event->globalPosition().toPoint());
    // Wheel events outside the frame are left to others.
    if (!rect().contains(at))
        return;
    QScrollBar* bar = sbScroll->verticalScrollBar();
    // Each notch moves ten single steps, whatever the size of the wheel delta. For example, a
    // single step of 20 moves 200 pixels.
    const int step = 10 * bar->singleStep();
    const int delta = Event->angleDelta().y();
    // The position is clamped to the scroll bar's range.
    bar->setValue(std::clamp(bar->value() + (delta < 0 ? step : -step), 0, bar->maximum()));
    Handled = true;
}

void TZTAVSettingsFrame::resizeEvent(QResizeEvent* Event)
{
    QFrame::resizeEvent(Event);
    // The host follows the visible width (no horizontal scrolling); the sections follow the host.
    const int margin = pnlHost->layout()->contentsMargins().left();
    // The host is as wide as the viewport, capped at 600 scaled pixels plus both margins. For
    // example, at scale 1 with a margin of 10, a 900-pixel viewport gives 620 and a 500-pixel one
    // gives 500.
    pnlHost->setMinimumWidth(std::min(ScaleDPI(600) + 2 * margin, std::max(0, sbScroll->viewport()->width())));
}
