// The actions menu's "Export" and "Import" (activities carried in a ".ztav" exchange file) and the
// project's link bar.
#include "app/mainwindow/HourTable.h"
#include "app/mainwindow/MainForm.h"
#include "app/projects/ExchangeFile.h"
#include "app/services/WebViewFrame.h"
#include "grid/GridDialogs.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"

#include <QFileInfo>

namespace {
const QStringList& ExchangeFilters()
{
    static const QStringList filters{ExchangeFile::Filter};
    return filters;
}
}  // namespace

bool TZentavoMainForm::ExportActivities()
{
    TZentavoProject* project = SelectedProject();
    if (!project || !fHourTable)
        return false;
    QString fileName = ExchangeFile::SuggestedName(QFileInfo(ProjectFileName()).absolutePath(), project->Name(), Now());
    int filter = 0;
    if (!GridDialogs().SaveFileName(this, QString(), ExchangeFilters(), fileName, filter))
        return false;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QLatin1Char('.') + ExchangeFile::Extension;
    try {
        ExchangeFile::Write(fileName, fHourTable->ActivitiesForExport());
    } catch (const Exception& e) {
        GridDialogs().ShowMessage(this, e.Message());
        return false;
    }
    return true;
}

bool TZentavoMainForm::ImportActivities()
{
    TZentavoProject* project = SelectedProject();
    if (!project || !fHourTable)
        return false;
    QString fileName;
    if (!GridDialogs().OpenFileName(this, QStringLiteral("Import Zentavo project"), ExchangeFilters(), fileName))
        return false;
    std::unique_ptr<TTreeFilerNode> tree;
    {
        // A large file takes a while: shown after half a second, and it can be cancelled. It is
        // gone before any message about the file, and nothing brings it back over one.
        std::unique_ptr<TGridProgress> progress = GridDialogs().Progress(
            this, QStringLiteral("Import Zentavo project"), Format("Reading \"%s\"...", {QFileInfo(fileName).fileName()}),
            500);
        const auto reading = [&progress](qint64 Done, qint64 Total) { return progress->Step(Done, Total); };
        try {
            tree = ExchangeFile::Read(fileName, reading);
        } catch (const Exception& e) {
            // Nothing is changed by a file that does not read.
            progress.reset();
            GridDialogs().ShowWarning(this, e.Message());
            return false;
        }
        if (!tree)
            return false;
    }
    // What the entries come to on their own (a total too large) is told before the question.
    try {
        ExchangeFile::CheckEntries(project, tree.get(), false);
    } catch (const Exception& e) {
        GridDialogs().ShowWarning(this, ExchangeFile::RefusalText(fileName, e.Message()));
        return false;
    }
    const TGridDialogs::TAnswer answer = GridDialogs().AskYesNoCancel(this, QStringLiteral("Import in new project?"));
    if (answer != TGridDialogs::gaYes && answer != TGridDialogs::gaNo)
        return false;
    // The question ran an event loop: the project may be gone meanwhile.
    project = SelectedProject();
    if (!project)
        return false;
    TZentavoProject* shown = project;
    try {
        if (answer == TGridDialogs::gaYes)
            shown = ExchangeFile::ImportAsNewProject(*GetZentavo(), project, tree.get());
        else
            ExchangeFile::ImportMerge(project, tree.get());
    } catch (const Exception& e) {
        // An entry that does not read: its reader's message, the model as it was.
        GridDialogs().ShowWarning(this, ExchangeFile::RefusalText(fileName, e.Message()));
        return false;
    }
    if (shown != project) {
        GetZentavo()->ReSyncButtons();
        FillProjects(shown);
    }
    fHourTable->FillHourTable(shown, nullptr);
    return true;
}

void TZentavoMainForm::btnWebViewClick()
{
    TZentavoProject* project = SelectedProject();
    if (!project || !fHourTable)
        return;
    if (!fWebView) {
        fWebView = new TWebViewFrame(fHourTable);
        fWebView->OnClose = [this] { fHourTable->RestoreActivityBar(); };
    }
    fHourTable->ReplaceActivityBar(fWebView);
    fWebView->fProjectName = project->Name();
    fWebView->Interpret(project->Description());
}
