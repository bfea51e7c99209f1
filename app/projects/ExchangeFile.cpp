#include "app/projects/ExchangeFile.h"

#include "model/Activities.h"
#include "model/ModelChange.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/DateText.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/NumberText.h"
#include "storage/TreeFiler.h"
#include "storage/TreeFilerXML.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>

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

QString RefusalText(const QString& FileName, const QString& Fault)
{
    return QStringLiteral("The file \"%1\" was not imported: %2. Nothing was changed.").arg(FileName, Fault);
}

namespace {

enum TFieldType { ftText, ftID, ftInteger, ftNumber, ftDate, ftBoolean };

// The fields an activity entry stores and how each must read; unknown fields are passed over.
TFieldType FieldType(const QString& Name, bool& Known)
{
    static const QHash<QString, TFieldType> types{
        {QStringLiteral("ID"), ftID},           {QStringLiteral("dbID"), ftInteger},
        {QStringLiteral("Modified"), ftInteger}, {QStringLiteral("IsModified"), ftBoolean},
        {QStringLiteral("StartTime"), ftDate},  {QStringLiteral("EndTime"), ftDate},
        {QStringLiteral("Price"), ftNumber},    {QStringLiteral("ExPrice"), ftNumber},
        {QStringLiteral("TaskType"), ftInteger}, {QStringLiteral("FixPrice"), ftBoolean},
        {QStringLiteral("StatusType"), ftInteger}, {QStringLiteral("Deleted"), ftBoolean},
        {QStringLiteral("Running"), ftBoolean},  {QStringLiteral("Description"), ftText},
        {QStringLiteral("TaskName"), ftText},   {QStringLiteral("Key"), ftText},
        {QStringLiteral("Status"), ftText},     {QStringLiteral("UserName"), ftText},
        {QStringLiteral("InvoiceNumber"), ftText},
    };
    const auto it = types.constFind(Name);
    Known = it != types.constEnd();
    return Known ? *it : ftText;
}

bool ReadsAs(TFieldType Type, const QString& Text)
{
    switch (Type) {
    case ftText:
        return true;
    case ftID:
    case ftInteger: {
        qint64 v = 0;
        return TryStrToInt64(Text, v) && (Type == ftID || (v >= INT_MIN && v <= INT_MAX));
    }
    case ftNumber:
    case ftDate: {
        double v = 0;
        if (!TryStoredTextToFloat(Text, v) || !std::isfinite(v))
            return false;
        return Type == ftNumber || IsCalendarDateTime(v);
    }
    case ftBoolean: {
        const QString t = Text.trimmed();
        for (const char* word : {"true", "false", "yes", "no", "0", "1"})
            if (t.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    }
    return false;
}

// The writer's name of an entry: "Activity[n]"; -1 for any other name.
int EntryIndex(const QString& Name)
{
    static const QRegularExpression pattern(QStringLiteral("^Activity\\[(\\d{1,9})\\]$"));
    const QRegularExpressionMatch m = pattern.match(Name);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The file must be what the writer writes, whole, before anything is added or changed: an
// unnamed root of "Activity[n]" entries, each entry a list of fields (never an entry inside an
// entry), each known field once with one value of its type, a start on every entry, no
// description longer than an activity holds, no entry or identifier twice. An end before its
// start is no fault: the data file and the hour table hold such entries.
void CheckFields(TTreeFilerNode* Tree)
{
    if (!Tree->Name().isEmpty() || Tree->ValueCount() > 0)
        throw EConvertError(Format("it is no exchange file (its root element is \"%s\")", {Tree->Name().left(40)}));
    QSet<qint64> ids;
    QSet<int> indexes;
    for (int i = 0; i < Tree->NodeCount(); ++i) {
        const TTreeFilerNode* entry = Tree->NodeByIndex(i);
        const QString where = entry->Name().isEmpty() ? QStringLiteral("entry %1").arg(i + 1) : entry->Name().left(40);
        const int index = EntryIndex(entry->Name());
        if (index < 0 || entry->ValueCount() > 0)
            throw EConvertError(Format("entry %d (\"%s\") is no activity", {i + 1, where}));
        if (indexes.contains(index))
            throw EConvertError(Format("%s comes twice", {where}));
        indexes.insert(index);
        if (!entry->FindNode(QStringLiteral("StartTime")))
            throw EConvertError(Format("%s has no start time", {where}));
        QSet<QString> fields;
        for (int k = 0; k < entry->NodeCount(); ++k) {
            const TTreeFilerNode* field = entry->NodeByIndex(k);
            if (field->NodeCount() > 0)
                throw EConvertError(Format("%s holds \"%s\" with elements of its own, which no activity field has",
                                           {where, field->Name().left(40)}));
            bool known = false;
            const TFieldType type = FieldType(field->Name(), known);
            if (!known)
                continue;
            if (field->ValueCount() > 1)
                throw EConvertError(Format("%s: %s holds more than one value", {where, field->Name()}));
            // Two elements of one field are two values as well: which one would count?
            if (fields.contains(field->Name()))
                throw EConvertError(Format("%s: %s is given twice", {where, field->Name()}));
            fields.insert(field->Name());
            const QString text = field->ItemExists(0) ? field->AsString() : QString();
            // A status without its type is the older numeric form.
            const TFieldType expected = field->Name() == QLatin1String("Status") && !entry->FindNode(QStringLiteral("StatusType")) ? ftInteger : type;
            if ((expected != ftText && !field->ItemExists(0)) || !ReadsAs(expected, text))
                throw EConvertError(Format("%s: the value of %s does not read (\"%s\")", {where, field->Name(), text.left(40)}));
            if (field->Name() == QLatin1String("Description") && text.size() > MaxActivityDescription)
                throw EConvertError(Format("%s: the description has %d characters, more than the %d an activity holds",
                                           {where, int(std::min<qsizetype>(text.size(), INT_MAX)), MaxActivityDescription}));
            if (type == ftID) {
                qint64 id = 0;
                TryStrToInt64(text, id);
                if (ids.contains(id))
                    throw EConvertError(Format("%s: the identifier %s comes twice", {where, text}));
                ids.insert(id);
            }
        }
    }
}

}  // namespace

std::unique_ptr<TTreeFilerNode> Read(const QString& FileName, const TReadProgress& Progress)
{
    std::unique_ptr<TTreeFilerNode> tree = TTreeFilerNode::Create();
    if (!QFileInfo(FileName).isFile())
        throw EInOutError(RefusalText(FileName, QStringLiteral("it cannot be opened")));
    // Outside input: it must read cleanly as a whole, or nothing of it is used.
    bool cancelled = false;
    const auto reading = [&](qint64 Done, qint64 Total) {
        cancelled = Progress && !Progress(Done, Total);
        return !cancelled;
    };
    if (!LoadWellFormedXML(*tree, FileName, reading)) {
        if (cancelled)
            return nullptr;
        throw EParserError(RefusalText(FileName, TreeFilerLastError()));
    }
    try {
        CheckFields(tree.get());
    } catch (const Exception& e) {
        throw EConvertError(RefusalText(FileName, e.Message()));
    }
    return tree;
}

namespace {
// What the file says of running belongs to the machine that wrote it.
void ForgetRunning(TTreeFilerNode* Tree)
{
    for (int i = 0; i < Tree->NodeCount(); ++i)
        Tree->NodeByIndex(i)->DeleteNode(QStringLiteral("Running"));
}
}  // namespace

void CheckEntries(TZentavoProject* Selected, TTreeFilerNode* Tree, bool Merge)
{
    TZentavoMuteChanges quiet;
    // An entry without an identifier draws one; the real read draws it again.
    TZentavo* root = Selected->Zentavo();
    const quint32 lastID = root ? root->LastID() : 0;
    QHash<qint64, const TZentavoActivity*> known;
    if (Merge)
        for (const TZentavoActivity* a : *Selected->Activities())
            known.insert(a->ID(), a);
    try {
        for (int i = 0; i < Tree->NodeCount(); ++i) {
            TTreeFilerNode* entry = Tree->NodeByIndex(i);
            TZentavoActivity scratch(Selected);
            qint64 id = 0;
            if (Merge && TryStrToInt64(entry->ReadString(QStringLiteral("ID"), QString()), id))
                if (const TZentavoActivity* a = known.value(id))
                    scratch.CopyActivity(*a, true);
            scratch.ReadFromFiler(entry);
            if (!IsEnterableNumber(scratch.Euro()))
                throw EConvertError(Format("%s: the total of this activity would be too large", {entry->Name()}));
        }
    } catch (...) {
        if (root)
            root->SetLastID(lastID);
        throw;
    }
    if (root)
        root->SetLastID(lastID);
}

TZentavoProject* ImportAsNewProject(TZentavo& Root, TZentavoProject* Selected, TTreeFilerNode* Tree)
{
    ForgetRunning(Tree);
    CheckEntries(Selected, Tree, false);
    // The views hear of the new project and its entries once.
    TZentavoChangeBatch batch;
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
    CheckEntries(Selected, Tree, true);
    TZentavoChangeBatch batch;
    Selected->Activities()->SyncFromFiler(Tree);
}

}  // namespace ExchangeFile
