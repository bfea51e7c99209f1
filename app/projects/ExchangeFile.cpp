#include "app/projects/ExchangeFile.h"

#include "model/Activities.h"
#include "model/ModelChange.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/DateText.h"
#include "platform/core/Exception.h"
#include "storage/TreeFiler.h"

#include <QDir>
#include <QFileInfo>

namespace ExchangeFile {

QString SuggestedName(const QString& DataFolder, const QString& ProjectName, TDateTime Now)
{
    QString name = ProjectName + FormatDateTime(QStringLiteral(" dd-mm-yyyy hhnn"), Now);
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32 || c.unicode() == 127)
            c = QLatin1Char('_');
    return QDir(DataFolder).filePath(name + QLatin1Char('.') + Extension);
}

void Write(const QString& FileName, const std::vector<TZentavoActivity*>& Activities)
{
    const std::unique_ptr<TTreeFilerNode> tree = TTreeFilerNode::Create();
    int index = 0;
    for (TZentavoActivity* a : Activities)
        a->WriteToFiler(tree->AddUnChecked(QStringLiteral("Activity"), index++));
    if (!tree->SaveToXML(FileName, false))
        throw EInOutError(TreeFilerLastError());
}

std::unique_ptr<TTreeFilerNode> Read(const QString& FileName)
{
    std::unique_ptr<TTreeFilerNode> tree = TTreeFilerNode::Create();
    if (!QFileInfo(FileName).isFile())
        throw EInOutError(QStringLiteral("Cannot open file \"%1\".").arg(FileName));
    if (!tree->LoadFromXML(FileName))
        throw EParserError(TreeFilerLastError());
    return tree;
}

namespace {
// What the file says of running belongs to the machine that wrote it.
void ForgetRunning(TTreeFilerNode* Tree)
{
    for (int i = 0; i < Tree->NodeCount(); ++i)
        Tree->NodeByIndex(i)->DeleteNode(QStringLiteral("Running"));
}

// Every entry is read once aside before the model is touched, so an entry that does not read
// raises its reader's error with the model as it was.
void CheckEntries(TZentavoProject* Selected, TTreeFilerNode* Tree)
{
    TZentavoMuteChanges quiet;
    // An entry without an identifier draws one; the real read draws it again.
    TZentavo* root = Selected->Zentavo();
    const quint32 lastID = root ? root->LastID() : 0;
    try {
        for (int i = 0; i < Tree->NodeCount(); ++i) {
            TZentavoActivity scratch(Selected);
            scratch.ReadFromFiler(Tree->NodeByIndex(i));
        }
    } catch (...) {
        if (root)
            root->SetLastID(lastID);
        throw;
    }
    if (root)
        root->SetLastID(lastID);
}
}  // namespace

TZentavoProject* ImportAsNewProject(TZentavo& Root, TZentavoProject* Selected, TTreeFilerNode* Tree)
{
    ForgetRunning(Tree);
    CheckEntries(Selected, Tree);
    TZentavoProject* project = Root.Projects()->Add();
    project->SetUniqueName(Selected->Name() + QStringLiteral(" (imported)"));
    project->SetColor(Selected->Color());
    project->SetImageName(Selected->ImageName());
    project->SetArchived(Selected->Archived());
    project->Activities()->ReadFromFiler(Tree);
    // Server identifiers of the file name records of another origin.
    for (TZentavoActivity* a : *project->Activities())
        if (a->dbID() != 0)
            a->SetdbID(0);
    return project;
}

void ImportMerge(TZentavoProject* Selected, TTreeFilerNode* Tree)
{
    CheckEntries(Selected, Tree);
    Selected->Activities()->SyncFromFiler(Tree);
}

}  // namespace ExchangeFile
