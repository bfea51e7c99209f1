/*
 * Tests the main form's cloud full refresh against a fake service and fake grid dialogs. The first
 * test covers declining the confirmation and the disconnected case, where nothing is asked. The
 * second accepts and follows a full sync: the progress dialog and sync indicator appear, then
 * everything is torn down when the completion callback fires.
 */
#include "MainFormServiceFixture.h"

#include "../grid/FakeGridDialogs.h"
#include "app/mainwindow/CloudRefreshDialog.h"
#include "controls/Indicator.h"
#include "controls/VistaProBar.h"

#include <QApplication>
#include <QLabel>

namespace {

TEST_F(MainFormServiceTest, CloudFullRefreshAsksAndNoQueuesNothing)
{
    TFakeGridDialogs dialogs;
    // Declining the confirmation must stop the refresh before any request is queued.
    dialogs.Answer = TGridDialogs::gaNo;
    // Draining earlier REST traffic before clearing requests keeps it from being counted below.
    WaitUntil([] { return TZTAVRestThread::QueueCount() == 0; });
    service->ClearRequests();
    form->CloudFullRefresh();
    ASSERT_EQ(dialogs.Asked, std::vector<QString>{"Start updating all cloud projects? This may take a while..."});
    EXPECT_EQ(form->CloudRefreshDialog(), nullptr);
    // The condition is never true, so this only pumps events for 200 ms, giving a wrongly queued
    // Retrieve time to show up.
    WaitUntil([] { return false; }, 200);
    EXPECT_EQ(Count(QStringLiteral("Retrieve")), 0);

    // Without a connection nothing is even asked.
    root->SetCloudConnectionMode(cmDisconnected);
    form->CloudFullRefresh();
    // The count stays at one because a disconnected refresh returns before asking.
    EXPECT_EQ(dialogs.Asked.size(), 1u);
}

TEST_F(MainFormServiceTest, CloudFullRefreshRunsAFullSyncUnderTheProgressWindow)
{
    TFakeGridDialogs dialogs;
    const int shared = service->AddProject(QStringLiteral("a@example.com"), QStringLiteral("Shared"));
    const int other = service->AddProject(QStringLiteral("a@example.com"), QStringLiteral("Other"));
    for (int id : {shared, other}) {
        TZentavoProject* p = root->Projects()->Add();
        p->SetName(id == shared ? QStringLiteral("Shared") : QStringLiteral("Other"));
        p->SetdbID(id);
    }
    WaitUntil([] { return TZTAVRestThread::QueueCount() == 0; });
    service->ClearRequests();
    // Starting response at 99 lets the check below prove the callback really set it to 0.
    int done = 0, response = 99;
    form->OnCloudFullRefreshDone = [&](int Response) {
        ++done;
        response = Response;
    };
    form->CloudFullRefresh();
    TCloudRefreshDialog* dialog = form->CloudRefreshDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Cloud full refresh in progress"));
    EXPECT_EQ(dialog->Label()->text(), QStringLiteral("Starting..."));
    EXPECT_EQ(dialog->Bar()->Min(), 0);
    // A maximum of 2 matches the two projects added above.
    EXPECT_EQ(dialog->Bar()->Max(), 2);
    EXPECT_TRUE(dialog->Bar()->Marquee());
    EXPECT_TRUE(form->SyncIndicatorVisible());
    EXPECT_TRUE(form->SyncIndicator()->Active());
    // A second request while one runs is not asked again.
    form->CloudFullRefresh();
    EXPECT_EQ(dialogs.Asked.size(), 1u);

    ASSERT_TRUE(WaitUntil([&] { return done > 0; }));
    EXPECT_EQ(response, 0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(form->CloudRefreshDialog(), nullptr);
    EXPECT_FALSE(form->SyncIndicatorVisible());
    EXPECT_FALSE(form->SyncIndicator()->Active());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The last Retrieve request must carry the full sync mode.
    EXPECT_EQ(LastBody(QStringLiteral("Retrieve")).value(QStringLiteral("mode")).toInt(), int(smFull));
    EXPECT_FALSE(root->CloudPerformance().isEmpty());
}

}  // namespace
