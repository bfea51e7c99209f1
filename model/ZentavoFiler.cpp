// The data file's object tree: what the root object and its lists write and read.

#include "model/Zentavo.h"
#include "model/ModelChange.h"
#include "model/Activities.h"

#include "model/FilerHelpers.h"
#include "model/StoredPassword.h"
#include "platform/core/DateTime.h"
#include "storage/TreeFiler.h"

#include <cmath>

namespace {

// A subtree for writing a list: created when missing, emptied when it held an older list.
TTreeFilerNode* ListNode(TFilerWriter& Writer, const QString& Name)
{
    // Each item is written as an indexed child over an index that may already exist in this tree.
    // Emptying the subtree first keeps stale items out: a list of five written over a tree that
    // held five, then re-written with three, would otherwise still show items 3 and 4 to
    // IndexedNodes on the next read.
    TTreeFilerNode* node = Writer.Node(Name);
    node->RemoveChilds();
    return node;
}

// A subtree for reading: the tree is left as it is when the subtree is missing.
const TTreeFilerNode* EmptyNode()
{
    // One shared node stands for every missing subtree, so callers need no null check. It holds no
    // values, so the reads made on it find nothing to return.
    static const TTreeFilerNode empty;
    return &empty;
}

// For subtrees that are only read, such as Popup and TimePopup; a missing one gives the shared
// empty node.
const TTreeFilerNode* SubNode(const TTreeFilerNode* Filer, const QString& Name)
{
    const TTreeFilerNode* node = Filer->FindNode(Name);
    return node ? node : EmptyNode();
}

// The list readers take a non-const node, so the shared const empty node cannot serve them. A
// missing subtree becomes a fresh node owned by Holder. The pointer stays valid only until Holder
// is assigned again, so each read must finish before the next call that reuses the same holder.
TTreeFilerNode* MutableSubNode(TTreeFilerNode* Filer, const QString& Name, std::unique_ptr<TTreeFilerNode>& Holder)
{
    if (TTreeFilerNode* node = Filer->FindNode(Name))
        return node;
    Holder = TTreeFilerNode::Create();
    return Holder.get();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// List items with a UID

void TZentavoListItem::WriteUIDToFiler(TTreeFilerNode* Filer) const
{
    // An item without a UID writes no key, and its reader skips the key in turn.
    TFilerWriter w(Filer);
    if (HasUID())
        w.String(QStringLiteral("UID"), IdentifierText(fUID));
}

void TZentavoListItem::ReadUIDFromFiler(const TTreeFilerNode* Filer, TZentavo* Root)
{
    // Kinds of item that carry no UID read none, and take none from the counter.
    if (!HasUID())
        return;
    // When the key is absent, or ReadIdentifier does not report a value, the item draws a fresh
    // identifier. An item with UIDs therefore never stays without one. The root resumes the
    // counter before any list is read, so these fresh values lie past every reserved one.
    qint64 uid = 0;
    if (ReadIdentifier(Filer, QStringLiteral("UID"), uid))
        SetUID(uid);
    else
        SetUID(Root->GenerateID());
}

// ---------------------------------------------------------------------------------------------
// Tasks and statuses

void TZentavoTask::WriteToFiler(TTreeFilerNode* Filer) const
{
    // The keys here must match those in ReadFromFiler below; the price-related fVAT goes under the
    // key "FAT" in both places.
    TFilerWriter w(Filer);
    w.String(QStringLiteral("Name"), fName);
    w.Double(QStringLiteral("Price"), fPrice);
    w.Integer(QStringLiteral("TaskType"), int(fTaskType));
    w.Bool(QStringLiteral("IsDefault"), fIsDefault);
    w.Double(QStringLiteral("FAT"), fVAT);
    w.Integer(QStringLiteral("dbID"), fdbID);
}

void TZentavoTask::ReadFromFiler(TTreeFilerNode* Filer)
{
    // The current values serve as defaults, so a key missing from the node leaves that field as it
    // was.
    SetName(Filer->ReadString(QStringLiteral("Name"), fName));
    fPrice = Filer->ReadDouble(QStringLiteral("Price"), fPrice);
    // With no TaskType key, a true FixPrice flag maps to ttFixPrice. With neither key, fTaskType
    // keeps its value.
    if (Filer->FindNode(QStringLiteral("TaskType")))
        fTaskType = ReadEnum(Filer, QStringLiteral("TaskType"), 3, fTaskType);
    else if (Filer->ReadBool(QStringLiteral("FixPrice"), false))
        fTaskType = ttFixPrice;
    fIsDefault = Filer->ReadBool(QStringLiteral("IsDefault"), fIsDefault);
    fVAT = Filer->ReadDouble(QStringLiteral("FAT"), fVAT);
    fdbID = Filer->ReadInteger(QStringLiteral("dbID"), fdbID);
}

void TZentavoTaskList::WriteToFiler(TTreeFilerNode* Filer) const
{
    // Children are named "Task" and indexed 0..Count-1. The node was emptied by ListNode, so
    // IndexedNodes reads exactly these back, in this order.
    for (int i = 0; i < Count(); ++i)
        Items(i)->WriteToFiler(Filer->AddUnChecked(QStringLiteral("Task"), i));
}

void TZentavoTaskList::ReadFromFiler(TTreeFilerNode* Filer)
{
    // The whole list is replaced. Each task is created under its stored name, then ReadFromFiler
    // fills in the rest, the name included.
    Clear();
    for (TTreeFilerNode* node : IndexedNodes(Filer, QStringLiteral("Task")))
        Add(node->ReadString(QStringLiteral("Name"), QString()))->ReadFromFiler(node);
}

void TZentavoStatus::WriteToFiler(TTreeFilerNode* Filer) const
{
    TFilerWriter w(Filer);
    w.String(QStringLiteral("Name"), fName);
    w.Bool(QStringLiteral("IsDefault"), fIsDefault);
    w.Integer(QStringLiteral("StatusType"), int(fStatusType));
}

void TZentavoStatus::ReadFromFiler(TTreeFilerNode* Filer)
{
    fName = Filer->ReadString(QStringLiteral("Name"), fName);
    fIsDefault = Filer->ReadBool(QStringLiteral("IsDefault"), fIsDefault);
    // The bound 2 is the limit passed for the status type; the current value is the default.
    fStatusType = ReadEnum(Filer, QStringLiteral("StatusType"), 2, fStatusType);
}

void TZentavoStatusList::WriteToFiler(TTreeFilerNode* Filer) const
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->WriteToFiler(Filer->AddUnChecked(QStringLiteral("Status"), i));
}

void TZentavoStatusList::ReadFromFiler(TTreeFilerNode* Filer)
{
    // The root calls Fix and Reindex on this list right after this read.
    Clear();
    for (TTreeFilerNode* node : IndexedNodes(Filer, QStringLiteral("Status")))
        Add(node->ReadString(QStringLiteral("Name"), QString()))->ReadFromFiler(node);
}

// ---------------------------------------------------------------------------------------------
// Clients

void TZentavoClient::WriteToFiler(TTreeFilerNode* Node) const
{
    TFilerWriter w(Node);
    w.String(QStringLiteral("Number"), fNumber);
    w.String(QStringLiteral("Name"), fName);
    w.String(QStringLiteral("Contact"), fContact);
    w.String(QStringLiteral("Address"), fAddress);
    w.String(QStringLiteral("Postal"), fPostal);
    w.String(QStringLiteral("City"), fCity);
    w.String(QStringLiteral("State"), fState);
    w.String(QStringLiteral("Email"), fEmail);
    w.String(QStringLiteral("Telephone1"), fTelephone1);
    w.String(QStringLiteral("Telephone2"), fTelephone2);
    w.String(QStringLiteral("Information"), fInformation);
    w.String(QStringLiteral("TaxNumber"), fTaxNumber);
}

void TZentavoClient::ReadFromFiler(TTreeFilerNode* Node)
{
    // The number goes through SetNumber rather than a plain assignment, unlike the other fields.
    SetNumber(Node->ReadString(QStringLiteral("Number"), fNumber));
    fName = Node->ReadString(QStringLiteral("Name"), fName);
    fContact = Node->ReadString(QStringLiteral("Contact"), fContact);
    fAddress = Node->ReadString(QStringLiteral("Address"), fAddress);
    fPostal = Node->ReadString(QStringLiteral("Postal"), fPostal);
    fCity = Node->ReadString(QStringLiteral("City"), fCity);
    fState = Node->ReadString(QStringLiteral("State"), fState);
    fEmail = Node->ReadString(QStringLiteral("Email"), fEmail);
    fTelephone1 = Node->ReadString(QStringLiteral("Telephone1"), fTelephone1);
    fTelephone2 = Node->ReadString(QStringLiteral("Telephone2"), fTelephone2);
    // Kept compressed: whoever shows it decompresses it, with a size cap.
    fInformation = Node->ReadString(QStringLiteral("Information"), fInformation);
    fTaxNumber = Node->ReadString(QStringLiteral("TaxNumber"), fTaxNumber);
}

void TZentavoClientList::WriteToFiler(TTreeFilerNode* Filer) const
{
    // Two things share this node: the indexed "Client" children and the DisplayMode value.
    TFilerWriter w(Filer);
    for (int i = 0; i < Count(); ++i)
        Items(i)->WriteToFiler(Filer->AddUnChecked(QStringLiteral("Client"), i));
    w.Integer(QStringLiteral("DisplayMode"), int(fDisplayMode));
}

void TZentavoClientList::ReadFromFiler(TTreeFilerNode* Filer)
{
    // NumberUnnumberedClients runs only after every client is in, so it sees all the numbers
    // already taken. DisplayMode falls back to cdmNumberName.
    Clear();
    for (TTreeFilerNode* node : IndexedNodes(Filer, QStringLiteral("Client")))
        Add()->ReadFromFiler(node);
    NumberUnnumberedClients();
    fDisplayMode = ReadEnum(Filer, QStringLiteral("DisplayMode"), 4, cdmNumberName);
}

// ---------------------------------------------------------------------------------------------
// Report set-ups

void TZentavoReportConfig::WriteToFiler(TTreeFilerNode* Filer) const
{
    TFilerWriter w(Filer);
    w.String(QStringLiteral("Name"), fName);
    // Each config node is new (its parent was emptied by ListNode), so the "Data" child starts
    // empty here.
    fData->CopyTo(w.Node(QStringLiteral("Data")));
}

void TZentavoReportConfig::ReadFromFiler(TTreeFilerNode* Filer)
{
    SetName(Filer->ReadString(QStringLiteral("Name"), fName));
    // Without a Data node the set-up's data is emptied, so it never keeps content from before the
    // read.
    if (const TTreeFilerNode* data = Filer->FindNode(QStringLiteral("Data")))
        data->CopyTo(fData.get());
    else
        fData->RemoveChilds();
}

void TZentavoReportConfigList::WriteToFiler(TTreeFilerNode* Filer) const
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->WriteToFiler(Filer->AddUnChecked(QStringLiteral("Config"), i));
}

void TZentavoReportConfigList::ReadFromFiler(TTreeFilerNode* Filer)
{
    Clear();
    for (TTreeFilerNode* node : IndexedNodes(Filer, QStringLiteral("Config")))
        Add()->ReadFromFiler(node);
}

// ---------------------------------------------------------------------------------------------
// Projects

void TZentavoProject::WriteToFiler(TTreeFilerNode* Filer)
{
    TFilerWriter w(Filer);
    w.String(QStringLiteral("Name"), fName);
    w.String(QStringLiteral("ImageName"), fImageName);
    w.Integer(QStringLiteral("Color"), int(fColor));
    w.Integer(QStringLiteral("dbID"), fdbID);
    w.Bool(QStringLiteral("Archived"), fArchived);
    w.Integer(QStringLiteral("LastSyncTime"), fLastSyncTime);
    w.Integer(QStringLiteral("CloudOption"), fCloudOptions);
    w.String(QStringLiteral("Attributes"), fAttributes);
    w.Integer(QStringLiteral("SyncCode"), fSyncCode);
    w.String(QStringLiteral("ImageHash"), fImageHash);
    w.String(QStringLiteral("CloudSettings"), fCloudSettings->CloudSettings());
    w.String(QStringLiteral("ClientNumber"), fClientNumber);
    w.String(QStringLiteral("Description"), fDescription);
    w.String(QStringLiteral("Category"), fCategory);
    // The key is omitted when empty; the reader defaults to an empty name, so both cases read back
    // alike.
    if (!fPendingCloudName.isEmpty())
        w.String(QStringLiteral("PendingCloudName"), fPendingCloudName);
    // A timer stopped when access ended is told so after a restart too.
    if (fStoppedOnAccessLoss != 0) {
        // Both keys are written only when a stop time is set; the reader defaults them to 0 and
        // false, which is the same state.
        w.Double(QStringLiteral("StoppedOnAccessLoss"), fStoppedOnAccessLoss);
        w.Bool(QStringLiteral("StoppedOnWriteLoss"), fStoppedOnWriteLoss);
    }
    // Both subtrees are emptied before their lists are written into them.
    fActivities->WriteToFiler(ListNode(w, QStringLiteral("Activities")));
    fProjectTasks->WriteToFiler(ListNode(w, QStringLiteral("ProjectTasks")));
}

void TZentavoProject::ReadFromFiler(TTreeFilerNode* Filer)
{
    // Apart from Name, ImageName and CloudSettings, fields default to fixed values rather than
    // current ones, so a project read never keeps old cloud or client state. Color goes through
    // quint32 to rebuild the TColor from the stored int.
    fName = Filer->ReadString(QStringLiteral("Name"), fName);
    fImageName = Filer->ReadString(QStringLiteral("ImageName"), fImageName);
    fColor = TColor(quint32(Filer->ReadInteger(QStringLiteral("Color"), int(clNone))));
    fdbID = Filer->ReadInteger(QStringLiteral("dbID"), 0);
    fArchived = Filer->ReadBool(QStringLiteral("Archived"), false);
    fLastSyncTime = Filer->ReadInteger(QStringLiteral("LastSyncTime"), 0);
    fCloudOptions = Filer->ReadInteger(QStringLiteral("CloudOption"), 0);
    fAttributes = Filer->ReadString(QStringLiteral("Attributes"), QString());
    fSyncCode = Filer->ReadInteger(QStringLiteral("SyncCode"), 0);
    fImageHash = Filer->ReadString(QStringLiteral("ImageHash"), QString());
    fCloudSettings->SetCloudSettings(Filer->ReadString(QStringLiteral("CloudSettings"), fCloudSettings->CloudSettings()));
    fClientNumber = Filer->ReadString(QStringLiteral("ClientNumber"), QString());
    // The client number has just changed, so any client cached for the old number is dropped.
    ClearClientCache();
    fDescription = Filer->ReadString(QStringLiteral("Description"), QString());
    fCategory = Filer->ReadString(QStringLiteral("Category"), QString());
    fPendingCloudName = Filer->ReadString(QStringLiteral("PendingCloudName"), QString());
    fStoppedOnAccessLoss = Filer->ReadDouble(QStringLiteral("StoppedOnAccessLoss"), 0);
    fStoppedOnWriteLoss = Filer->ReadBool(QStringLiteral("StoppedOnWriteLoss"), false);
    // The flags hold no file state; a read project starts with all of them clear.
    fFlags.reset();

    // The own tasks first: the activities take prices and task names from them.
    std::unique_ptr<TTreeFilerNode> missing;
    // Both calls share the same holder: a missing Activities subtree frees the temporary node made
    // for a missing ProjectTasks one, which by then is fully read.
    fProjectTasks->ReadFromFiler(MutableSubNode(Filer, QStringLiteral("ProjectTasks"), missing));
    fActivities->ReadFromFiler(MutableSubNode(Filer, QStringLiteral("Activities"), missing));

    // WriteToFiler never writes these two keys. A file that has them gets a budget entry once; the
    // next save holds that entry and no budget keys.
    const double budgetHours = Filer->ReadDouble(QStringLiteral("BudgetHours"), 0);
    const double budgetPrice = Filer->ReadDouble(QStringLiteral("BudgetPrice"), 0);
    // The entry starts on 1 January of the current year and lasts BudgetHours/24 days. Its price
    // is per hour when hours are given, or the whole budget price otherwise. For example, 40 hours
    // and 2000 end the entry 1.667 days after the start, at a price of 50.
    if (budgetHours > 0 || budgetPrice > 0) {
        int year = 0, month = 0, day = 0;
        DecodeDate(Now(), year, month, day);
        TZentavoActivity* budget = fActivities->Add(true);
        const TDateTime start = EncodeDate(year, 1, 1);
        budget->SetStartTime(start);
        budget->SetEndTime(start + budgetHours / 24);
        budget->SetPrice(budgetHours > 0 ? budgetPrice / budgetHours : budgetPrice);
        budget->SetDescription(QStringLiteral("Project budget (auto created)"));
        budget->SetTaskName(QStringLiteral("Budget"));
        budget->SetTaskType(ttBudget);
        // The entry is marked modified, as it came from a file that held no such entry.
        budget->SetModified();
    }
    // This runs after every entry, the budget entry included, is in place.
    LoadImage();
    ActivitiesChanged();
}

void TZentavoProjectList::WriteToFiler(TTreeFilerNode* Filer) const
{
    // Children named "Project", indexed in list order, inside the subtree that ListNode emptied.
    for (int i = 0; i < Count(); ++i)
        fItems[size_t(i)]->WriteToFiler(Filer->AddUnChecked(QStringLiteral("Project"), i));
}

void TZentavoProjectList::ReadFromFiler(TTreeFilerNode* Filer)
{
    // Every project is rebuilt from its node; projects held before the read are freed by Clear.
    Clear();
    for (TTreeFilerNode* node : IndexedNodes(Filer, QStringLiteral("Project")))
        Add()->ReadFromFiler(node);
}

// ---------------------------------------------------------------------------------------------
// The root

void TZentavo::WriteToFiler(TTreeFilerNode* Filer)
{
    TFilerWriter w(Filer);
    // The user hash and the counter go first, as their text forms from UserText and LastText.
    w.String(QStringLiteral("User"), UserText());
    w.String(QStringLiteral("Last"), LastText());
    fTasks->WriteToFiler(ListNode(w, QStringLiteral("Tasks")));
    fStatuses->WriteToFiler(ListNode(w, QStringLiteral("Status")));
    fProjects->WriteToFiler(ListNode(w, QStringLiteral("Projects")));
    // Unlike the lists, the Invoices node is handed over without being emptied here.
    WriteInvoicesToFiler(w.Node(QStringLiteral("Invoices")));
    fClients->WriteToFiler(ListNode(w, QStringLiteral("Clients")));
    fReportConfigs->WriteToFiler(ListNode(w, QStringLiteral("Report")));
    w.Bool(QStringLiteral("ShowPrices"), fShowPrices);
    w.Bool(QStringLiteral("ShowProjectPrices"), fShowProjectPrices);
    w.Integer(QStringLiteral("PopupPosition"), int(fPopupPosition));
    w.Integer(QStringLiteral("DefaultDuration"), fDefaultDuration);
    w.Integer(QStringLiteral("MinimumDuration"), fMinimumDuration);
    w.Integer(QStringLiteral("MinimumSyncInterval"), fMinimumSyncInterval);
    w.Integer(QStringLiteral("ReminderInterval"), fReminderInterval);
    w.Integer(QStringLiteral("IdleReminderTimeOut"), fIdleReminderTimeOut);
    w.Integer(QStringLiteral("InactiveTimerColor"), int(fInactiveTimerColor));
    w.Bool(QStringLiteral("ResetInactiveTimerColor"), fResetInactiveTimerColor);
    w.String(QStringLiteral("Currency"), fCurrency);
    w.Bool(QStringLiteral("KeepDuration"), fKeepDuration);
    w.Integer(QStringLiteral("ReportPeriod"), int(fReportPeriod));
    w.Integer(QStringLiteral("DecimalResolution"), fDecimalResolution);
    w.Bool(QStringLiteral("InformProjectUsers"), fInformProjectUsers);
    w.Bool(QStringLiteral("StartDefaultTask"), fStartDefaultTask);
    w.Integer(QStringLiteral("GridFontSize"), fGridFontSize);
    w.String(QStringLiteral("GridFontName"), fGridFontName);
    w.Integer(QStringLiteral("SortMode"), int(fSortMode));
    // The Popup node is emptied, so Left and Top are present only for a custom position; the
    // reader uses them only then.
    TFilerWriter popup(ListNode(w, QStringLiteral("Popup")));
    // The window knows where the user left it; where positions cannot be read the stored one stays.
    if (fDA) {
        int left = 0, top = 0;
        if (fPopupPosition == dapCustom && fDA->CurrentPosition(left, top))
            SetPopupBounds(left, top);
        if (fDA->TimeWindowPosition(left, top))
            SetTimePopupBounds(left, top);
    }
    if (fPopupPosition == dapCustom) {
        popup.Integer(QStringLiteral("Left"), fPopupLeft);
        popup.Integer(QStringLiteral("Top"), fPopupTop);
    }
    // Always written; -1 in both keys means no remembered place.
    TFilerWriter timePopup(ListNode(w, QStringLiteral("TimePopup")));
    timePopup.Integer(QStringLiteral("Left"), fTimePopupLeft);
    timePopup.Integer(QStringLiteral("Top"), fTimePopupTop);
    w.Integer(QStringLiteral("BackupInterval"), int(fBackupInterval));
    w.String(QStringLiteral("CloudEmail"), fCloudEmail);
    // Only the encrypted form reaches the file.
    w.String(QStringLiteral("CloudHash"), EncryptString(fCloudPassword));
    w.Integer(QStringLiteral("CloudUserID"), fCloudUserID);
    w.Integer(QStringLiteral("CloudConnectionMode"), int(fCloudConnectionMode));
    // What the service told and the window has not shown yet: the service tells it only once.
    if (fCloudMessages->Count() > 0) {
        // Children named "Message", indexed in list order.
        TTreeFilerNode* list = ListNode(w, QStringLiteral("CloudMessages"));
        int i = 0;
        for (const TZentavoMessage* m : *fCloudMessages) {
            TFilerWriter mw(list->AddUnChecked(QStringLiteral("Message"), i++));
            mw.Integer(QStringLiteral("Kind"), m->Kind);
            mw.Integer(QStringLiteral("ID"), m->ID);
            mw.Double(QStringLiteral("Time"), m->Time);
            mw.String(QStringLiteral("Text"), m->Text);
        }
    }
}

std::function<void()> TZentavo::WriteToFilerDeferred(TTreeFilerNode* Filer)
{
    // A spare collector is reused across saves. It is reserved for every activity of every
    // project: 10, 0 and 5 entries reserve 15. Between Reserve and Release the ordinary
    // WriteToFiler runs.
    std::shared_ptr<TZentavoDeferredActivities> deferred = TZentavoDeferredActivities::TakeSpare();
    size_t entries = 0;
    for (const TZentavoProject* p : *fProjects)
        entries += size_t(p->Activities()->Count());
    deferred->Reserve(entries);
    WriteToFiler(Filer);
    deferred->Release();
    // The closure owns the collector through its captured pointer, and mutable lets it move that
    // pointer back as the spare once everything is written.
    return [deferred]() mutable {
        deferred->WriteAll();
        TZentavoDeferredActivities::KeepSpare(std::move(deferred));
    };
}

void TZentavo::ReadFromFiler(TTreeFilerNode* Filer)
{
    // The scope stays in force until this method returns, also when a read throws.
    TZentavoReplaceScope replacing;
    // Nothing of what the model held before stays: what the file lacks takes its default.
    Reset();
    // A missing User key reads as empty, which draws a new user hash.
    SetUserText(Filer->ReadString(QStringLiteral("User"), QString()));
    // The default is the counter text as Reset left it.
    SetLastText(Filer->ReadString(QStringLiteral("Last"), LastText()));
    // Before anything read below takes an identifier.
    ResumeAfterReservedIDs();
    // The currency is read before any list, so it is in place while they are read.
    fCurrency = Filer->ReadString(QStringLiteral("Currency"), fCurrency);

    std::unique_ptr<TTreeFilerNode> missing;
    fTasks->ReadFromFiler(MutableSubNode(Filer, QStringLiteral("Tasks"), missing));
    fStatuses->ReadFromFiler(MutableSubNode(Filer, QStringLiteral("Status"), missing));
    fStatuses->Fix();
    fStatuses->Reindex();
    // The projects still hold the old clients until they are read again.
    for (TZentavoProject* project : *fProjects)
        project->ClearClientCache();
    // Clients come before projects, so the projects' client numbers meet the loaded clients.
    // Invoices follow both projects and clients.
    fClients->ReadFromFiler(MutableSubNode(Filer, QStringLiteral("Clients"), missing));
    fProjects->ReadFromFiler(MutableSubNode(Filer, QStringLiteral("Projects"), missing));
    ReadInvoicesFromFiler(MutableSubNode(Filer, QStringLiteral("Invoices"), missing));
    fReportConfigs->ReadFromFiler(MutableSubNode(Filer, QStringLiteral("Report"), missing));

    fShowPrices = Filer->ReadBool(QStringLiteral("ShowPrices"), false);
    fShowProjectPrices = Filer->ReadBool(QStringLiteral("ShowProjectPrices"), false);
    // The position is read into a local first and stored only after the custom bounds are read.
    // The bound is the count of position values: dapActiveFormBottomRight is 20, so 21.
    const TJvDesktopAlertPosition position =
        ReadEnum(Filer, QStringLiteral("PopupPosition"), int(dapActiveFormBottomRight) + 1, dapBottomRight);
    // These defaults match the member initializers, so a missing key gives the same value a new
    // root object has.
    fDefaultDuration = Filer->ReadInteger(QStringLiteral("DefaultDuration"), 60);
    fMinimumDuration = Filer->ReadInteger(QStringLiteral("MinimumDuration"), 1);
    fMinimumSyncInterval = Filer->ReadInteger(QStringLiteral("MinimumSyncInterval"), 1);
    fReminderInterval = Filer->ReadInteger(QStringLiteral("ReminderInterval"), 0);
    fIdleReminderTimeOut = Filer->ReadInteger(QStringLiteral("IdleReminderTimeOut"), 5);
    fInactiveTimerColor = TColor(quint32(Filer->ReadInteger(QStringLiteral("InactiveTimerColor"), 0xF5F5F5)));
    fResetInactiveTimerColor = Filer->ReadBool(QStringLiteral("ResetInactiveTimerColor"), true);
    // With no KeepDuration key, an inverted KeepOutTime flag is used. With neither key,
    // KeepOutTime reads true, so KeepDuration is false, as for a new root.
    if (Filer->FindNode(QStringLiteral("KeepDuration")))
        fKeepDuration = Filer->ReadBool(QStringLiteral("KeepDuration"), false);
    else
        fKeepDuration = !Filer->ReadBool(QStringLiteral("KeepOutTime"), true);
    fReportPeriod = ReadEnum(Filer, QStringLiteral("ReportPeriod"), int(ptYear) + 1, ptpNone);
    fDecimalResolution = Filer->ReadInteger(QStringLiteral("DecimalResolution"), 2);
    fInformProjectUsers = Filer->ReadBool(QStringLiteral("InformProjectUsers"), true);
    fStartDefaultTask = Filer->ReadBool(QStringLiteral("StartDefaultTask"), false);
    fGridFontSize = Filer->ReadInteger(QStringLiteral("GridFontSize"), 0);
    fGridFontName = Filer->ReadString(QStringLiteral("GridFontName"), QString());
    fSortMode = ReadEnum(Filer, QStringLiteral("SortMode"), int(smTime) + 1, smNone);

    const TTreeFilerNode* popup = SubNode(Filer, QStringLiteral("Popup"));
    // The custom bounds are read only for a custom position whose Left is present. Otherwise they
    // keep the values Reset gave them.
    if (position == dapCustom && popup->FindNode(QStringLiteral("Left")))
        SetPopupBounds(popup->ReadInteger(QStringLiteral("Left"), 0), popup->ReadInteger(QStringLiteral("Top"), 0));
    fPopupPosition = position;
    // The window is placed at once; only a custom position lets the user drag it.
    if (fDA)
        fDA->SetPosition(position, fPopupLeft, fPopupTop, position == dapCustom);
    const TTreeFilerNode* timePopup = SubNode(Filer, QStringLiteral("TimePopup"));
    // A missing Left leaves -1, meaning no remembered place, and then the window is not told
    // either.
    if (timePopup->FindNode(QStringLiteral("Left")))
        SetTimePopupBounds(timePopup->ReadInteger(QStringLiteral("Left"), -1), timePopup->ReadInteger(QStringLiteral("Top"), -1));
    if (fDA && timePopup->FindNode(QStringLiteral("Left")))
        fDA->SetTimeWindowPosition(fTimePopupLeft, fTimePopupTop);
    // The bound is 5, one past pbiNone; the default is daily.
    fBackupInterval = ReadEnum(Filer, QStringLiteral("BackupInterval"), int(pbiNone) + 1, pbiDay);

    fCloudEmail = Filer->ReadString(QStringLiteral("CloudEmail"), QString());
    const QString hash = Filer->ReadString(QStringLiteral("CloudHash"), QString());
    // Only the encrypted CloudHash is written. A plain CloudPassword key is read only when no hash
    // is present.
    fCloudPassword = !hash.isEmpty() ? DecryptString(hash) : Filer->ReadString(QStringLiteral("CloudPassword"), fCloudPassword);
    fCloudUserID = Filer->ReadInteger(QStringLiteral("CloudUserID"), 0);
    // A mode is derived first: with email and password, CloudConnectionAllowed (true by default)
    // picks connected or disconnected by error; without them, no cloud. A stored
    // CloudConnectionMode then overrides it, with the derived mode as its default.
    if (!fCloudEmail.isEmpty() && !fCloudPassword.isEmpty())
        fCloudConnectionMode = Filer->ReadBool(QStringLiteral("CloudConnectionAllowed"), true) ? cmConnected : cmDisconnectedByError;
    else
        fCloudConnectionMode = cmNoCloud;
    fCloudConnectionMode = ReadEnum(Filer, QStringLiteral("CloudConnectionMode"), int(cmDisconnectedByError) + 1, fCloudConnectionMode);
    if (const TTreeFilerNode* list = Filer->FindNode(QStringLiteral("CloudMessages")))
        for (TTreeFilerNode* node : IndexedNodes(list, QStringLiteral("Message"))) {
            // Reset emptied the list, so at most MaxStoredCloudMessages are kept; further messages
            // are skipped. Each text is cut to MaxStoredCloudMessageText characters.
            if (fCloudMessages->Count() >= MaxStoredCloudMessages)
                break;
            fCloudMessages->Add(int(node->ReadInteger(QStringLiteral("Kind"), 0)), int(node->ReadInteger(QStringLiteral("ID"), 0)),
                                node->ReadDouble(QStringLiteral("Time"), 0),
                                node->ReadString(QStringLiteral("Text"), QString()).left(MaxStoredCloudMessageText));
        }
}
