// The program's side of the kill tests: the main window on a scratch data folder.
//   SaveChild run <root> <first number> <delay ms> <longest delay ms>
//     makes a change every 50 ms and tells each on stdout ("C <number> <steady ms>"; a timer
//     started with it: "T <number>"), until it is killed.
//   SaveChild list <root>
//     starts as the program starts after a crash (the recovery copy taken) and tells what it
//     read ("LOADED 0|1", "P <project>", "R <running activity's description>"); nothing is saved.
#include "app/Startup.h"
#include "app/datafile/DataFile.h"
#include "app/mainwindow/MainForm.h"
#include "model/Activities.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"

#include <QApplication>
#include <QDir>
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
    const QString data = root + "/data";
    QDir().mkpath(data);
    ZentavoStartupSettings();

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
    if (mode != QLatin1String("run") || argc < 6)
        return 2;
    int number = std::atoi(argv[3]);
    form.DataFile().ChangeSaveDelayMs = std::atoi(argv[4]);
    form.DataFile().ChangeSaveMaxDelayMs = std::atoi(argv[5]);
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
