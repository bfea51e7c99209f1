// The data file's object tree: what the root object and its lists write and read.

#include "model/Zentavo.h"

#include "model/FilerHelpers.h"
#include "model/StoredPassword.h"
#include "platform/core/DateTime.h"
#include "storage/TreeFiler.h"

#include <cmath>

namespace {

QString S(const char* Text)
{
    return QString::fromLatin1(Text);
}

// A subtree for writing a list: created when missing, emptied when it held an older list.
TTreeFilerNode* ListNode(TTreeFilerNode* Filer, const QString& Name)
{
    TTreeFilerNode* node = Filer->Node(Name);
    node->RemoveChilds();
    return node;
}

// A subtree for reading: the tree is left as it is when the subtree is missing.
const TTreeFilerNode* EmptyNode()
{
    static const TTreeFilerNode empty;
    return &empty;
}

const TTreeFilerNode* SubNode(const TTreeFilerNode* Filer, const QString& Name)
{
    const TTreeFilerNode* node = Filer->FindNode(Name);
    return node ? node : EmptyNode();
}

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
    if (HasUID())
        Filer->WriteString(S("UID"), IdentifierText(fUID));
}

void TZentavoListItem::ReadUIDFromFiler(const TTreeFilerNode* Filer, TZentavo* Root)
{
    if (!HasUID())
        return;
    qint64 uid = 0;
    if (ReadIdentifier(Filer, S("UID"), uid))
        SetUID(uid);
    else
        SetUID(Root->GenerateID());
}

// ---------------------------------------------------------------------------------------------
// Tasks and statuses

void TZentavoTask::WriteToFiler(TTreeFilerNode* Filer) const
{
    Filer->WriteString(S("Name"), fName);
    Filer->WriteDouble(S("Price"), fPrice);
    Filer->WriteInteger(S("TaskType"), int(fTaskType));
    Filer->WriteBool(S("IsDefault"), fIsDefault);
    Filer->WriteDouble(S("FAT"), fVAT);
    Filer->WriteInteger(S("dbID"), fdbID);
}

void TZentavoTask::ReadFromFiler(TTreeFilerNode* Filer)
{
    SetName(Filer->ReadString(S("Name"), fName));
    fPrice = Filer->ReadDouble(S("Price"), fPrice);
    if (Filer->FindNode(S("TaskType")))
        fTaskType = ReadEnum(Filer, S("TaskType"), 3, fTaskType);
    else if (Filer->ReadBool(S("FixPrice"), false))
        fTaskType = ttFixPrice;
    fIsDefault = Filer->ReadBool(S("IsDefault"), fIsDefault);
    fVAT = Filer->ReadDouble(S("FAT"), fVAT);
    fdbID = Filer->ReadInteger(S("dbID"), fdbID);
}

void TZentavoTaskList::WriteToFiler(TTreeFilerNode* Filer) const
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->WriteToFiler(Filer->AddUnChecked(S("Task"), i));
}

void TZentavoTaskList::ReadFromFiler(TTreeFilerNode* Filer)
{
    Clear();
    for (TTreeFilerNode* node : IndexedNodes(Filer, S("Task")))
        Add(node->ReadString(S("Name"), QString()))->ReadFromFiler(node);
}

void TZentavoStatus::WriteToFiler(TTreeFilerNode* Filer) const
{
    Filer->WriteString(S("Name"), fName);
    Filer->WriteBool(S("IsDefault"), fIsDefault);
    Filer->WriteInteger(S("StatusType"), int(fStatusType));
}

void TZentavoStatus::ReadFromFiler(TTreeFilerNode* Filer)
{
    fName = Filer->ReadString(S("Name"), fName);
    fIsDefault = Filer->ReadBool(S("IsDefault"), fIsDefault);
    fStatusType = ReadEnum(Filer, S("StatusType"), 2, fStatusType);
}

void TZentavoStatusList::WriteToFiler(TTreeFilerNode* Filer) const
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->WriteToFiler(Filer->AddUnChecked(S("Status"), i));
}

void TZentavoStatusList::ReadFromFiler(TTreeFilerNode* Filer)
{
    Clear();
    for (TTreeFilerNode* node : IndexedNodes(Filer, S("Status")))
        Add(node->ReadString(S("Name"), QString()))->ReadFromFiler(node);
}

// ---------------------------------------------------------------------------------------------
// Clients

void TZentavoClient::WriteToFiler(TTreeFilerNode* Node) const
{
    Node->WriteString(S("Number"), fNumber);
    Node->WriteString(S("Name"), fName);
    Node->WriteString(S("Contact"), fContact);
    Node->WriteString(S("Address"), fAddress);
    Node->WriteString(S("Postal"), fPostal);
    Node->WriteString(S("City"), fCity);
    Node->WriteString(S("State"), fState);
    Node->WriteString(S("Email"), fEmail);
    Node->WriteString(S("Telephone1"), fTelephone1);
    Node->WriteString(S("Telephone2"), fTelephone2);
    Node->WriteString(S("Information"), fInformation);
    Node->WriteString(S("TaxNumber"), fTaxNumber);
}

void TZentavoClient::ReadFromFiler(TTreeFilerNode* Node)
{
    SetNumber(Node->ReadString(S("Number"), fNumber));
    fName = Node->ReadString(S("Name"), fName);
    fContact = Node->ReadString(S("Contact"), fContact);
    fAddress = Node->ReadString(S("Address"), fAddress);
    fPostal = Node->ReadString(S("Postal"), fPostal);
    fCity = Node->ReadString(S("City"), fCity);
    fState = Node->ReadString(S("State"), fState);
    fEmail = Node->ReadString(S("Email"), fEmail);
    fTelephone1 = Node->ReadString(S("Telephone1"), fTelephone1);
    fTelephone2 = Node->ReadString(S("Telephone2"), fTelephone2);
    // Kept compressed: whoever shows it decompresses it, with a size cap.
    fInformation = Node->ReadString(S("Information"), fInformation);
    fTaxNumber = Node->ReadString(S("TaxNumber"), fTaxNumber);
}

void TZentavoClientList::WriteToFiler(TTreeFilerNode* Filer) const
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->WriteToFiler(Filer->AddUnChecked(S("Client"), i));
    Filer->WriteInteger(S("DisplayMode"), int(fDisplayMode));
}

void TZentavoClientList::ReadFromFiler(TTreeFilerNode* Filer)
{
    Clear();
    for (TTreeFilerNode* node : IndexedNodes(Filer, S("Client")))
        Add()->ReadFromFiler(node);
    NumberUnnumberedClients();
    fDisplayMode = ReadEnum(Filer, S("DisplayMode"), 4, cdmNumberName);
}

// ---------------------------------------------------------------------------------------------
// Report set-ups

void TZentavoReportConfig::WriteToFiler(TTreeFilerNode* Filer) const
{
    Filer->WriteString(S("Name"), fName);
    fData->CopyTo(Filer->Node(S("Data")));
}

void TZentavoReportConfig::ReadFromFiler(TTreeFilerNode* Filer)
{
    SetName(Filer->ReadString(S("Name"), fName));
    if (const TTreeFilerNode* data = Filer->FindNode(S("Data")))
        data->CopyTo(fData.get());
    else
        fData->RemoveChilds();
}

void TZentavoReportConfigList::WriteToFiler(TTreeFilerNode* Filer) const
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->WriteToFiler(Filer->AddUnChecked(S("Config"), i));
}

void TZentavoReportConfigList::ReadFromFiler(TTreeFilerNode* Filer)
{
    Clear();
    for (TTreeFilerNode* node : IndexedNodes(Filer, S("Config")))
        Add()->ReadFromFiler(node);
}

// ---------------------------------------------------------------------------------------------
// Projects

void TZentavoProject::WriteToFiler(TTreeFilerNode* Filer)
{
    Filer->WriteString(S("Name"), fName);
    Filer->WriteString(S("ImageName"), fImageName);
    Filer->WriteInteger(S("Color"), int(fColor));
    Filer->WriteInteger(S("dbID"), fdbID);
    Filer->WriteBool(S("Archived"), fArchived);
    Filer->WriteInteger(S("LastSyncTime"), fLastSyncTime);
    Filer->WriteInteger(S("CloudOption"), fCloudOptions);
    Filer->WriteString(S("Attributes"), fAttributes);
    Filer->WriteInteger(S("SyncCode"), fSyncCode);
    Filer->WriteString(S("ImageHash"), fImageHash);
    Filer->WriteString(S("CloudSettings"), fCloudSettings->CloudSettings());
    Filer->WriteString(S("ClientNumber"), fClientNumber);
    Filer->WriteString(S("Description"), fDescription);
    Filer->WriteString(S("Category"), fCategory);
    fActivities->WriteToFiler(ListNode(Filer, S("Activities")));
    fProjectTasks->WriteToFiler(ListNode(Filer, S("ProjectTasks")));
}

void TZentavoProject::ReadFromFiler(TTreeFilerNode* Filer)
{
    fName = Filer->ReadString(S("Name"), fName);
    fImageName = Filer->ReadString(S("ImageName"), fImageName);
    fColor = TColor(quint32(Filer->ReadInteger(S("Color"), int(clNone))));
    fdbID = Filer->ReadInteger(S("dbID"), 0);
    fArchived = Filer->ReadBool(S("Archived"), false);
    fLastSyncTime = Filer->ReadInteger(S("LastSyncTime"), 0);
    fCloudOptions = Filer->ReadInteger(S("CloudOption"), 0);
    fAttributes = Filer->ReadString(S("Attributes"), QString());
    fSyncCode = Filer->ReadInteger(S("SyncCode"), 0);
    fImageHash = Filer->ReadString(S("ImageHash"), QString());
    fCloudSettings->SetCloudSettings(Filer->ReadString(S("CloudSettings"), fCloudSettings->CloudSettings()));
    fClientNumber = Filer->ReadString(S("ClientNumber"), QString());
    ClearClientCache();
    fDescription = Filer->ReadString(S("Description"), QString());
    fCategory = Filer->ReadString(S("Category"), QString());
    fFlags.reset();

    // The own tasks first: the activities take prices and task names from them.
    std::unique_ptr<TTreeFilerNode> missing;
    fProjectTasks->ReadFromFiler(MutableSubNode(Filer, S("ProjectTasks"), missing));
    fActivities->ReadFromFiler(MutableSubNode(Filer, S("Activities"), missing));

    const double budgetHours = Filer->ReadDouble(S("BudgetHours"), 0);
    const double budgetPrice = Filer->ReadDouble(S("BudgetPrice"), 0);
    if (budgetHours > 0 || budgetPrice > 0) {
        int year = 0, month = 0, day = 0;
        DecodeDate(Now(), year, month, day);
        TZentavoActivity* budget = fActivities->Add(true);
        const TDateTime start = EncodeDate(year, 1, 1);
        budget->SetStartTime(start);
        budget->SetEndTime(start + budgetHours / 24);
        budget->SetPrice(budgetHours > 0 ? budgetPrice / budgetHours : budgetPrice);
        budget->SetDescription(S("Project budget (auto created)"));
        budget->SetTaskName(S("Budget"));
        budget->SetTaskType(ttBudget);
        budget->SetModified();
    }
    LoadImage();
    ActivitiesChanged();
}

void TZentavoProjectList::WriteToFiler(TTreeFilerNode* Filer) const
{
    for (int i = 0; i < Count(); ++i)
        fItems[size_t(i)]->WriteToFiler(Filer->AddUnChecked(S("Project"), i));
}

void TZentavoProjectList::ReadFromFiler(TTreeFilerNode* Filer)
{
    Clear();
    for (TTreeFilerNode* node : IndexedNodes(Filer, S("Project")))
        Add()->ReadFromFiler(node);
}

// ---------------------------------------------------------------------------------------------
// The root

void TZentavo::WriteToFiler(TTreeFilerNode* Filer)
{
    Filer->WriteString(S("User"), UserText());
    Filer->WriteString(S("Last"), LastText());
    fTasks->WriteToFiler(ListNode(Filer, S("Tasks")));
    fStatuses->WriteToFiler(ListNode(Filer, S("Status")));
    fProjects->WriteToFiler(ListNode(Filer, S("Projects")));
    WriteInvoicesToFiler(Filer->Node(S("Invoices")));
    fClients->WriteToFiler(ListNode(Filer, S("Clients")));
    fReportConfigs->WriteToFiler(ListNode(Filer, S("Report")));
    Filer->WriteBool(S("ShowPrices"), fShowPrices);
    Filer->WriteBool(S("ShowProjectPrices"), fShowProjectPrices);
    Filer->WriteInteger(S("PopupPosition"), int(fPopupPosition));
    Filer->WriteInteger(S("DefaultDuration"), fDefaultDuration);
    Filer->WriteInteger(S("MinimumDuration"), fMinimumDuration);
    Filer->WriteInteger(S("MinimumSyncInterval"), fMinimumSyncInterval);
    Filer->WriteInteger(S("ReminderInterval"), fReminderInterval);
    Filer->WriteInteger(S("IdleReminderTimeOut"), fIdleReminderTimeOut);
    Filer->WriteInteger(S("InactiveTimerColor"), int(fInactiveTimerColor));
    Filer->WriteBool(S("ResetInactiveTimerColor"), fResetInactiveTimerColor);
    Filer->WriteString(S("Currency"), fCurrency);
    Filer->WriteBool(S("KeepDuration"), fKeepDuration);
    Filer->WriteInteger(S("ReportPeriod"), int(fReportPeriod));
    Filer->WriteInteger(S("DecimalResolution"), fDecimalResolution);
    Filer->WriteBool(S("InformProjectUsers"), fInformProjectUsers);
    Filer->WriteBool(S("StartDefaultTask"), fStartDefaultTask);
    Filer->WriteInteger(S("GridFontSize"), fGridFontSize);
    Filer->WriteString(S("GridFontName"), fGridFontName);
    Filer->WriteInteger(S("SortMode"), int(fSortMode));
    TTreeFilerNode* popup = ListNode(Filer, S("Popup"));
    // The window knows where the user left it; where positions cannot be read the stored one stays.
    if (fDA) {
        int left = 0, top = 0;
        if (fPopupPosition == dapCustom && fDA->CurrentPosition(left, top))
            SetPopupBounds(left, top);
        if (fDA->TimeWindowPosition(left, top))
            SetTimePopupBounds(left, top);
    }
    if (fPopupPosition == dapCustom) {
        popup->WriteInteger(S("Left"), fPopupLeft);
        popup->WriteInteger(S("Top"), fPopupTop);
    }
    TTreeFilerNode* timePopup = ListNode(Filer, S("TimePopup"));
    timePopup->WriteInteger(S("Left"), fTimePopupLeft);
    timePopup->WriteInteger(S("Top"), fTimePopupTop);
    Filer->WriteInteger(S("BackupInterval"), int(fBackupInterval));
    Filer->WriteString(S("CloudEmail"), fCloudEmail);
    // Only the encrypted form reaches the file.
    Filer->WriteString(S("CloudHash"), EncryptString(fCloudPassword));
    Filer->WriteInteger(S("CloudUserID"), fCloudUserID);
    Filer->WriteInteger(S("CloudConnectionMode"), int(fCloudConnectionMode));
}

void TZentavo::ReadFromFiler(TTreeFilerNode* Filer)
{
    SetUserText(Filer->ReadString(S("User"), QString()));
    SetLastText(Filer->ReadString(S("Last"), LastText()));
    fCurrency = Filer->ReadString(S("Currency"), fCurrency);

    std::unique_ptr<TTreeFilerNode> missing;
    fTasks->ReadFromFiler(MutableSubNode(Filer, S("Tasks"), missing));
    fStatuses->ReadFromFiler(MutableSubNode(Filer, S("Status"), missing));
    fStatuses->Fix();
    fStatuses->Reindex();
    // The projects still hold the old clients until they are read again.
    for (TZentavoProject* project : *fProjects)
        project->ClearClientCache();
    fClients->ReadFromFiler(MutableSubNode(Filer, S("Clients"), missing));
    fProjects->ReadFromFiler(MutableSubNode(Filer, S("Projects"), missing));
    ReadInvoicesFromFiler(MutableSubNode(Filer, S("Invoices"), missing));
    fReportConfigs->ReadFromFiler(MutableSubNode(Filer, S("Report"), missing));

    fShowPrices = Filer->ReadBool(S("ShowPrices"), false);
    fShowProjectPrices = Filer->ReadBool(S("ShowProjectPrices"), false);
    const TJvDesktopAlertPosition position =
        ReadEnum(Filer, S("PopupPosition"), int(dapActiveFormBottomRight) + 1, dapBottomRight);
    fDefaultDuration = Filer->ReadInteger(S("DefaultDuration"), 60);
    fMinimumDuration = Filer->ReadInteger(S("MinimumDuration"), 1);
    fMinimumSyncInterval = Filer->ReadInteger(S("MinimumSyncInterval"), 1);
    fReminderInterval = Filer->ReadInteger(S("ReminderInterval"), 0);
    fIdleReminderTimeOut = Filer->ReadInteger(S("IdleReminderTimeOut"), 5);
    fInactiveTimerColor = TColor(quint32(Filer->ReadInteger(S("InactiveTimerColor"), 0xF5F5F5)));
    fResetInactiveTimerColor = Filer->ReadBool(S("ResetInactiveTimerColor"), true);
    if (Filer->FindNode(S("KeepDuration")))
        fKeepDuration = Filer->ReadBool(S("KeepDuration"), false);
    else
        fKeepDuration = !Filer->ReadBool(S("KeepOutTime"), true);
    fReportPeriod = ReadEnum(Filer, S("ReportPeriod"), int(ptYear) + 1, ptpNone);
    fDecimalResolution = Filer->ReadInteger(S("DecimalResolution"), 2);
    fInformProjectUsers = Filer->ReadBool(S("InformProjectUsers"), true);
    fStartDefaultTask = Filer->ReadBool(S("StartDefaultTask"), false);
    fGridFontSize = Filer->ReadInteger(S("GridFontSize"), 0);
    fGridFontName = Filer->ReadString(S("GridFontName"), QString());
    fSortMode = ReadEnum(Filer, S("SortMode"), int(smTime) + 1, smNone);

    const TTreeFilerNode* popup = SubNode(Filer, S("Popup"));
    if (position == dapCustom && popup->FindNode(S("Left")))
        SetPopupBounds(popup->ReadInteger(S("Left"), 0), popup->ReadInteger(S("Top"), 0));
    fPopupPosition = position;
    if (fDA)
        fDA->SetPosition(position, fPopupLeft, fPopupTop, position == dapCustom);
    const TTreeFilerNode* timePopup = SubNode(Filer, S("TimePopup"));
    if (timePopup->FindNode(S("Left")))
        SetTimePopupBounds(timePopup->ReadInteger(S("Left"), -1), timePopup->ReadInteger(S("Top"), -1));
    if (fDA && timePopup->FindNode(S("Left")))
        fDA->SetTimeWindowPosition(fTimePopupLeft, fTimePopupTop);
    fBackupInterval = ReadEnum(Filer, S("BackupInterval"), int(pbiNone) + 1, pbiDay);

    fCloudEmail = Filer->ReadString(S("CloudEmail"), QString());
    const QString hash = Filer->ReadString(S("CloudHash"), QString());
    fCloudPassword = !hash.isEmpty() ? DecryptString(hash) : Filer->ReadString(S("CloudPassword"), fCloudPassword);
    fCloudUserID = Filer->ReadInteger(S("CloudUserID"), 0);
    if (!fCloudEmail.isEmpty() && !fCloudPassword.isEmpty())
        fCloudConnectionMode = Filer->ReadBool(S("CloudConnectionAllowed"), true) ? cmConnected : cmDisconnectedByError;
    else
        fCloudConnectionMode = cmNoCloud;
    fCloudConnectionMode = ReadEnum(Filer, S("CloudConnectionMode"), int(cmDisconnectedByError) + 1, fCloudConnectionMode);
}
