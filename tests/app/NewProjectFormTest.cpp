/*
 * Tests the new-project dialog, and the project actions that pick which cloud projects are kept
 * here, against the local cloud service. The fixture points the registry and the cloud settings at
 * a scratch folder and builds a fresh root. It adds two users of one group and two projects of the
 * first user, signs the root in as that user and links a local project to one of the two. Listed
 * opens a dialog and waits for its listing of the account's projects. Type sets text and emits
 * textEdited as typing would. LastBody reads the JSON body of the newest request of a method, and
 * dialogs.Asked holds each question the code showed.
 */
#include "app/projects/ProjectActions.h"
#include "app/projects/ProjectDialogs.h"

#include "cloud/json/JSON.h"
#include "cloud/sync/ZentavoCloud.h"
#include "grid/FloatGrid.h"
#include "model/Zentavo.h"
#include "platform/Registry.h"
#include "tests/cloud/CloudTestService.h"
#include "tests/grid/FakeGridDialogs.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The local service with two users of one group and a project of each; the root signed in as A.
class NewProjectFormTest : public CloudServiceTest
{
protected:
    void SetUp() override
    {
        CloudServiceTest::SetUp();
        // The registry file is swapped for one in the scratch folder, and TearDown restores the
        // saved name, so remembered dialog choices stay within this test.
        savedRegistry = TRegistry::FileName();
        TRegistry::SetFileName(dir.filePath("Registry.ini"));
        SetCloudURL(service->URL());
        SetCloudAuthOverride(QString(), QString());
        SetCloudVersion(QStringLiteral("2.0.0"));
        SetCloudDataFolder(dir.path());
        // The old root is freed and a new one created after the cloud settings above are in place.
        FreeZentavo();
        root = GetZentavo();
        // Emptied so the only local project is the one linked to "here" below.
        root->Projects()->Clear();
        const int group = service->AddGroup(QStringLiteral("Team"));
        userA = service->AddUser(QStringLiteral("a@example.com"), QStringLiteral("secretA"), 1, group, QStringLiteral("Anna"));
        userB = service->AddUser(QStringLiteral("b@example.com"), QStringLiteral("secretB"), 1, group, QStringLiteral("Ben"));
        here = service->AddProject(QStringLiteral("a@example.com"), QStringLiteral("Already here"));
        there = service->AddProject(QStringLiteral("a@example.com"), QStringLiteral("Garden"));
        root->SetCloudEmail(QStringLiteral("a@example.com"));
        root->SetCloudPassword(QStringLiteral("secretA"));
        root->SetCloudConnectionMode(cmConnected);
        ASSERT_EQ(TZentavoCloud::Validate(QStringLiteral("a@example.com"), QStringLiteral("secretA")), 0);
        // Linked to the service project "here" through its dbID, so listings treat that project as
        // already present.
        TZentavoProject* local = root->Projects()->Add();
        local->SetName(QStringLiteral("Already here"));
        local->SetdbID(here);
    }
    void TearDown() override
    {
        CloudServiceTest::TearDown();
        FreeZentavo();
        ClearCloudAccount();
        SetCloudDataFolder(QString());
        TRegistry::SetFileName(savedRegistry);
    }

    // A dialog whose listing has arrived.
    std::unique_ptr<TNewProjectForm> Listed()
    {
        auto form = std::make_unique<TNewProjectForm>(root);
        // Prepare(true) starts the listing. The wait uses EXPECT, so on a timeout the dialog is
        // still returned and later checks report what is missing.
        form->Prepare(true);
        EXPECT_TRUE(WaitUntil([&] { return form->ListingArrived(); }));
        return form;
    }
    static void Type(QLineEdit* Edit, const QString& Text)
    {
        Edit->setText(Text);
        // setText alone does not emit textEdited; emitting it runs the dialog's handlers as user
        // typing would.
        emit Edit->textEdited(Text);
    }
    QJsonObject LastBody(const QString& Method)
    {
        const auto requests = service->Requests();
        // Searches from the newest request back and returns an empty object when no request used
        // that method.
        for (int i = requests.size() - 1; i >= 0; --i)
            if (requests[i].Method == Method)
                return QJsonDocument::fromJson(requests[i].Body).object();
        return {};
    }

    TZentavo* root = nullptr;
    QString savedRegistry;
    // Server ids filled in by SetUp; 0 until then.
    int userA = 0, userB = 0, here = 0, there = 0;
    TFakeGridDialogs dialogs;
};

}  // namespace

TEST_F(NewProjectFormTest, LinkingListsOnlyProjectsNotHere)
{
    auto form = Listed();
    // Only "Garden" is offered: "Already here" is already linked to a local project.
    ASSERT_EQ(form->cbCloudProjects->count(), 1);
    EXPECT_EQ(form->cbCloudProjects->itemText(0), "Garden");
    EXPECT_TRUE(form->rbLink->isEnabled());
    EXPECT_TRUE(form->rbLocal->isChecked());
    EXPECT_FALSE(form->btnOK->isEnabled());

    // Choosing an item names the project after it; OK links it.
    form->cbCloudProjects->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so it is emitted by hand as a user's choice would
    // be.
    emit form->cbCloudProjects->activated(0);
    EXPECT_TRUE(form->rbLink->isChecked());
    EXPECT_EQ(form->edProjectName->text(), "Garden");
    EXPECT_TRUE(form->btnOK->isEnabled());
    ASSERT_TRUE(form->Accept());
    EXPECT_EQ(form->fProjectID, there);
    EXPECT_EQ(form->fProjectName, "Garden");

    // The choice is remembered for the next dialog.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TNewProjectForm::RegistryKey, false));
    // After linking, the stored AddProject value is 2, and the next dialog opens with the link
    // choice checked.
    EXPECT_EQ(reg.ReadInteger("AddProject", -1), 2);
    auto next = Listed();
    EXPECT_TRUE(next->rbLink->isChecked());
}

TEST_F(NewProjectFormTest, EmptyProjectsGetAStarAndTheUsersGrid)
{
    TNewProjectForm form(root);
    auto list = std::make_unique<TZentavoProjectInfoList>();
    // ListingDone is fed directly with no request. "Empty one" gains a star, "Mine" carries here's
    // id and is left out as already linked, and the users grid gets a header row plus the two
    // names.
    list->Add(std::make_unique<TZentavoProjectInfo>(TZentavoProjectInfo{"Empty one", 501, 0xFF, 0, -1, 0}));
    list->Add(std::make_unique<TZentavoProjectInfo>(TZentavoProjectInfo{"Full one", 502, 0xFF00, 0, 3, 0}));
    list->Add(std::make_unique<TZentavoProjectInfo>(TZentavoProjectInfo{"Mine", here, 0, 0, 1, 0}));
    form.ListingDone(0, std::move(list), {"Anna", "Ben"}, {userA, userB});
    ASSERT_EQ(form.cbCloudProjects->count(), 2);
    EXPECT_EQ(form.cbCloudProjects->itemText(0), "Empty one*");
    EXPECT_EQ(form.cbCloudProjects->itemText(1), "Full one");
    EXPECT_EQ(form.fgUsers->RowCount(), 3);
    EXPECT_EQ(form.fgUsers->GetValueAsString("Name", 2), "Ben");

    // A failed listing leaves only the local choice.
    TNewProjectForm failed(root);
    // A negative result with no list disables both cloud choices and falls back to the local one.
    failed.ListingDone(-3, nullptr, {}, {});
    EXPECT_FALSE(failed.rbNewCloud->isEnabled());
    EXPECT_FALSE(failed.rbLink->isEnabled());
    EXPECT_TRUE(failed.rbLocal->isChecked());
}

TEST_F(NewProjectFormTest, NameCopyRules)
{
    // Only a remote name typed: the project name follows it.
    {
        auto form = Listed();
        // Typing only a remote name selects the new cloud project and copies the name into the
        // project name.
        Type(form->edRemoteProjectName, "Roof");
        EXPECT_TRUE(form->rbNewCloud->isChecked());
        EXPECT_EQ(form->edProjectName->text(), "Roof");
        EXPECT_TRUE(form->btnOK->isEnabled());
        EXPECT_TRUE(form->btnUsers->isEnabled());
    }
    // A project name typed first keeps the two apart from then on.
    {
        auto form = Listed();
        // The project name typed first is copied into the remote name, but once the remote name is
        // typed on its own, neither field follows the other any more.
        Type(form->edProjectName, "Kitchen");
        EXPECT_EQ(form->edRemoteProjectName->text(), "Kitchen");
        EXPECT_TRUE(form->btnOK->isEnabled());
        Type(form->edRemoteProjectName, "Kitchen (shared)");
        EXPECT_EQ(form->edProjectName->text(), "Kitchen");
        Type(form->edProjectName, "Kitchen 2");
        EXPECT_EQ(form->edRemoteProjectName->text(), "Kitchen (shared)");
    }
    // An empty remote name for a new cloud project leaves OK off.
    {
        auto form = Listed();
        Type(form->edProjectName, "Local name");
        form->rbNewCloud->setChecked(true);
        Type(form->edRemoteProjectName, "");
        EXPECT_FALSE(form->btnOK->isEnabled());
    }
    // Without the cloud only a local project can be made.
    {
        TNewProjectForm form(root);
        // Prepare(false) starts no listing, and Accept then gives project ID 0.
        form.Prepare(false);
        EXPECT_FALSE(form.rbNewCloud->isEnabled());
        EXPECT_FALSE(form.edRemoteProjectName->isEnabled());
        EXPECT_FALSE(form.rbLink->isEnabled());
        Type(form.edProjectName, "Offline");
        ASSERT_TRUE(form.Accept());
        EXPECT_EQ(form.fProjectID, 0);
        EXPECT_EQ(form.fProjectName, "Offline");
    }
}

TEST_F(NewProjectFormTest, NewCloudProjectSendsMembersAndRefusedNamesKeepTheDialog)
{
    auto form = Listed();
    ASSERT_EQ(form->fgUsers->RowCount(), 3);  // header, Anna, Ben
    // Ben's row is looked up rather than assumed, because the grid's row order is not fixed.
    int benRow = form->fgUsers->GetValueAsString("Name", 1) == "Ben" ? 1 : 2;
    form->fgUsers->SetValueAsBool("Select", benRow, true);
    form->fgUsers->SetValueAsInteger("Rights", benRow, 4);  // Moderator
    form->fgUsers->SetValueAsInteger("Prices", benRow, 2);  // Hide
    form->fgUsers->SetValueAsBool("Invoicer", benRow, true);
    form->fgUsers->SetValueAsBool("Inform", benRow, true);

    // A name the account already uses, in any case, also one linked here, is refused.
    Type(form->edRemoteProjectName, "already HERE");
    EXPECT_FALSE(form->Accept());
    EXPECT_EQ(dialogs.Asked.back(), "Remote project name already exist");

    Type(form->edRemoteProjectName, "Roof");
    ASSERT_TRUE(form->Accept());
    EXPECT_GT(form->fProjectID, 0);
    EXPECT_EQ(form->fProjectName, "Roof");
    const QJsonObject body = LastBody("addProject");
    EXPECT_EQ(body.value("projectname").toString(), "Roof");
    const QJsonArray users = body.value("Users").toArray();
    // Only selected users are sent, so Anna, never ticked, is absent.
    ASSERT_EQ(users.size(), 1);
    const QJsonObject ben = users[0].toObject();
    EXPECT_EQ(ben.value("ID").toInt(), userB);
    // Rights 4 maps through NewProjectRightsCode to 10, the last entry of the table checked in
    // CloudSettingsPerPriceChoice.
    EXPECT_EQ(ben.value("options").toInt(), 10);
    EXPECT_EQ(ben.value("cloudSettings").toString(), NewProjectCloudSettings(2, true));
    EXPECT_TRUE(ben.value("inform").toBool());

    // The service refusing: its text is shown and the dialog stays.
    service->SetCannedAnswer("addProject", "-4");
    Type(form->edRemoteProjectName, "Another");
    EXPECT_FALSE(form->Accept());
    EXPECT_EQ(dialogs.Asked.back(), "Remote project name could not be created: " + TZentavoCloud::CodeStr(-4));
}

TEST_F(NewProjectFormTest, CloudSettingsPerPriceChoice)
{
    struct Case
    {
        int Prices;
        TZentavoPriceOption Option;
        TZentavoPriceUsage Usage;
    };
    // Each price choice from 0 to 2 must yield its option and usage, and with the Invoicer flag
    // false none may be an invoicer.
    for (const Case& c : {Case{0, poPrice, puDefault}, Case{1, poPrice, puReadonly}, Case{2, poNone, puReadonly}})
    {
        auto s = TZentavoCloudSettings::CreateAs(NewProjectCloudSettings(c.Prices, false));
        EXPECT_EQ(s->PriceOption(), c.Option);
        EXPECT_EQ(s->PriceUsage(), c.Usage);
        EXPECT_FALSE(s->Invoicer());
    }
    const int codes[] = {3, 2, 4, 5, 10};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(NewProjectRightsCode(i), codes[i]);
}

TEST_F(NewProjectFormTest, ListingAfterTheDialogClosedIsDropped)
{
    // Closing the gate holds the service's answers, so the listing is still in flight when the
    // dialog is destroyed at the end of the scope.
    service->CloseGate();
    {
        TNewProjectForm form(root);
        form.Prepare(true);
        ASSERT_TRUE(service->WaitForRequests(1, 120000));
    }
    service->OpenGate();
    // The answer arrives for a form that is gone: nothing may touch it.
    EXPECT_TRUE(WaitUntil([] { return TZentavoCloud::ThreadQueueCount() == 0; }));
    for (int i = 0; i < 20; ++i)
    {
        CheckSynchronize(10);
        QCoreApplication::processEvents();
    }
}

TEST_F(NewProjectFormTest, SelectCloudProjectsKeepsPickedAndUnsentAndInvoiced)
{
    TZentavoProject* already = root->Projects()->GetByID(here);
    ASSERT_NE(already, nullptr);
    const int gone = service->AddProject("a@example.com", "Gone");
    const int unsent = service->AddProject("a@example.com", "Unsent");
    // Both extra service projects are linked here; only "Unsent" has modified work, which must be
    // uploaded before the project may go.
    TZentavoProject* goneHere = root->Projects()->Add();
    goneHere->SetName("Gone");
    goneHere->SetdbID(gone);
    TZentavoProject* unsentHere = root->Projects()->Add();
    unsentHere->SetName("Unsent");
    unsentHere->SetdbID(unsent);
    TZentavoActivity* a = unsentHere->Activities()->Add(true);
    a->SetStartTime(46000.25);
    a->SetEndTime(46000.5);
    a->SetModified();

    TProjectActions actions(root);
    // The upload fails for everyone: the modified project must stay.
    actions.UploadAll = [] { return -3; };
    std::vector<int> offered;
    // Records every project offered, then keeps "here" and "there". Four are offered: the two made
    // in SetUp plus "Gone" and "Unsent".
    actions.PickCloudProjects = [&](TZentavoProjectInfoList* List) {
        for (const TZentavoProjectInfo* p : *List)
            offered.push_back(p->dbID);
        // Keep "Already here" and "Garden"; move the others out.
        for (int i = List->Count() - 1; i >= 0; --i)
            if (List->Items(i)->dbID != here && List->Items(i)->dbID != there)
                List->Delete(i);
        return true;
    };
    std::vector<TZentavoProject*> queued;
    actions.QueueFullSync = [&](const std::vector<TZentavoProject*>& P) { queued = P; };
    ASSERT_TRUE(actions.SelectCloudProjects());
    EXPECT_EQ(offered.size(), 4u);
    // "Gone" is removed; "Unsent" stays because its upload failed, and "Garden", new here, is the
    // only project queued for a full sync.
    EXPECT_NE(root->Projects()->GetByID(here), nullptr);
    EXPECT_EQ(root->Projects()->GetByID(gone), nullptr);
    EXPECT_NE(root->Projects()->GetByID(unsent), nullptr);
    TZentavoProject* garden = root->Projects()->GetByID(there);
    ASSERT_NE(garden, nullptr);
    EXPECT_EQ(garden->Name(), "Garden");
    EXPECT_EQ(queued, std::vector<TZentavoProject*>{garden});
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0], "Project \"Unsent\" could not be sent to the cloud: " + TZentavoCloud::CodeStr(-3));
}

TEST_F(NewProjectFormTest, SelectCloudProjectsUploadsFirstAndKeepsDraftInvoiced)
{
    const int billed = service->AddProject("a@example.com", "Billed");
    TZentavoProject* billedHere = root->Projects()->Add();
    billedHere->SetName("Billed");
    billedHere->SetdbID(billed);
    struct Links : IZentavoInvoiceLinks
    {
        void ReleaseProject(TZentavoProject*) override {}
        bool IsOpenInvoice(const QString& Number) const override { return Number == "D-1"; }
        bool IsClientNumberFrozen(const QString&) const override { return false; }
        bool IsClientNumberKept(const QString&) const override { return false; }
        void ClientDeleted(const TZentavoClient&) override {}
        void ClientNumberChanged(const QString&, const QString&) override {}
    };
    auto links = std::make_shared<Links>();
    // The aliasing shared_ptr shares ownership of links but points at null, so the root gets no
    // invoice list while links stays alive as its invoice links.
    root->SetInvoices(std::shared_ptr<TZentavoInvoiceList>(links, nullptr), links.get());
    // An entry the service holds (it has a server id): nothing of it is sent again.
    TZentavoActivity* a = billedHere->Activities()->Add(true);
    // Its server id marks the entry as one the service holds, and the invoice number matches the
    // draft that IsOpenInvoice reports as open.
    a->SetdbID(4711);
    a->SetStartTime(46000.25);
    a->SetEndTime(46000.5);
    a->SetInvoiceNumber("D-1");
    // Pending work of a kept project goes up before the account's list is read.
    TZentavoActivity* pending = root->Projects()->GetByID(here)->Activities()->Add(true);
    pending->SetStartTime(46000.25);
    pending->SetEndTime(46000.5);
    pending->SetModified();

    TProjectActions actions(root);
    // Keeps only "here", so "Billed" would be removed if nothing held it.
    actions.PickCloudProjects = [&](TZentavoProjectInfoList* List) {
        for (int i = List->Count() - 1; i >= 0; --i)
            if (List->Items(i)->dbID != here)
                List->Delete(i);
        return true;
    };
    actions.QueueFullSync = [](const std::vector<TZentavoProject*>&) {};
    // Cleared so the order check below sees only the requests of this call.
    service->ClearRequests();
    ASSERT_TRUE(actions.SelectCloudProjects());
    QStringList methods;
    for (const auto& r : service->Requests())
        methods << r.Method;
    ASSERT_GE(methods.indexOf("Retrieve"), 0);
    EXPECT_LT(methods.indexOf("Retrieve"), methods.indexOf("listProjects"));
    // The draft invoice keeps "Billed" here as the same object, and the note is both stored on the
    // project and shown once.
    ASSERT_EQ(root->Projects()->GetByID(billed), billedHere);
    const QString note = "Project has draft invoices attached, so this project is not removed. Please manually remove "
                         "project or make available offline";
    EXPECT_EQ(billedHere->LastSyncInfo(), note);
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0], "Project \"Billed\": " + note);

    // Cancel in the picker changes nothing.
    dialogs.Asked.clear();
    // A cancelled picker makes SelectCloudProjects return false, removes nothing and shows no
    // message.
    actions.PickCloudProjects = [](TZentavoProjectInfoList*) { return false; };
    EXPECT_FALSE(actions.SelectCloudProjects());
    EXPECT_NE(root->Projects()->GetByID(billed), nullptr);
    EXPECT_TRUE(dialogs.Asked.empty());
}
