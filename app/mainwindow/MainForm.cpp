#include "app/mainwindow/MainForm.h"

#include "app/floating/DesktopAlert.h"
#include "app/settings/RelocateLogic.h"

#include "app/floating/AddActivity.h"
#include "model/RunningRecordFile.h"
#include "app/floating/FloatingWindow.h"
#include "reports/report/ZentavoReportFrame.h"
#include "app/projects/ProjectPage.h"
#include "app/projects/SelectTimeForm.h"
#include "controls/QuickHelpIntro.h"
#include "app/mainwindow/HourTable.h"
#include "model/IDReservationFile.h"
#include "app/settings/SettingsFrame.h"
#include "cloud/rest/RestClient.h"
#include "cloud/sync/ZentavoCloud.h"
#include "cloud/ui/UsersFrame.h"
#include "cloud/ui/WaitDialog.h"
#include "app/mainwindow/ProjectListBox.h"
#include "controls/FontReplace.h"
#include "controls/VelqorTransparentButton.h"
#include "controls/QuickHelpBalloon.h"
#include "controls/QuickHelpIntro.h"
#include "app/services/ProductLinks.h"
#include "grid/GridDialogs.h"
#include "platform/core/CountingTimer.h"
#include "controls/paint/DPIScaling.h"
#include "grid/GridDateTime.h"
#include "model/Activities.h"
#include "model/Invoices.h"
#include "model/ProjectData.h"
#include "model/Projects.h"
#include "model/ModelChange.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"
#include "platform/core/MathUtil.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/PostedCall.h"
#include "platform/ImageList.h"
#include "reports/clients/ZentavoClientsFrameUnit.h"
#include "reports/invoices/ZentavoInvoicesFrameUnit.h"
#include "platform/Registry.h"
#include "platform/core/Format.h"
#include "platform/Window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

#ifndef ZENTAVO_VERSION
#define ZENTAVO_VERSION "0.0.0.0"
#endif

namespace {

TZentavoMainForm* gMainForm = nullptr;

constexpr TColor HeaderColour = 0x003D3D4D;
constexpr TColor SelectedCaptionColour = 0x0000FFFF;  // yellow
constexpr int TrayAnimationMs = 500;

const QString FontAwesome = QStringLiteral("FontAwesome");

QPushButton* HeaderButton(QWidget* Parent, const QString& Text, bool Glyph)
{
    auto* b = new QPushButton(Text, Parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    QFont f(Glyph ? FontAwesome : QStringLiteral("Segoe UI"));
    f.setPointSize(Glyph ? 14 : 12);
    b->setFont(f);
    b->setFixedHeight(ScaleDPI(34));
    const int textWidth = QFontMetrics(f).horizontalAdvance(Text);
    b->setFixedWidth(textWidth + ScaleDPI(Glyph ? 16 : 24));
    return b;
}

// The header's icon-font buttons: a FontAwesome glyph in white, lighter under the pointer.
constexpr TColor HeaderGlyphHotColour = 0x00FFD8B0;

TVqTransparentButton* GlyphButton(QWidget* Parent, ushort Glyph)
{
    auto* b = new TVqTransparentButton(Parent);
    QFont glyph(FontAwesome);
    glyph.setPointSize(14);
    b->SetGlyphFont(glyph);
    b->SetGlyphFontChar(QString(QChar(Glyph)));
    b->SetGlyphFontColor(clWhite);
    b->SetColor(HeaderColour);
    b->SetTransparent(true);
    b->SetFrameStyle(TransparentButton::fsNone);
    b->SetHotTrack(true);
    b->SetHotTrackFontOptions({});
    b->SetHotTrackFontColor(HeaderGlyphHotColour);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(ScaleDPI(34), ScaleDPI(34));
    return b;
}

void SetCaptionColour(QWidget* Button, TColor Colour)
{
    if (auto* glyph = qobject_cast<TVqTransparentButton*>(Button))
    {
        glyph->SetGlyphFontColor(Colour);
        return;
    }
    if (!Button)
        return;
    Button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }"
                                         "QPushButton:hover { background: rgba(255,255,255,30); }"
                                         "QPushButton:checked { background: rgba(255,255,255,45); }")
                              .arg(ColorToQColor(Colour).name()));
}

QImage TrayFrameImage(int Size, TColor Colour, int Frame)
{
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(0, 0, Size, Size, ColorToQColor(Colour));
    const int h = Size / 2;
    // The quarter left out: top right, bottom right, bottom left, top left for frames 0 to 3.
    static const QPoint corners[4] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const QPoint c = corners[RunningMarkGap(Frame)];
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(c.x() * h, c.y() * h, Size - h, Size - h, Qt::transparent);
    return image;
}

}  // namespace

// ---- header ------------------------------------------------------------------------------------

TZentavoHeader::TZentavoHeader(TZentavoMainForm* Form) : QWidget(Form), fForm(Form)
{
    setAutoFillBackground(false);
    setFixedHeight(ScaleDPI(70));
}

QSize TZentavoHeader::sizeHint() const
{
    return QSize(ScaleDPI(1024), ScaleDPI(70));
}

void TZentavoHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    fForm->PaintHeader(p);
}

void TZentavoHeader::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    fForm->LayoutHeader();
}

void TZentavoHeader::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton && fForm->LogoRect().contains(Event->position().toPoint()))
        BrowseURLOrTell(this, ProductWebSite(), false);
    QWidget::mousePressEvent(Event);
}

// ---- creation ----------------------------------------------------------------------------------

TZentavoMainForm* TZentavoMainForm::MainForm()
{
    return gMainForm;
}

TZentavoMainForm::TZentavoMainForm(const QString& DataFolder, TDataFileUI* UI, QWidget* Parent)
    : QMainWindow(Parent), fDataFolder(DataFolder), fExternalUI(UI)
{
    // 1. The process-wide main window and log callback.
    gMainForm = this;
    TZTAVRestClient::SetDebugHook([this](void*, const QString& Text) { DebugLog(Text); });
    SetWaitDialogMainWindow(this);
    setWindowTitle(QStringLiteral("Zentavo"));
    setMinimumSize(ScaleDPI(1024), ScaleDPI(600));
    resize(ScaleDPI(1200), ScaleDPI(760));

    fDataFile = std::make_unique<TZentavoDataFile>(static_cast<TDataFileUI&>(*this));
    fDataFile->DataFolder = DataFolder;
    fDataFile->ProgramVersion = QStringLiteral(ZENTAVO_VERSION);
    fDataFile->fLastSaveTime = Now();
    fDataFile->fLastRotationTime = fDataFile->fLastSaveTime;
    ConnectDataFile();
    // The data file's tree is read on a worker thread while the window is built.
    fDataFile->PrefetchTree();
    LastUpdateCheckTime = Now();
    // The first reminder comes one interval after the start, not at the first refresh.
    fLastBaloonHint = Now();

    // 2-9. Window, header, pages.
    CreateHeader();
    CreatePages();
    // 8. Balloon hints and the introduction tour (MainFormIntro.cpp).
    CreateBalloonHints();
    // 6. The web-view button follows the registry when it says anything.
    if (RegValueExists(QStringLiteral("Software\\Velqor"), QStringLiteral("ZentavoWebView")))
        btnWebView->setVisible(RegReadBool(QStringLiteral("Software\\Velqor"), QStringLiteral("ZentavoWebView")));

    auto* ctrlS = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(ctrlS, &QShortcut::activated, this, &TZentavoMainForm::SaveKey);
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(f3, &QShortcut::activated, this, [this] {
        SetPageType(pptProject);
        if (QLineEdit* find = FindProjectsEdit())
            find->setFocus(Qt::ShortcutFocusReason);
    });

    CreateFloatingWindow();

    // 10. No backups at all: the first run.
    const bool firstRun = fDataFile->IsFirstRun();

    // 12. Load the data file.
    fDataFile->DeferLoadWork = true;
    fDataFile->LoadProjectFile(fDataFile->StandardFileName(), firstRun, false);
    fDataFile->DeferLoadWork = false;
    if (fDataFile->LoadFailTerminated)
        return;

    // 13. Only after a good load: timers, icon, animation, page.
    CreateTimers();
    CreateTrayIcon();
    TZentavo* root = GetZentavo();
    BuildTrayIcons(root->InactiveTimerColor());
    SetTrayFrame(0);
    TrayIcon1->show();
    root->SetTrayIcon(TrayIcon1);
    root->SetImages24(fImages24);
    ConnectFloatingWindow();
    root->OnChange = [this](void*) { ModelChanged(); };
    ModelChanged();
    // Every change of the model reaches the disk a few seconds later.
    fDataFile->OnSaveDone = [this](bool Ok) { SaveDone(Ok); };
    fDataFile->WatchChanges(ModelNotifier(), CreateQtSaveTimer());
    root->OnSaveNow = [this] {
        const bool ok = fDataFile->Save(pmsMessageOnError, false);
        if (!fDataFile->fSavedForClose && !fDataFile->LoadFailTerminated)
            fSaveFailed = !ok;
        return ok;
    };
    // The version line, and the filter panel collapsed to its header with its lists filled.
    fProjectPage->SetVersionText(VersionLabelText());
    fProjectPage->Filters->SetCollapsed(true);
    fProjectPage->FillFilterLists();
    // The project list selects the running project, else the first; the hour table follows.
    UpdateButtons(root->ActiveProject(), false);
    SetPageType(pptProject);
    LayoutHeader();
    ConnectSessionEnd();
    ConnectPowerNotices();
    tmStartup->Start();
}

TZentavoMainForm::~TZentavoMainForm()
{
    ReleaseCloud();
    if (TrayIcon1)
        TrayIcon1->hide();
    if (TrayIcon1 && ZentavoExists())
    {
        GetZentavo()->OnChange = nullptr;
        GetZentavo()->OnSaveNow = nullptr;
        GetZentavo()->SetTrayIcon(nullptr);
    }
    CancelIntroHints();
    // The floating window's commands reach this window: it goes with it.
    if (ZentavoExists())
    {
        if (fOwnFloating && GetZentavo()->FloatingWindow() == fOwnFloating)
            GetZentavo()->SetFloatingWindow(nullptr);
        if (GetZentavo()->Images24() == fImages24)
            GetZentavo()->SetImages24(nullptr);
    }
    fOwnFloating = nullptr;
    if (gMainForm == this)
    {
        gMainForm = nullptr;
        TZTAVRestClient::SetDebugHook(nullptr);
        SetWaitDialogMainWindow(nullptr);
    }
}

void TZentavoMainForm::CreateHeader()
{
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    pnlHeader = new TZentavoHeader(this);
    column->addWidget(pnlHeader);
    btnProjects = HeaderButton(pnlHeader, QStringLiteral("Projects"), false);
    btnReports = HeaderButton(pnlHeader, QStringLiteral("Reports"), false);
    btnInvoices = HeaderButton(pnlHeader, QStringLiteral("Invoices"), false);
    btnClients = HeaderButton(pnlHeader, QStringLiteral("Clients"), false);
    btnSettings = GlyphButton(pnlHeader, 0xF013);
    btnUsers = GlyphButton(pnlHeader, 0xF0C0);
    btnCloud = GlyphButton(pnlHeader, 0xF0C2);
    btnHelp = GlyphButton(pnlHeader, 0xF059);
    btnBugReport = GlyphButton(pnlHeader, 0xF188);
    btnWebView = GlyphButton(pnlHeader, 0xF0AC);
    btnSettings->setToolTip(QStringLiteral("Settings"));
    btnUsers->setToolTip(QStringLiteral("Users"));
    btnCloud->setToolTip(QStringLiteral("Connection to Zentavo Cloud"));
    btnHelp->setToolTip(QStringLiteral("Help hints"));
    btnBugReport->setToolTip(QStringLiteral("Report a problem"));
    btnWebView->setToolTip(QStringLiteral("Project links"));
    // The help button stays down while help hints are on, its glyph then yellow.
    btnHelp->SetGroupIndex(1);
    btnHelp->SetAllowAllUp(true);
    btnHelp->SetGlyphDownColor(0x0000FFFF);
    btnUsers->hide();
    btnWebView->hide();
    btnInvoices->hide();
    btnClients->hide();

    connect(btnProjects, &QPushButton::clicked, this, [this] {
        SetPageType(pptProject);
        StartIntro(QStringLiteral("Project"), 1000);
    });
    connect(btnReports, &QPushButton::clicked, this, [this] { SetPageType(pptReport); });
    connect(btnInvoices, &QPushButton::clicked, this, [this] { SetPageType(pptInvoices); });
    connect(btnClients, &QPushButton::clicked, this, [this] { SetPageType(pptClients); });
    connect(btnSettings, &TVqTransparentButton::clicked, this, [this] { SetPageType(pptConfig); });
    connect(btnUsers, &TVqTransparentButton::clicked, this, [this] { SetPageType(pptUsers); });
    connect(btnHelp, &TVqTransparentButton::toggled, this, [this](bool Down) {
        fHelpEnabled = Down;
        SetBalloonHelpSwitch(Down);
    });
    connect(btnWebView, &TVqTransparentButton::clicked, this, [this] { btnWebViewClick(); });
    connect(btnBugReport, &TVqTransparentButton::clicked, this,
            [this] { BrowseURLOrTell(this, ProductBugReportPage(), true); });

    // The update bar, hidden until an update is announced.
    pnlUpdate = new QWidget(central);
    pnlUpdate->setAutoFillBackground(true);
    auto* bar = new QHBoxLayout(pnlUpdate);
    lblUpdate = new QLabel(pnlUpdate);
    auto* install = btnInstall = new QPushButton(QStringLiteral("Install"), pnlUpdate);
    auto* more = new QPushButton(QStringLiteral("More information..."), pnlUpdate);
    auto* closeBar = new QPushButton(QString(QChar(0xF00D)), pnlUpdate);
    closeBar->setFont(QFont(FontAwesome));
    closeBar->setFlat(true);
    bar->addWidget(lblUpdate);
    bar->addWidget(install);
    bar->addWidget(more);
    bar->addStretch();
    bar->addWidget(closeBar);
    connect(closeBar, &QPushButton::clicked, pnlUpdate, &QWidget::hide);
    connect(install, &QPushButton::clicked, this, [this] { RunUpdateCheck(TUpdateOptions{uoDownload, uoInstallSilent}); });
    connect(more, &QPushButton::clicked, this,
            [this] { RunUpdateCheck(TUpdateOptions{uoShowAlways, uoShowDetails, uoInstallSilent}); });
    pnlUpdate->hide();
    column->addWidget(pnlUpdate);
}

void TZentavoMainForm::CreatePages()
{
    auto* column = static_cast<QVBoxLayout*>(centralWidget()->layout());
    splDebug = new QSplitter(Qt::Vertical, centralWidget());
    splDebug->setChildrenCollapsible(false);
    column->addWidget(splDebug, 1);

    auto* body = new QWidget(splDebug);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    pnlNavigation = new QFrame(body);
    pnlNavigation->setFixedWidth(ScaleDPI(280));
    pnlNavigation->setAutoFillBackground(true);
    QPalette nav = pnlNavigation->palette();
    nav.setColor(QPalette::Window, ColorToQColor(0x00F5F5F5));
    pnlNavigation->setPalette(nav);
    row->addWidget(pnlNavigation);
    pnlPages = new QStackedWidget(body);
    row->addWidget(pnlPages, 1);

    // The project page and the other pages: frames that the pages of later work fill.
    // The project page: the project panel (added with the list) above the hour table.
    pgProject = new QWidget(pnlPages);
    pgProject->setObjectName(QStringLiteral("Projects"));
    auto* projectColumn = new QVBoxLayout(pgProject);
    projectColumn->setContentsMargins(ScaleDPI(8), ScaleDPI(8), ScaleDPI(8), ScaleDPI(4));
    fHourTable = new THourTable(GetZentavo(), pgProject);
    projectColumn->addWidget(fHourTable, 1);
    fHourTable->RunningIcon = [this] { return fIcons.value(fTrayFrame); };
    // Edits change totals and the running state: the floating window and the list follow at once.
    fHourTable->OnRefreshFloating = [this](bool Full) {
        GetZentavo()->UpdateGUI(Full);
        if (lbProjects)
            lbProjects->viewport()->update();
    };
    // What changed in the table may change what the cloud status line says (work waiting, refused
    // entries deleted) and what the user may do (rights a synchronisation changed); a running
    // synchronisation tells its own.
    fHourTable->OnCloudStatus = [this] {
        if (!fProjectPage)
            return;
        fProjectPage->UpdateActionItems(SelectedProject());
        if (!fProjectPage->SyncIndicatorActive())
            fProjectPage->ShowCloudStatus();
    };
    ReportFrame = fReport = new TReportFrame(pnlPages);
    fReport->OnInvoiceCreated = [this](const QString& Number) { ReportInvoiceCreated(Number); };
    qApp->installEventFilter(this);
    fSettings = CreateSettingsPage();
    fInvoices = fInvoicesFrame = new TZTAVInvoicesFrame(pnlPages);
    fInvoicesFrame->OnInvoiceChanged = [this] {
        fInvoiceChanged = true;
        // The page writes the invoice's fields itself: the data file hears of it here.
        NotifyModelChange(csListItem, caChanged);
    };
    // Invoices made under the hour table are shown on the invoices page.
    fHourTable->OnInvoiceCreated = [this](const QString& Number) {
        SetPageType(pptInvoices);
        fInvoicesFrame->SelectInvoice(Number);
    };
    fClients = fClientsFrame = new TZTAVClientsFrame(pnlPages);
    for (QWidget* w : {pgProject, ReportFrame, fSettings, fInvoices, fClients})
        pnlPages->addWidget(w);

    CreateProjectList();
    IncreaseFontsOnDenseScreen();

    mmDebug = new QPlainTextEdit(splDebug);
    mmDebug->setReadOnly(true);
    mmDebug->setMaximumBlockCount(0);
    mmDebug->hide();
    splDebug->setStretchFactor(0, 1);
}

QWidget* TZentavoMainForm::PageFrame(TZTAVPageType Page) const
{
    switch (Page)
    {
    case pptProject: return pgProject;
    case pptReport: return ReportFrame;
    case pptConfig: return fSettings;
    case pptInvoices: return fInvoices;
    case pptClients: return fClients;
    case pptUsers: return fUsers;
    }
    return nullptr;
}

QWidget* TZentavoMainForm::PageButton(TZTAVPageType Page) const
{
    switch (Page)
    {
    case pptProject: return btnProjects;
    case pptReport: return btnReports;
    case pptConfig: return btnSettings;
    case pptInvoices: return btnInvoices;
    case pptClients: return btnClients;
    case pptUsers: return nullptr;
    }
    return nullptr;
}

// ---- pages -------------------------------------------------------------------------------------

int TZentavoMainForm::NavigationWidth() const
{
    return pnlNavigation->width();
}

void TZentavoMainForm::SetNavigationWidth(int Value)
{
    pnlNavigation->setFixedWidth(std::max(0, Value));
}

void TZentavoMainForm::IncreaseFontsOnDenseScreen()
{
    // After the settings page took the hour table's size as the grids' default size.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const int step = s ? DenseScreenFontStep(s->logicalDotsPerInch() * s->devicePixelRatio()) : 0;
    if (step == 0)
        return;
    for (TFloatGrid* g : {fHourTable->pgHourTable, fHourTable->fgTotals})
    {
        QFont f = g->font();
        if (f.pointSize() > 0)
            f.setPointSize(f.pointSize() + step);
        else
            f.setPixelSize(f.pixelSize() + step);
        g->setFont(f);
    }
}

void TZentavoMainForm::ApplyGridFont()
{
    const TZentavo* root = GetZentavo();
    fHourTable->SetGridFont(root->GridFontName(), root->GridFontSize());
}

void TZentavoMainForm::SetPageType(TZTAVPageType Value)
{
    if (Value != fPageType && fInvoiceChanged)
    {
        fInvoiceChanged = false;
        Save(psmSilent);
    }
    // Task edits of the settings page go to the service when the page is left.
    if (Value != fPageType && fPageType == pptConfig && fSettingsFrame)
        fSettingsFrame->UpdateCloud();
    const TZTAVPageType previous = fPageType;
    if (Value == pptUsers && previous != pptUsers)
        fPageBeforeUsers = previous;
    fPageType = Value;
    if (Value == pptReport && fReport)
    {
        fReport->Initialize(fReportProject ? fReportProject : SelectedProject());
        fReport->SetNavigationWidth(NavigationWidth());
        fReportProject = nullptr;
    }
    else if (Value == pptProject && previous == pptReport && fReport)
        fReport->Finalize();
    if (Value == pptProject)
    {
        ProjectSelected();
        // The settings page may have changed the grid font meanwhile.
        ApplyGridFont();
    }
    if (Value == pptClients && fClientsFrame)
        fClientsFrame->Initialize();
    if (Value == pptInvoices && fInvoicesFrame)
    {
        fInvoicesFrame->SetNavigationWidth(NavigationWidth());
        fInvoicesFrame->Initialize();
    }
    if (Value == pptUsers)
    {
        if (!fUsers)
        {
            fUsers = new TZTAVUsersFrame(pnlPages);
            pnlPages->addWidget(fUsers);
        }
        // Every show reloads, so messages 10 and 11 refresh a shown page.
        pnlPages->setCurrentWidget(fUsers);
        fUsersAccount = CloudAccountKey();
        fUsers->Initialize();
    }
    // The project page has the navigation panel; the others bring their own.
    pnlNavigation->setVisible(Value == pptProject);
    pnlPages->setCurrentWidget(PageFrame(Value));
    if (Value == pptConfig && fSettingsFrame)
        fSettingsFrame->ConfigToGUI();
    for (TZTAVPageType p : {pptProject, pptReport, pptConfig, pptInvoices, pptClients})
        SetCaptionColour(PageButton(p), p == Value ? SelectedCaptionColour : clWhite);
    pnlHeader->update();
}

// ---- header ------------------------------------------------------------------------------------

void TZentavoMainForm::LayoutHeader()
{
    if (!pnlHeader)
        return;
    const int top = pnlHeader->height() - btnProjects->height() - ScaleDPI(6);
    int right = pnlHeader->width() - ScaleDPI(8);
    for (QWidget* b : std::initializer_list<QWidget*>{btnSettings, btnHelp, btnBugReport, btnWebView, btnUsers,
                                                      btnCloud, btnClients, btnInvoices, btnReports, btnProjects})
    {
        if (b->isHidden() && b != btnSettings)
            continue;
        b->move(right - b->width(), top);
        right -= b->width();
    }
}

void TZentavoMainForm::DrawRunningMark(QPainter& Painter, int X, int Y, int Size, TColor Colour, int Frame)
{
    Painter.save();
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(ColorToQColor(Colour));
    const int h = Size / 2;
    static const QPoint corners[4] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const QPoint gap = corners[RunningMarkGap(Frame)];
    for (int qx = 0; qx < 2; ++qx)
        for (int qy = 0; qy < 2; ++qy)
            if (QPoint(qx, qy) != gap)
                Painter.drawRect(X + qx * h, Y + qy * h, qx ? Size - h : h, qy ? Size - h : h);
    Painter.restore();
}

void TZentavoMainForm::PaintHeader(QPainter& Painter)
{
    const QRect r = pnlHeader->rect();
    Painter.fillRect(r, ColorToQColor(HeaderColour));
    Painter.setRenderHint(QPainter::Antialiasing);
    DrawRunningMark(Painter, ScaleDPI(19), ScaleDPI(19), ScaleDPI(32), fIconsColour,
                    fTrayFrame);

    // The product name in the chosen family: bold, then its light face.
    const TZtavFontType fontType = ZentavoExists() ? GetZentavo()->FontType() : ftSegoe;
    QFont bold(QString::fromLatin1(FontNames[fontType]));
    bold.setPointSize(26);
    bold.setBold(true);
    QFont light(QString::fromLatin1(LightFontNames[fontType]));
    light.setPointSize(26);
    light.setWeight(QFont::Light);
    const QString name = QStringLiteral("Zentavo");
    const QFontMetrics fmBold(bold), fmLight(light);
    const int x = ScaleDPI(70);
    const int baseline = ScaleDPI(14) + fmBold.ascent();
    Painter.setPen(Qt::white);
    Painter.setFont(bold);
    Painter.drawText(x, baseline, name.left(3));
    const int x2 = x + fmBold.horizontalAdvance(name.left(3));
    Painter.setFont(light);
    Painter.drawText(x2, baseline, name.mid(3));
    fLogoRect = QRect(QPoint(ScaleDPI(19), ScaleDPI(19)), QPoint(x2 + fmLight.horizontalAdvance(name.mid(3)), ScaleDPI(19) + ScaleDPI(51)));

    // The small triangle under the current page's button.
    if (QWidget* b = PageButton(fPageType); b && b->isVisible())
    {
        const int cx = b->geometry().center().x();
        const int bottom = r.bottom() + 1;
        QPainterPath path;
        path.moveTo(cx - ScaleDPI(7), bottom);
        path.lineTo(cx + ScaleDPI(7), bottom);
        path.lineTo(cx, bottom - ScaleDPI(7));
        path.closeSubpath();
        Painter.fillPath(path, ColorToQColor(0x00F5F5F5));
    }
}

// ---- notification area -------------------------------------------------------------------------

QString TZentavoMainForm::TrayHint() const
{
    return TrayIcon1 ? TrayIcon1->toolTip() : QString();
}

bool TZentavoMainForm::Animating() const
{
    return fAnimation && fAnimation->isActive();
}

bool TZentavoMainForm::TrayAvailable() const
{
    return TrayIcon1 && QSystemTrayIcon::isSystemTrayAvailable();
}

void TZentavoMainForm::CreateTrayIcon()
{
    pmTrayIcon = new QMenu(this);
    connect(pmTrayIcon->addAction(QStringLiteral("Add project...")), &QAction::triggered, this, [this] {
        if (fProjectPage)
            fProjectPage->AddProject();
    });
    connect(pmTrayIcon->addAction(QStringLiteral("Administer...")), &QAction::triggered, this,
            &TZentavoMainForm::ShowAndSelect);
    actResetPosition = pmTrayIcon->addAction(QStringLiteral("Reset position"));
    connect(actResetPosition, &QAction::triggered, this, &TZentavoMainForm::ResetFloatingPosition);
    pmTrayIcon->addSeparator();
    actDefaultLayout = pmTrayIcon->addAction(QStringLiteral("Default layout"));
    actCompactLayout = pmTrayIcon->addAction(QStringLiteral("Compact layout"));
    for (QAction* a : {actDefaultLayout, actCompactLayout})
        a->setCheckable(true);
    actDefaultLayout->setChecked(fLayout == 0);
    actCompactLayout->setChecked(fLayout == 1);
    connect(actDefaultLayout, &QAction::triggered, this, [this] { SetFloatingLayout(0); });
    connect(actCompactLayout, &QAction::triggered, this, [this] { SetFloatingLayout(1); });
    pmTrayIcon->addSeparator();
    connect(pmTrayIcon->addAction(QStringLiteral("Check updates")), &QAction::triggered, this,
            [this] { RunUpdateCheck(TUpdateOptions{uoShowAlways, uoShowDetails, uoInstallSilent}); });
    pmTrayIcon->addSeparator();
    connect(pmTrayIcon->addAction(QStringLiteral("Close Zentavo")), &QAction::triggered, this, [this] { EndProgram(false); });

    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setContextMenu(pmTrayIcon);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason Reason) { TrayActivated(int(Reason)); });
    connect(TrayIcon1, &QSystemTrayIcon::messageClicked, this, &TZentavoMainForm::BalloonClicked);
    fAnimation = new QTimer(this);
    fAnimation->setInterval(TrayAnimationMs);
    connect(fAnimation, &QTimer::timeout, this, &TZentavoMainForm::AnimateStep);
}

void TZentavoMainForm::BuildTrayIcons(TColor Colour)
{
    fIconsColour = Colour;
    fIcons.clear();
    fIcons24.clear();
    if (!fImages24)
        fImages24 = new TImageList(24, 24, this);
    fImages24->Clear();
    fImages24->SetBkColor(Colour);
    for (int frame = 0; frame < 4; ++frame)
    {
        fIcons.append(QIcon(QPixmap::fromImage(TrayFrameImage(16, Colour, frame))));
        const QImage frame24 = TrayFrameImage(24, Colour, frame);
        fIcons24.append(QIcon(QPixmap::fromImage(frame24)));
        fImages24->Add(frame24);
    }
    SetTrayFrame(fTrayFrame);
}

void TZentavoMainForm::SetTrayFrame(int Frame)
{
    fTrayFrame = RunningMarkGap(Frame);
    if (TrayIcon1 && !fIcons.isEmpty())
    {
        QIcon icon = fIcons[fTrayFrame];
        icon.addPixmap(fIcons24[fTrayFrame].pixmap(24, 24));
        TrayIcon1->setIcon(icon);
        setWindowIcon(icon);
    }
    if (pnlHeader)
        pnlHeader->update();
}

void TZentavoMainForm::AnimateStep()
{
    try
    {
        SetTrayFrame(fTrayFrame + 1);
        // The floating window's header shows the same frame.
        GetZentavo()->TrayIconAnimate(fTrayFrame);
        if (fHourTable)
            fHourTable->RepaintRunningCell();
    }
    catch (...)
    {
        // An animation step never ends the program.
    }
}

void TZentavoMainForm::ModelChanged()
{
    UpdateHint();
    RefreshTable(false);
    RefreshProjects(false);
    if (tmUpdateProjects)
        tmUpdateProjects->Start();
    TZentavo* root = GetZentavo();
    if (TZentavoProject* running = root->ActiveProject())
    {
        if (running->Color() != fIconsColour)
        {
            fAnimation->stop();
            BuildTrayIcons(running->Color());
        }
        if (!fAnimation->isActive())
            fAnimation->start();
    }
    else
    {
        fAnimation->stop();
        if (root->ResetInactiveTimerColor())
            BuildTrayIcons(root->InactiveTimerColor());
        SetTrayFrame(0);
        if (GetZentavo()->FloatingWindow())
            GetZentavo()->FloatingWindow()->ShowIconFrame(0);
    }
}

TDesktopAlertFloatingWindow* TZentavoMainForm::FloatingWindow() const
{
    if (!fOwnFloating || !ZentavoExists() || GetZentavo()->FloatingWindow() != fOwnFloating)
        return nullptr;
    return static_cast<TDesktopAlertFloatingWindow*>(fOwnFloating);
}

void TZentavoMainForm::ShowFloatingWindow()
{
    if (GetZentavo()->FloatingWindow())
        GetZentavo()->Execute();
    else
        ShowAndSelect();
}

void TZentavoMainForm::CreateFloatingWindow()
{
    TZentavo* root = GetZentavo();
    auto window = std::make_unique<TDesktopAlertFloatingWindow>(root);
    TDesktopAlertFloatingWindow* fFloating = window.get();
    fOwnFloating = fFloating;
    fFloating->Alert()->MainFormBounds = [this]() -> std::optional<QRect> {
        if (isVisible())
            return frameGeometry();
        return std::nullopt;
    };
    // A question nobody would see (the resume question after a long absence) shows the window.
    fFloating->OnShowRequest = [this] { ShowFloatingWindow(); };
    root->SetFloatingWindow(std::move(window));
}

void TZentavoMainForm::ConnectFloatingWindow()
{
    TDesktopAlertFloatingWindow* fFloating = FloatingWindow();
    if (!fFloating)
        return;
    TJvFormDesktopAlert* form = fFloating->Form();
    const auto projectOf = [form](void* Sender) -> TZentavoProject* {
        if (!Sender || Sender == form)
            return nullptr;
        return dynamic_cast<TZentavoProject*>(static_cast<TProjectData*>(Sender));
    };
    form->OnProperties = [this, projectOf](void* Sender) { ShowAndSelectProject(projectOf(Sender)); };
    form->OnReport = [this, projectOf](void* Sender) { ShowReport(projectOf(Sender)); };
    // What an export of a single project should produce is still open.
    form->OnExport = [](void*) {};
    form->OnTerminate = [this](void*) {
        QuickHelpIntro()->CancelHints();
        EndProgram(false);
    };
    form->OnAddActivity = [](TProjectData* Project, const TAddActivityChoice& Choice) {
        ApplyAddActivity(dynamic_cast<TZentavoProject*>(Project), Choice);
    };
    TProjectButtons* buttons = fFloating->Projects();
    buttons->SelectTime = [](TClockMoment& Time, QPoint& Position) { return TSelectTimeForm::Execute(Time, Position); };
    buttons->AddActivity = [](TProjectData* Project, TAddActivityChoice& Choice, QPoint& Position) {
        auto* project = dynamic_cast<TZentavoProject*>(Project);
        return project && TActivityTimerBookForm::Execute(Position, project, &Choice);
    };
    form->SetPopupMenu(pmTrayIcon);
    fFloating->SetLayout(fLayout);
    if (TJvFormDesktopAlert::CompositorPlacesWindows())
        DebugLog(QStringLiteral("Wayland: the compositor places the floating window; its position is not read back "
                                "and the stored custom position is kept."));
    // Without a notification area nothing could bring the window back once hidden.
    if (!TrayAvailable())
    {
        TJvDesktopAlert* alert = fFloating->Alert();
        alert->SetOptions(alert->Options() - TJvDesktopAlertOptions{daoCanClose});
        form->tbMinimize->hide();
    }
}

void TZentavoMainForm::SetFloatingLayout(int Layout)
{
    TDesktopAlertFloatingWindow* fFloating = FloatingWindow();
    fLayout = Layout == 1 ? 1 : 0;
    if (actDefaultLayout)
    {
        actDefaultLayout->setChecked(fLayout == 0);
        actCompactLayout->setChecked(fLayout == 1);
    }
    if (fFloating)
        fFloating->SetLayout(fLayout == 1 ? ptlCompact : ptlDefault);
}

void TZentavoMainForm::ResetFloatingPosition()
{
    TDesktopAlertFloatingWindow* fFloating = FloatingWindow();
    if (fFloating && GetZentavo()->PopupPosition() != dapCustom)
        fFloating->UpdatePosition();
}

void TZentavoMainForm::UpdateHint()
{
    if (TrayIcon1)
        TrayIcon1->setToolTip(ReminderText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TZentavoMainForm::BalloonHint(const QString& Text, const QString& Title, int Flags, int TimeOut, int Tag)
{
    fTrayTag = Tag;
    if (OnBalloonHint)
        OnBalloonHint(Text, Title, Flags, TimeOut, Tag);
    if (!TrayIcon1)
        return;
    const auto icon = Flags == 3 ? QSystemTrayIcon::Critical
                      : Flags == 2 ? QSystemTrayIcon::Warning
                      : Flags == 1 ? QSystemTrayIcon::Information
                                   : QSystemTrayIcon::NoIcon;
    TrayIcon1->showMessage(Title, Text, icon, TimeOut);
}

void TZentavoMainForm::BalloonClicked()
{
    switch (fTrayTag)
    {
    case 0:
        ShowFloatingWindow();
        break;
    case 1:
        RunUpdateCheck(TUpdateOptions{uoShowAlways, uoShowDetails, uoInstallSilent});
        break;
    case 4:
        // A reminder that the cloud is not connected: the menu to connect, over the project page.
        ShowAndSelect();
        ShowCloudMenuWhenActive();
        break;
    default:
        break;
    }
    fTrayTag = 0;
}

void TZentavoMainForm::TrayActivated(int Reason)
{
    TDesktopAlertFloatingWindow* fFloating = FloatingWindow();
    if (Reason != QSystemTrayIcon::Trigger)
        return;
    if (fFloating && fFloating->Showing())
    {
        // As the minimise button does.
        if (fFloating->Alert()->Options().Contains(daoCanClose))
            fFloating->Close(true);
    }
    else if (GetZentavo()->FloatingWindow())
        GetZentavo()->Execute();
    else if (isVisible() && !isMinimized())
        hide();
    else
        ShowAndSelect();
}

void TZentavoMainForm::ShowAndSelect()
{
    SetPageType(pptProject);
    if (isMinimized())
        showNormal();
    show();
    ForceForegroundWindow(windowHandle());
    const QRect frame = frameGeometry();
    if (FitToDesktop(frame, DesktopScreens()) != frame)
        PlaceFrame(frame);
}

void TZentavoMainForm::ShowCloudMenuWhenActive()
{
    // The activation this window asked for may arrive after the menu's own and would close it
    // again: the menu waits for it. A window manager that gives none still gets the menu.
    auto* wait = new QTimer(this);
    wait->setInterval(20);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    connect(wait, &QTimer::timeout, this, [this, wait, since] {
        if (!isActiveWindow() && !since->hasExpired(3000))
            return;
        wait->stop();
        wait->deleteLater();
        ShowCloudMenu();
    });
    wait->start();
}

void TZentavoMainForm::ShowAndSelectProject(TZentavoProject* Project)
{
    SetPageType(pptProject);
    // The project page always shows a project: without one the selection stays.
    if (lbProjects && Project)
        FillProjects(Project);
    ShowAndSelect();
    if (fHourTable && fHourTable->isVisible())
        fHourTable->setFocus();
}

bool TZentavoMainForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::Wheel && isActiveWindow())
    {
        bool handled = false;
        if (fPageType == pptReport && fReport)
            fReport->HandleMouseWheel(static_cast<QWheelEvent*>(Event), handled);
        else if (fPageType == pptInvoices && fInvoicesFrame)
            fInvoicesFrame->HandleMouseWheel(static_cast<QWheelEvent*>(Event), handled);
        else if (fPageType == pptConfig && fSettingsFrame)
            fSettingsFrame->HandleMouseWheel(static_cast<QWheelEvent*>(Event), handled);
        if (handled)
            return true;
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TZentavoMainForm::ReportInvoiceCreated(const QString& Number)
{
    // Saved when the page changes, like the invoices page's own edits.
    fInvoiceChanged = true;
    // The invoices page shows it when the user goes there.
    fInvoicesFrame->SelectInvoice(Number);
}

void TZentavoMainForm::ShowReport(TZentavoProject* Project)
{
    // The project page always shows a project: without one the selection stays.
    if (lbProjects && Project)
        FillProjects(Project);
    fReportProject = Project;
    SetPageType(pptReport);
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TZentavoMainForm::HandOff(const QString&)
{
    // Re-adding the icon brings it back when the panel lost it.
    if (TrayIcon1)
    {
        TrayIcon1->hide();
        TrayIcon1->show();
    }
    ShowFloatingWindow();
}

// ---- update notices ----------------------------------------------------------------------------

void TZentavoMainForm::UpdateAvailable(const QString& Text, bool CloudConnected)
{
    if (Text == fLastUpdateInfoText)
        return;
    fLastUpdateInfoText = Text;
    lblUpdate->setText(Text + QStringLiteral(" Install the new version?"));
    btnInstall->setText(CloudConnected ? QStringLiteral("Restart Zentavo to upgrade.") : QStringLiteral("Update Zentavo."));
    pnlUpdate->show();
    BalloonHint(Text, QStringLiteral("Click here to install the update..."), 1, 5000, 1);
}

bool TZentavoMainForm::UpdateBarVisible() const
{
    return !pnlUpdate->isHidden();
}

QString TZentavoMainForm::UpdateBarText() const
{
    return lblUpdate->text() + QLatin1Char('|') + btnInstall->text();
}

// ---- debug panel -------------------------------------------------------------------------------

bool TZentavoMainForm::DebugVisible() const
{
    return !mmDebug->isHidden();
}

void TZentavoMainForm::SetDebugVisible(bool Value)
{
    mmDebug->setVisible(Value);
    if (Value)
        splDebug->setSizes({height() * 3 / 4, height() / 4});
}

void TZentavoMainForm::DebugLog(const QString& Text)
{
    if (!DebugVisible())
        return;
    if (fDebugLines.Add(Text, Now()))
        mmDebug->setPlainText(fDebugLines.Lines().join(QLatin1Char('\n')));
    else
        mmDebug->appendPlainText(fDebugLines.Lines().last());
    mmDebug->verticalScrollBar()->setValue(mmDebug->verticalScrollBar()->maximum());
}

// ---- data file ---------------------------------------------------------------------------------

void TZentavoMainForm::FinishStartup()
{
    if (fDataFile->LoadFailTerminated)
        return;
    fDataFile->FinishLoad();
    size_t entries = 0;
    for (const TZentavoProject* p : *GetZentavo()->Projects())
        entries += size_t(p->Activities()->Count());
    fSaveStorage = TZentavoDeferredActivities::PrepareSpare(entries);
}

void TZentavoMainForm::FinishStartupOnceShown()
{
    // A window that never comes on screen (on another desktop, say) is not waited for long.
    constexpr int PollMs = 20;
    constexpr int MaxWaitMs = 2000;
    auto* poll = new QTimer(this);
    poll->setInterval(PollMs);
    QElapsedTimer waited;
    waited.start();
    connect(poll, &QTimer::timeout, this, [this, poll, waited] {
        if (waited.elapsed() < MaxWaitMs)
            for (const QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && !(w->windowHandle() && w->windowHandle()->isExposed()))
                    return;
        poll->stop();
        poll->deleteLater();
        PostLowPriorityCall(this, [this] { FinishStartup(); });
    });
    poll->start();
}

void TZentavoMainForm::ConnectDataFile()
{
    TZentavoDataFile& f = *fDataFile;
    f.ReadBinFile = [] { return GetBinaryDataFile(true); };
    f.StoreBinFile = [] { SetBinaryDataFile(true); };
    f.BackupInterval = [] { return int(GetZentavo()->BackupInterval()); };
    // The entries, the bulk of the tree, are written on the save's worker from their values as
    // taken now.
    f.WriteRootDeferred = [](TTreeFilerNode& Root) {
        TZentavo* root = GetZentavo();
        root->Purge();
        return root->WriteToFilerDeferred(&Root);
    };
    // A timer that ran when the program last stopped takes what its progress record kept: a
    // crash then costs at most the last minute, and the resume question counts from there.
    f.ReadRoot = [this](TTreeFilerNode& Root) {
        GetZentavo()->ReadFromFiler(&Root);
        RunningRecord::ApplyFile(GetZentavo(), fDataFile->DataFolder);
    };
    AttachIDStore();
    f.CreateFirstRunData = [] { GetZentavo()->CreateInitialProjects(); };
    f.GetUIValues = [this] { return UIValues(); };
    f.ApplyUIValues = [this](const TDataFileUIValues& Values, bool Loaded) { ApplyUIValues(Values, Loaded); };
    f.ReadIntroHints = [](const TTreeFilerNode* Node) { QuickHelpIntro()->ReadFromFiler(Node); };
    f.WriteIntroHints = [](TTreeFilerNode& Node) { QuickHelpIntro()->WriteToFiler(&Node); };
    // Where the data goes when its folder takes no save: the settings folder, else the
    // user's application data, else the temporary folder.
    f.AsideFolders = [] {
        QStringList folders;
        try
        {
            folders << GetSettingsFolder();
        }
        catch (const Exception&)
        {
        }
        folders << QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) << QDir::tempPath();
        folders.removeAll(QString());
        return folders;
    };
}

void TZentavoMainForm::AttachIDStore()
{
    // The identifier counter's reservations live beside the data file.
    const QString file = IDReservation::FileNameIn(fDataFile->DataFolder);
    GetZentavo()->SetIDStore(IDReservation::FileStore([file] { return file; }));
}

QMargins TZentavoMainForm::FrameMargins() const
{
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

void TZentavoMainForm::PlaceFrame(const QRect& Frame)
{
    const QRect placed = FitToDesktop(Frame, DesktopScreens());
    resize(placed.size().shrunkBy(FrameMargins()));
    // A move places the frame; a geometry would place the client area and leave the title bar
    // above the screen where the client area starts at its top.
    move(placed.topLeft());
}

void TZentavoMainForm::PlaceWindow(const QPoint& FrameTopLeft, const QSize& Client, bool Centre)
{
    fPlacement = {FrameTopLeft, Client, Centre, true};
    ApplyPlacement();
}

void TZentavoMainForm::ApplyPlacement()
{
    const QMargins margins = FrameMargins();
    QRect frame(fPlacement.FrameTopLeft, fPlacement.Client.grownBy(margins));
    if (fPlacement.Centre)
    {
        const QList<QRect> screens = DesktopScreens();
        if (screens.isEmpty())
            return;
        frame.moveCenter(screens.first().center());
    }
    fPlacement.Pending = margins.isNull();
    PlaceFrame(frame);
}

void TZentavoMainForm::moveEvent(QMoveEvent* Event)
{
    QMainWindow::moveEvent(Event);
    // The window manager has framed the window: the frame goes where it was meant to.
    if (fPlacement.Pending && isVisible() && !FrameMargins().isNull())
        ApplyPlacement();
}

TDataFileUIValues TZentavoMainForm::UIValues() const
{
    TDesktopAlertFloatingWindow* fFloating = FloatingWindow();
    TDataFileUIValues v;
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    v.Top = g.top();
    v.Left = g.left();
    v.Width = g.width();
    v.Height = g.height();
    // The frame's position, as the window manager places it, and the client area's size.
    const QMargins m = FrameMargins();
    v.Top -= m.top();
    v.Left -= m.left();
    v.Debug = DebugVisible();
    v.ColumnWidths = fColumnWidths;
    if (fHourTable)
        v.ColumnWidths.clear();
    for (int i = 0; fHourTable && i < fHourTable->ColumnWidths.Count(); ++i)
        v.ColumnWidths.append({fHourTable->ColumnWidths.Strings(i), fHourTable->ColumnWidths.ByIndex(i)});
    v.UpdateUser = UpdateUser;
    v.ProjectGrouping = ProjectGrouping;
    v.HelpEnabled = fHelpEnabled;
    v.PopupVisible = fFloating ? fFloating->Showing() : fDataFile->fIsVisible;
    v.Layout = fLayout;
    v.IncludeSeconds = GridIncludeSeconds;
    v.InvoiceTemplateDLL = fInvoicesFrame->fTemplateDLL;
    return v;
}

void TZentavoMainForm::ApplyUIValues(const TDataFileUIValues& Values, bool Loaded)
{
    if (Loaded)
    {
        QSize client(Values.Width, Values.Height);
        if (client.width() <= 0 || client.height() <= 0)
            client = size();
        PlaceWindow(QPoint(Values.Left, Values.Top), client, false);
        SetDebugVisible(Values.Debug);
    }
    else
        PlaceWindow(QPoint(), size(), true);  // a first start: centred on the primary screen
    fColumnWidths = Values.ColumnWidths;
    if (fHourTable)
    {
        fHourTable->ColumnWidths.Clear();
        for (const auto& w : fColumnWidths)
            fHourTable->ColumnWidths.SetByName(w.first, w.second);
        fHourTable->SetUseInvoices(fUseInvoices);
    }
    UpdateUser = Values.UpdateUser;
    ProjectGrouping = Values.ProjectGrouping;
    fHelpEnabled = Values.HelpEnabled;
    btnHelp->setChecked(fHelpEnabled);
    SetBalloonHelpSwitch(fHelpEnabled);
    SetFloatingLayout(Values.Layout == 1 ? 1 : 0);
    GridIncludeSeconds = Values.IncludeSeconds;
    fInvoicesFrame->fTemplateDLL = Values.InvoiceTemplateDLL;
    // Invoicing is the data file's choice: its pages and buttons follow it after each load.
    SetUseInvoices(GetZentavo()->Invoices() && GetZentavo()->Invoices()->Use());
}

bool TZentavoMainForm::Save(TZTAVSaveMode Mode, bool Rotate)
{
    return SaveWith(Mode, Rotate, {});
}

bool TZentavoMainForm::SaveLive(TZTAVSaveMode Mode)
{
    return SaveWith(Mode, true, [] {
        QEventLoop loop;
        QTimer::singleShot(15, &loop, &QEventLoop::quit);
        loop.exec();
    });
}

bool TZentavoMainForm::SaveWith(TZTAVSaveMode Mode, bool Rotate, const std::function<void()>& Pump)
{
    bool ok = false;
    {
        const QScopedValueRollback tells(fSaveTellsItself, fSaveTellsItself || Mode == pmsMessageOnError);
        ok = Pump ? fDataFile->Save(Mode, Rotate, Pump) : fDataFile->Save(Mode, Rotate);
    }
    // After the close-save nothing is written any more: that is no failure to retry.
    if (!fDataFile->fSavedForClose && !fDataFile->LoadFailTerminated)
        fSaveFailed = !ok;
    return ok;
}

void TZentavoMainForm::SaveDone(bool Ok)
{
    if (fDataFile->fSavedForClose || fDataFile->LoadFailTerminated)
        return;
    // A failed save is tried again at the next refresh.
    if (!Ok)
    {
        DebugLog(QStringLiteral("Autosave failed; it is tried again at the next refresh"));
        if (!fSaveFailed && !fSaveTellsItself)
            TellSaveFailed();
    }
    else if (fSaveFailed)
    {
        DebugLog(QStringLiteral("Autosave done after a failed attempt"));
        if (fSaveFailedBox)
            fSaveFailedBox->close();
    }
    fSaveFailed = !Ok;
    if (fSettingsFrame && fSettingsFrame->isVisible())
        fSettingsFrame->ShowSaveStatus();
}

QString TZentavoMainForm::SaveFailedText() const
{
    const QString& message = fDataFile->LastSaveMessage();
    return message.isEmpty() ? QStringLiteral("File did not save...") : message;
}

void TZentavoMainForm::TellSaveFailed()
{
    const QString text = Format("%s\r\n\r\nZentavo keeps trying to save in \"%s\". To work from another folder, use "
                                "\"Relocate\" on the settings page.",
                                {SaveFailedText(), QDir::toNativeSeparators(fDataFile->DataFolder)});
    if (fExternalUI)
        return fExternalUI->ShowMessage(text);
    DebugLog(text);
    if (TrayIcon1 && TrayIcon1->isVisible())
        TrayIcon1->showMessage(QStringLiteral("Zentavo"), QString(text).remove(QLatin1Char('\r')), QSystemTrayIcon::Warning, 10000);
    // Not modal: the saves and the timers go on while it shows.
    if (fSaveFailedBox)
        return;
    fSaveFailedBox = new QMessageBox(QMessageBox::Warning, QStringLiteral("Zentavo"), QString(text).remove(QLatin1Char('\r')),
                                     QMessageBox::Ok, isVisible() ? this : nullptr);
    fSaveFailedBox->setAttribute(Qt::WA_DeleteOnClose);
    fSaveFailedBox->setWindowModality(Qt::NonModal);
    fSaveFailedBox->show();
}

bool TZentavoMainForm::SaveForClose(bool EndSession)
{
    if (fDataFile->LoadFailTerminated || fDataFile->fSavedForClose)
        return false;
    // Unsent entries of cloud projects go up first, so the file saved is the settled state.
    FlushSettingsEdits();
    PushCloudChanges();
    // The close-save tells its failure its own way, and only to a user who is there.
    const bool tells = fSaveTellsItself;
    fSaveTellsItself = true;
    // A run that changed nothing since the last save writes nothing at its end.
    bool ok = false;
    {
        const QScopedValueRollback skip(fDataFile->SkipUnchangedSaves, true);
        ok = Save(psmSilent);
    }
    fSaveTellsItself = tells;
    if (ok)
        return true;
    // The data folder takes no save: the data goes where the next start offers it.
    const QString failed = SaveFailedText();
    const QString aside = fDataFile->SaveAside();
    // A failed save at the user's close is told; a session end must not wait for anyone.
    if (!EndSession)
        ShowMessage(aside.isEmpty() ? failed
                                    : Format("%s\r\n\r\nThe data was kept in \"%s\"; the next start offers it.",
                                             {failed, QDir::toNativeSeparators(aside)}));
    return false;
}

void TZentavoMainForm::SaveKey()
{
    const QString caption = windowTitle();
    setWindowTitle(caption + QStringLiteral(" - Saving..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try
    {
        Save(pmsMessageOnError);
    }
    catch (...)
    {
        QApplication::restoreOverrideCursor();
        setWindowTitle(caption);
        throw;
    }
    QThread::msleep(100);
    QApplication::restoreOverrideCursor();
    setWindowTitle(caption);
}

void TZentavoMainForm::SetFolderLock(std::unique_ptr<TDataFolderLock> Lock)
{
    fFolderLock = std::move(Lock);
}

void TZentavoMainForm::ReloadDataFile(std::unique_ptr<TDataFolderLock> NewLock)
{
    // The settings page has moved the data folder.
    const QString previousFolder = fDataFile->DataFolder;
    try
    {
        ResetFolderCache();
        fDataFile->DataFolder = GetDataFolder();
        AttachIDStore();
    }
    catch (const Exception& e)
    {
        ShowMessage(e.Message());
        return;
    }
    // The projects are read anew: nothing may keep pointing at the old ones.
    if (fHourTable)
        fHourTable->SetSelectedProject(nullptr);
    fReportProject = nullptr;
    // A failed read ends the program before the model is touched, so nothing half-read is saved.
    // The whole model is replaced (the read and the first-run data each replace it in one go, so
    // every screen lets go of it then and rebuilds); what is read is no change to save. The
    // load's questions come first and run the event loop: until the replacement the screens
    // show the old model, which lives on until then.
    TZentavoDataFile::TIgnoreChanges ignore(*fDataFile);
    fDataFile->LoadProjectFile(fDataFile->StandardFileName(), false, false);
    if (fDataFile->LoadFailTerminated)
    {
        // The program ends on a folder it could not load: the next start works from the folder
        // it came from, whose file was saved before the move.
        if (!previousFolder.isEmpty() && !SameFolder(previousFolder, fDataFile->DataFolder))
            WriteDataFolderSetting(GetSettingsFileName(), previousFolder);
        return;
    }
    // The old folder is free for others once its file is no longer ours.
    if (NewLock)
        fFolderLock = std::move(NewLock);
    fDataFolder = fDataFile->DataFolder;
    SetCloudDataFolder(fDataFolder);
    // The floating window's buttons follow the projects read.
    GetZentavo()->ReSyncButtons();
    GetZentavo()->UpdateGUI(true);
    ModelChanged();
    UpdateButtons(nullptr, false);
    SetPageType(pptProject);
}

void TZentavoMainForm::MoveDataFolder(std::unique_ptr<TDataFolderLock> NewLock)
{
    try
    {
        ResetFolderCache();
        fDataFile->DataFolder = GetDataFolder();
    }
    catch (const Exception& e)
    {
        ShowMessage(e.Message());
        return;
    }
    // Identifiers are reserved in the new folder from now on; the counter runs on from where it is.
    AttachIDStore();
    if (NewLock)
        fFolderLock = std::move(NewLock);
    // The model was just written there: a folder that took no save is behind us.
    if (fSaveFailed)
    {
        fSaveFailed = false;
        if (fSaveFailedBox)
            fSaveFailedBox->close();
    }
    fDataFolder = fDataFile->DataFolder;
    SetCloudDataFolder(fDataFolder);
}

// ---- ending ------------------------------------------------------------------------------------

void TZentavoMainForm::EndProgram(bool EndSession)
{
    CancelIntroHints();
    CloseSaveOnce(EndSession);
    fTerminating = true;
    if (TrayIcon1)
        TrayIcon1->hide();
    // exit, not quit: quit first asks every window to close, and an open drop-down refuses (it
    // closes by its own rules), so the program would run on after its close-save.
    if (EndLeavesEventLoop)
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TZentavoMainForm::UpdateComplete(bool NewVersionInstall)
{
    // The update is saved for the user's package tools; the program runs on until it is restarted.
    if (NewVersionInstall)
        pnlUpdate->hide();
}

void TZentavoMainForm::closeEvent(QCloseEvent* Event)
{
    if (fTerminating || LoadFailTerminated())
    {
        CloseSaveOnce(false);
        Event->accept();
        return;
    }
    if (TrayAvailable() || FloatingWindow())
    {
        // The program stays in the notification area or in the floating window.
        Event->ignore();
        hide();
        return;
    }
    // Nothing could bring the window back: closing it ends the program.
    Event->ignore();
    EndProgram(false);
    hide();
}

void TZentavoMainForm::ReplaceSegoeFonts()
{
    if (!ZentavoExists())
        return;
    const TZtavFontType type = GetZentavo()->FontType();
    if (type == ftSegoe)
        return;
    // The report and settings pages live inside the window, so one pass reaches them.
    ReplaceFontName(this, QStringLiteral("Segoe UI"), QString::fromLatin1(FontNames[type]), {FontStyle::fsBold},
                    {FontStyle::fsBold});
    ReplaceFontName(this, QStringLiteral("Segoe UI Light"), QString::fromLatin1(LightFontNames[type]), {}, {});
}

void TZentavoMainForm::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    // Shown by the program (not restored by the window manager).
    if (!Event->spontaneous())
    {
        ReplaceSegoeFonts();
        StartIntro(QStringLiteral("Project"), 1000);
    }
}

void TZentavoMainForm::keyPressEvent(QKeyEvent* Event)
{
    QMainWindow::keyPressEvent(Event);
}

// ---- messages ----------------------------------------------------------------------------------

TDataFileAnswer TZentavoMainForm::AskRecovery(const QString& Text)
{
    if (fExternalUI)
        return fExternalUI->AskRecovery(Text);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Zentavo"), QString(Text).replace(QLatin1Char('\r'), QLatin1Char('\n')),
                    QMessageBox::Ok | QMessageBox::Ignore | QMessageBox::Close);
    box.setTextFormat(Qt::PlainText);
    switch (box.exec())
    {
    case QMessageBox::Ok: return dfaOK;
    case QMessageBox::Ignore: return dfaIgnore;
    default: return dfaClose;
    }
}

TDataFileAnswer TZentavoMainForm::AskMissing(const QString& Text)
{
    if (fExternalUI)
        return fExternalUI->AskMissing(Text);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Zentavo"), QString(Text).remove(QLatin1Char('\r')),
                    QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Close);
    box.setTextFormat(Qt::PlainText);
    switch (box.exec())
    {
    case QMessageBox::Retry: return dfaRetry;
    case QMessageBox::Ignore: return dfaIgnore;
    default: return dfaClose;
    }
}

void TZentavoMainForm::ShowMessage(const QString& Text)
{
    DebugLog(Text);
    if (fExternalUI)
        return fExternalUI->ShowMessage(Text);
    QMessageBox::information(isVisible() ? this : nullptr, QStringLiteral("Zentavo"), QString(Text).remove(QLatin1Char('\r')));
}

QString TZentavoMainForm::LocateFile(const QString& Title, const QString& Filter)
{
    if (fExternalUI)
        return fExternalUI->LocateFile(Title, Filter);
    // "Name (*.x)|*.x|..." into Qt's "Name (*.x);;...".
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i < parts.size(); i += 2)
        filters << parts[i];
    return QFileDialog::getOpenFileName(nullptr, Title, fDataFile->DataFolder, filters.join(QStringLiteral(";;")));
}

void TZentavoMainForm::ProcessMessages(int Milliseconds)
{
    if (fExternalUI)
        return fExternalUI->ProcessMessages(Milliseconds);
    QElapsedTimer t;
    t.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, Milliseconds);
    while (t.elapsed() < Milliseconds);
}

void TZentavoMainForm::Terminate()
{
    CancelIntroHints();
    fTerminating = true;
    if (fExternalUI)
        fExternalUI->Terminate();
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TZentavoMainForm::Log(const QString& Text)
{
    if (fExternalUI)
        fExternalUI->Log(Text);
    DebugLog(Text);
}
