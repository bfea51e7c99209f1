// The program's side of the kill tests: the main window on a scratch data folder.
//   SaveChild run <root> <first number> <delay ms> <longest delay ms>
//     makes a change every 50 ms and tells each on stdout ("C <number> <steady ms>"; a timer
//     started with it: "T <number>"), and each save once it is on disk ("S <last change number
//     in it>"), until it is killed.
//   SaveChild list <root>
//     starts as the program starts after a crash (the recovery copy taken) and tells what it
//     read ("LOADED 0|1", "P <project>", "R <running activity's description>"); nothing is saved.
//   SaveChild makecloud <root> <data folder> <service URL> <CA file> <project>
//     makes the local project a cloud project through its menu ("Make cloud", answered Yes),
//     tells the messages ("M <text>") and "DONE", then waits to be killed.
//   SaveChild resume <root> <data folder> <service URL> <CA file> <project>
//     starts as the program does after a crash and, once the project is linked and every entry
//     of it is confirmed by the service, saves and tells "SETTLED <server id> <entries>".
#include "app/Startup.h"
#include "app/datafile/DataFile.h"
#include "app/mainwindow/MainForm.h"
#include "app/projects/ProjectMenu.h"
#include "cloud/rest/RestClient.h"
#include "cloud/rest/RestQueue.h"
#include "cloud/sync/ZentavoCloud.h"
#include "grid/GridDialogs.h"
#include "model/Activities.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

class TChildUI : public TDataFileUI
{
public:
    // After a crash the recovery copy holds the newer data.
    TDataFileAnswer AskRecovery(const QString&) override { return dfaOK; }
    TDataFileAnswer AskMissing(const QString&) override { return dfaIgnore; }
    void ShowMessage(const QString& Text) override { std::fprintf(stderr, "message: %s\n", qPrintable(Text)); }
    QString LocateFile(const QString&, const QString&) override { return QString(); }
    void ProcessMessages(int) override {}
    void Terminate() override {}
    void Log(const QString& Text) override { std::fprintf(stderr, "log: %s\n", qPrintable(Text)); }
};

long long SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Say(const QString& Line)
{
    std::fputs(qPrintable(Line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Answers every question with Yes and tells every message.
class TYesDialogs : public TGridDialogs
{
public:
    TAnswer AskYesNo(QWidget*, const QString&, TAnswer) override { return gaYes; }
    TAnswer AskOkCancel(QWidget*, const QString&) override { return gaYes; }
    void ShowMessage(QWidget*, const QString& Text) override { Say(QStringLiteral("M ") + Text); }
};

// Linked, and every entry confirmed by the service: the number of entries, else -1.
int SettledEntries(const TZentavoProject& Project)
{
    if (Project.dbID() <= 0 || !Project.PendingCloudName().isEmpty())
        return -1;
    int n = 0;
    for (const TZentavoActivity* a : *Project.Activities()) {
        if (a->ToBeSent() || a->dbID() <= 0)
            return -1;
        ++n;
    }
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString root = QString::fromLocal8Bit(argv[2]);
    TFolderEnvironment env;
    env.ProgramFileName = root + "/program/Zentavo";
    env.AppDataFolder = root + "/config";
    env.DocumentsFolder = root + "/documents";
    SetFolderEnvironment(env);
    const bool cloud = mode == QLatin1String("makecloud") || mode == QLatin1String("resume");
    if (cloud && argc < 7)
        return 2;
    const QString data = cloud ? QString::fromLocal8Bit(argv[3]) : root + "/data";
    QDir().mkpath(data);
    ZentavoStartupSettings();
    if (cloud) {
        // As the program's start sets the cloud up (the worker lives until the process ends).
        InitRestTransport();
        SetCloudURL(QString::fromLocal8Bit(argv[4]));
        SetRestCAFile(QString::fromLocal8Bit(argv[5]));
        InstallCloudLink();
        CreateRestQueue();
        TZTAVRestThread::StartWorker();
    }

    TChildUI ui;
    TZentavoMainForm form(data, &ui);
    if (form.LoadFailTerminated())
        return 3;
    form.FinishStartup();
    TZentavo* model = GetZentavo();

    if (mode == QLatin1String("list")) {
        Say(QStringLiteral("LOADED %1").arg(form.DataFile().Loaded() ? 1 : 0));
        for (int i = 0; i < model->Projects()->Count(); ++i)
            Say(QStringLiteral("P ") + model->Projects()->GetProject(i)->Name());
        TZentavoActivity* running = model->ActiveActivity() ? model->ActiveActivity() : model->SleepActivity();
        if (running)
            Say(QStringLiteral("R ") + running->Description());
        std::fflush(stdout);
        // Ends like a crash: nothing more is written.
        _exit(0);
    }
    if (cloud) {
        const QString name = QString::fromLocal8Bit(argv[6]);
        const auto project = [&]() -> TZentavoProject* {
            for (TZentavoProject* p : *model->Projects())
                if (p->Name() == name)
                    return p;
            return nullptr;
        };
        TYesDialogs dialogs;
        SetGridDialogs(&dialogs);
        QTimer step;
        bool ready = false;
        if (mode == QLatin1String("makecloud")) {
            // The start-up sync first; the test sets its trap, then leaves the file "go".
            QObject::connect(&step, &QTimer::timeout, [&] {
                if (!ready) {
                    // The start-up sync's answer names the account.
                    if (CloudUserName().isEmpty() || TZentavoCloud::ThreadQueueCount() != 0)
                        return;
                    ready = true;
                    Say(QStringLiteral("READY"));
                }
                if (!QFileInfo::exists(root + QStringLiteral("/go")))
                    return;
                step.stop();
                TProjectMenuFrame menu;
                menu.fProject = project();
                if (!menu.fProject)
                    return Say(QStringLiteral("NO PROJECT"));
                menu.btnMakeCloudProjectClick();
                Say(QStringLiteral("DONE"));
            });
            step.start(50);
        } else {
            QObject::connect(&step, &QTimer::timeout, [&] {
                TZentavoProject* p = project();
                const int entries = p ? SettledEntries(*p) : -1;
                if (entries < 0)
                    return;
                step.stop();
                if (!form.Save(psmSilent))
                    return Say(QStringLiteral("NOT SAVED"));
                Say(QStringLiteral("SETTLED %1 %2").arg(p->dbID()).arg(entries));
                _exit(0);
            });
            step.start(100);
        }
        return app.exec();
    }
    if (mode != QLatin1String("run") || argc < 6)
        return 2;
    int number = std::atoi(argv[3]);
    TZentavoDataFile& file = form.DataFile();
    file.ChangeSaveDelayMs = std::atoi(argv[4]);
    file.ChangeSaveMaxDelayMs = std::atoi(argv[5]);
    // The last change in the tree of the save under way, told once that save is on disk.
    int inSave = 0;
    if (auto deferred = file.WriteRootDeferred) {
        file.WriteRootDeferred = [&inSave, &number, deferred](TTreeFilerNode& Root) {
            inSave = number;
            return deferred(Root);
        };
    } else if (auto writeRoot = file.WriteRoot) {
        file.WriteRoot = [&inSave, &number, writeRoot](TTreeFilerNode& Root) {
            inSave = number;
            writeRoot(Root);
        };
    }
    auto saveDone = file.OnSaveDone;
    file.OnSaveDone = [&inSave, saveDone](bool Ok) {
        if (Ok)
            Say(QStringLiteral("S %1").arg(inSave));
        if (saveDone)
            saveDone(Ok);
    };
    Say(QStringLiteral("READY"));
    QTimer changes;
    QObject::connect(&changes, &QTimer::timeout, [&] {
        ++number;
        TZentavoProject* p = model->Projects()->Add();
        p->SetName(QStringLiteral("K%1").arg(number));
        // Every fifth change starts a timer there and types its description.
        const bool timer = number % 5 == 0;
        if (timer) {
            p->SetActive(true);
            p->SetText(QStringLiteral("D%1").arg(number));
        }
        Say(QStringLiteral("C %1 %2").arg(number).arg(SteadyMs()));
        if (timer)
            Say(QStringLiteral("T %1").arg(number));
    });
    changes.start(50);
    return app.exec();
}
