#include "app/Startup.h"

#include "app/mainwindow/MainForm.h"
#include "app/datafile/DataFolderLock.h"
#include "app/datafile/SaveProbe.h"
#include "app/datafile/TextTable.h"
#include "app/services/CrashReport.h"
#include "app/services/ExceptionDialog.h"
#include "app/services/ProductLinks.h"
#include "app/services/VelqorDownload.h"
#include "cloud/rest/RestClient.h"
#include "cloud/rest/RestQueue.h"
#include "cloud/sync/ZentavoCloud.h"
#include "cloud/ui/WaitDialog.h"
#include "controls/DialogFit.h"
#include "controls/PlainText.h"
#include "controls/QuickHelpIntro.h"
#include "controls/paint/AeroPaint.h"
#include "controls/paint/DPIScaling.h"
#include "grid/FloatGrid.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"
#include "platform/FontSubstitution.h"
#include "platform/SingleInstance.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/FormatSettings.h"
#include "platform/Colors.h"
#include "platform/core/PostedCall.h"
#include "storage/TreeFiler.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QPalette>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <cstdio>

void ChooseDisplayPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

void InstallUserConventions()
{
    // Dates, numbers and amounts read as the user's locale writes them, the same in tables,
    // exports, pickers and printouts; until now everything used the invariant settings.
    SetFormatSettings(TFormatSettings::FromLocale(QLocale::system()));
    // Disabled controls stay readable on this desktop's palette.
    QPalette palette = QApplication::palette();
    MakeDisabledTextReadable(palette);
    QApplication::setPalette(palette);
    // Every dialog shows its whole title and no empty strip below its buttons.
    InstallDialogFitting();
}

void ZentavoStartupSettings()
{
    TreeFilerUTF8Mode = true;
    PresetTexts();
    InstallFontSubstitutions();
    InitDPIScaling();
    // Every table paints in the gradient style, scaled to the screen.
    GridDrawingMode = 4;
    GridPaintScale = ScreenPPI / 96.0;
    // Panels and buttons paint in plain colours.
    AeroPaintMode = 2;
    // The introduction tour exists before any window adds its steps.
    QuickHelpIntro();
    // Names and file names in labels and message boxes show as written, never as markup.
    InstallPlainTextLabels();
    TCrashReportSettings& report = CrashReportSettings();
    report.LogFile = QDir(GetSettingsFolder()).filePath(QStringLiteral("Exception.log"));
    report.Title = QStringLiteral("Zentavo Error Report");
    report.ReportAddress = ProductBugReportPage() + QStringLiteral("?detail-report=%s");
}

namespace {

// The cloud worker runs for the program's life: started before the main window, stopped after
// the model is freed (whatever is still queued is dropped unrun).
class TCloudWorkerLife
{
public:
    TCloudWorkerLife()
    {
        CreateRestQueue();
        TZTAVRestThread::StartWorker();
        SetRestWaitUI(&fWaitUI);
    }
    ~TCloudWorkerLife()
    {
        TZTAVRestThread::SafeTerminate(true, true);
        FreeWaitDialog();
        FreeRestQueue();
        SetRestWaitUI(nullptr);
    }

private:
    TZTAVRestWaitUI fWaitUI;
};

// ZENTAVO_STARTUP_PROBE=1, for the start-up benchmark: once the event loop runs, the main window
// shows as "Administer..." shows it; once it is on screen and the events posted by then are
// handled, one line goes to stdout.
void InstallStartupProbe(TZentavoMainForm& Form)
{
    QTimer::singleShot(0, &Form, [&Form] {
        Form.ShowAndSelect();
        auto* poll = new QTimer(&Form);
        poll->setInterval(0);
        QObject::connect(poll, &QTimer::timeout, &Form, [&Form, poll] {
            const QWindow* window = Form.windowHandle();
            if (!window || !window->isExposed())
                return;
            poll->stop();
            poll->deleteLater();
            // The widgets paint while the exposure is handled.
            PostLowPriorityCall(&Form, [] {
                std::fputs("Zentavo startup probe: main window ready\n", stdout);
                std::fflush(stdout);
            });
        });
        poll->start();
    });
}

// A start that cannot run says why in front of every other window, those of a Zentavo already
// running included (its floating window stays on top).
void ShowStartupError(const QString& Text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Zentavo"), Text, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
}

} // namespace

int RunZentavo(int argc, char** argv)
{
    ChooseDisplayPlatform();
    InitRestTransport();
    TZentavoApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zentavo"));
    QApplication::setOrganizationName(QStringLiteral("Velqor"));
    // The desktop entry's name: desktops match the running program to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("zentavo"));
    // The program lives in the notification area; a hidden main window keeps it running.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallUserConventions();
    ZentavoStartupSettings();
    TExceptionDialog::Install();
    // The model's cloud calls reach the service from the first data file read on.
    LoadCloudSettings();
    InstallCloudLink();
    // The download transport that worked last time is tried first.
    TVelqorDownload::ReadTransport();

    // Another instance of this user runs: hand it the command line and end at once.
    TSingleInstance instance;
    if (instance.OtherInstanceRunning(QApplication::arguments().mid(1)))
        return 0;

    QString dataFolder;
    try
    {
        dataFolder = GetDataFolder();
    }
    catch (const Exception& e)
    {
        ShowStartupError(e.Message());
        return 1;
    }
    // A data folder shared between users or machines is used by one instance at a time.
    auto folderLock = std::make_unique<TDataFolderLock>();
    if (!folderLock->Lock(dataFolder))
    {
        QString text = folderLock->Error();
        // Most likely this user's own Zentavo holds the folder: say why this start could not hand over.
        if (!instance.NoGuardReason().isEmpty())
            text += QStringLiteral("\n\nThis start could not hand over to a Zentavo already running for you: ") + instance.NoGuardReason()
                    + QStringLiteral(".");
        ShowStartupError(text);
        return 1;
    }

    int result = 0;
    TCloudWorkerLife cloudWorker;
    {
        TZentavoMainForm form(dataFolder);
        if (form.LoadFailTerminated())
            return 1;
        form.SetFolderLock(std::move(folderLock));
        instance.OnHandOff = [&form](const QString& CommandLine) { form.HandOff(CommandLine); };
        form.EndLeavesEventLoop = true;
        form.StartUpdateChecks();

        // Signals, the session's end and suspend/resume are the main window's own.
        // Without a notification area nothing could bring the floating window back: it always shows.
        if (!form.TrayAvailable() || form.DataFile().fIsVisible)
            form.ShowFloatingWindow();
        form.FinishStartupOnceShown();
        if (qEnvironmentVariable("ZENTAVO_STARTUP_PROBE") == QLatin1String("1"))
            InstallStartupProbe(form);
        if (const QString probe = qEnvironmentVariable("ZENTAVO_SAVE_PROBE"); !probe.isEmpty())
            InstallSaveProbe(form, probe == QLatin1String("change")  ? TSaveProbeChange::Edit
                                   : probe == QLatin1String("timer") ? TSaveProbeChange::TimerStart
                                                                     : TSaveProbeChange::None);
        result = app.exec();
    }
    TVelqorDownload::WriteTransport();
    TextTable::FinalizeTexts();
    FreeZentavo();
    TExceptionDialog::Uninstall();
    return result;
}
