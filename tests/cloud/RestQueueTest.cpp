#include "CloudTestService.h"

#include <QStringList>

#include <atomic>
#include <mutex>

namespace {

QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(nothing raised)");
}

// Records what the worker does with its requests.
struct TJournal
{
    void Add(const QString& s)
    {
        std::lock_guard lock(m);
        lines << s;
    }
    QStringList Lines()
    {
        std::lock_guard lock(m);
        return lines;
    }
    std::mutex m;
    QStringList lines;
};

class TRecordedRequest : public TZTAVRestObj
{
public:
    TRecordedRequest(TJournal& j, QString name, bool before, bool after) : fJ(j), fName(std::move(name))
    {
        fDoPerformBefore = before;
        fDoPerformAfter = after;
    }
    ~TRecordedRequest() override { fJ.Add(fName + QStringLiteral(" freed")); }
    void PerformBefore() override { fJ.Add(fName + (IsMainThread() ? " before main" : " before worker")); }
    void Perform() override
    {
        fJ.Add(fName + (IsMainThread() ? " perform main" : " perform worker"));
        if (FailPerform)
            throw Exception(QStringLiteral("no network"));
    }
    void PerformAfter(bool Failed) override
    {
        fJ.Add(fName + QStringLiteral(" after ") + (Failed ? QStringLiteral("failed ") : QString()) + fExceptionMsg);
        if (RaiseAfter)
            throw Exception(QStringLiteral("after raised"));
    }
    bool FailPerform = false;
    bool RaiseAfter = false;
    std::function<void()> Before;

private:
    TJournal& fJ;
    QString fName;
};

class TFakeWaitUI : public TRestWaitUI
{
public:
    void SetHourglass() override { ++hourglass; }
    void RestoreCursor() override { ++restored; }
    void ShowWaitDialog() override { ++shown; ++depth; }
    void HideWaitDialog() override { --depth; }
    void ProcessMessages() override
    {
        TRestWaitUI::ProcessMessages();
        if (OnStep)
            OnStep();
    }
    int hourglass = 0, restored = 0, shown = 0, depth = 0;
    std::function<void()> OnStep;
};

class RestQueueTest : public CloudServiceTest
{
protected:
    void SetUp() override
    {
        CloudServiceTest::SetUp();
        SetRestWaitUI(&ui);
        service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 10);
    }
    void TearDown() override
    {
        CloudServiceTest::TearDown();
        SetRestWaitUI(nullptr);
    }
    TFakeWaitUI ui;
    TJournal journal;
};

TEST_F(RestQueueTest, RequestsRunInOrderWithTheirMainThreadSteps)
{
    auto first = std::make_unique<TRecordedRequest>(journal, "a", true, true);
    auto second = std::make_unique<TRecordedRequest>(journal, "b", false, true);
    second->FailPerform = true;
    auto third = std::make_unique<TRecordedRequest>(journal, "c", false, true);
    third->RaiseAfter = true;
    auto fourth = std::make_unique<TRecordedRequest>(journal, "d", false, false);
    TZTAVRestThread::Enqueue(std::move(first));
    TZTAVRestThread::Enqueue(std::move(second));
    TZTAVRestThread::Enqueue(std::move(third));
    TZTAVRestThread::Enqueue(std::move(fourth));
    ASSERT_TRUE(WaitUntil([&] { return journal.Lines().contains(QStringLiteral("d freed")); }));
    EXPECT_EQ(journal.Lines(), (QStringList{"a before main", "a perform worker", "a after ", "a freed",
                                            "b perform worker", "b after failed no network", "b freed",
                                            "c perform worker", "c after ", "c freed",
                                            "d perform worker", "d freed"}));
    EXPECT_EQ(TZTAVRestThread::QueueCount(), 0);
}

TEST_F(RestQueueTest, SafeTerminateFreesQueuedRequestsUnrunAndRefusesLaterCalls)
{
    // Hold the worker in a blocking call so that the next three stay queued.
    auto client = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"), true);
    service->CloseGate();
    bool queued = false;
    ui.OnStep = [&] {
        if (!queued && service->Requests().size() == 1) {
            queued = true;
            for (const char* n : {"x", "y", "z"})
                TZTAVRestThread::Enqueue(std::make_unique<TRecordedRequest>(journal, n, true, true));
            EXPECT_EQ(TZTAVRestThread::QueueCount(), 3);
            TZTAVRestThread::SafeTerminate(true, false);
        }
    };
    // The transfer under way ends with the worker, although the service still holds the answer.
    auto echo = client->Echo(QStringLiteral("held"));
    service->OpenGate();
    EXPECT_TRUE(IsErrorJSON(echo.get()));
    EXPECT_EQ(echo->AsInteger(), -1);
    TZTAVRestThread::SafeTerminate(true, true);
    EXPECT_EQ(TZTAVRestThread::State(), TZTAVRestThread::stEnded);
    EXPECT_EQ(journal.Lines(), (QStringList{"x freed", "y freed", "z freed"}));

    const int before = service->Requests().size();
    EXPECT_TRUE(ErrorOf([&] { client->Echo(QStringLiteral("late")); }).startsWith(QStringLiteral("Rest call EchoJSON failed : ")));
    EXPECT_EQ(service->Requests().size(), before);
    TZTAVRestThread::Enqueue(std::make_unique<TRecordedRequest>(journal, "late", true, true));
    EXPECT_EQ(journal.Lines().last(), QStringLiteral("late freed"));
}

TEST_F(RestQueueTest, WaitShowsHourglassThenDialog)
{
    QStringList debug;
    TZTAVRestClient::SetDebugHook([&](void*, const QString& t) { debug << t; });
    auto client = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"), true);

    // Quick: nothing within 50 ms.
    service->AddUser(QStringLiteral("bob@example.org"), QStringLiteral("pw"), 10);
    client->Echo(QStringLiteral("quick"));
    // The answer may or may not beat the first step on a loaded machine; the dialog never shows.
    EXPECT_EQ(ui.shown, 0);
    EXPECT_EQ(ui.restored, ui.hourglass > 0 ? 1 : 0);

    // Held until the dialog is up at the 60th step, with a nested call started meanwhile.
    ui = TFakeWaitUI();
    service->CloseGate();
    bool nestedDone = false;
    int depthDuringNested = -1;
    bool nestedStarted = false;
    ui.OnStep = [&] {
        if (ui.shown == 1 && !nestedStarted) {
            nestedStarted = true;
            // Runs while the outer call waits; its own wait must not close the outer dialog.
            service->SetCannedAnswer(QStringLiteral("getMessages"), "[]");
            service->OpenGate();
            auto nested = Client(QStringLiteral("bob@example.org"), QStringLiteral("pw"), true);
            EXPECT_EQ(ErrorOf([&] { nested->getMessages(); }), QStringLiteral("(nothing raised)"));
            nestedDone = true;
            depthDuringNested = ui.depth;
        }
    };
    QElapsedTimer t;
    t.start();
    auto held = client->Echo(QStringLiteral("held"));
    // The nested call queued behind the held one; both ended.
    EXPECT_TRUE(nestedDone);
    EXPECT_EQ(held->ReadString(QStringLiteral("return")), QStringLiteral("held"));
    EXPECT_GE(ui.hourglass, 60);
    EXPECT_EQ(ui.shown, 1);
    EXPECT_EQ(depthDuringNested, 1);
    EXPECT_EQ(ui.depth, 0);
    // Once per wait that showed the hourglass (the nested one may have been quick).
    EXPECT_GE(ui.restored, 1);
    EXPECT_LE(ui.restored, 2);
    EXPECT_GE(t.elapsed(), 2900);

    ASSERT_TRUE(WaitUntil([&] { return debug.count(QStringLiteral("_Done")) == 3; })) << debug.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(debug.first(), QStringLiteral("Call EchoJSON... "));
    EXPECT_TRUE(debug.contains(QStringLiteral("Call getMessages... ")));
    for (const QString& line : debug)
        EXPECT_FALSE(line.contains(CloudPasswordHash(QStringLiteral("pw"), 1)));
}

TEST_F(RestQueueTest, FailedCallReachesTheCallerAsException)
{
    QStringList debug;
    TZTAVRestClient::SetDebugHook([&](void*, const QString& t) { debug << t; });
    auto a = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"));  // a direct client, as on the worker
    auto queued = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"), true);
    service->CloseGate();
    std::thread running([&] { a->Echo(QStringLiteral("first")); });
    ASSERT_TRUE(service->WaitForRequests(1, 120000));
    EXPECT_EQ(ErrorOf([&] { queued->Echo(QStringLiteral("second")); }),
              QStringLiteral("Rest call EchoJSON failed : Cannot call simultaniously"));
    service->OpenGate();
    running.join();
    // The call itself completed (with the exception handed over), so its last step reports done.
    ASSERT_TRUE(WaitUntil([&] { return debug.count(QStringLiteral("_Done")) == 1; }));
    EXPECT_EQ(debug.first(), QStringLiteral("Call EchoJSON... "));
}

TEST_F(RestQueueTest, WorkerToldToEndAtOnceStillEnds)
{
    TZTAVRestThread::SafeTerminate(true, true);
    for (int i = 0; i < 20; ++i) {
        TZTAVRestThread::StartWorker();
        TZTAVRestThread::SafeTerminate(true, true);
        ASSERT_EQ(TZTAVRestThread::State(), TZTAVRestThread::stEnded);
        EXPECT_FALSE(TZTAVRestThread::Accepting());
    }
}

// A main-thread step that makes a blocking call: the worker waits on that step.
class TBlockingBefore : public TZTAVRestObj
{
public:
    explicit TBlockingBefore(TZTAVRestClient* c, QString& out) : fClient(c), fOut(out) { fDoPerformBefore = true; }
    void PerformBefore() override { fOut = fClient->Echo(QStringLiteral("inside"))->ReadString(QStringLiteral("return")); }

private:
    TZTAVRestClient* fClient;
    QString& fOut;
};

TEST_F(RestQueueTest, BlockingCallInsideAMainThreadStepCompletes)
{
    auto client = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"), true);
    QString out;
    TZTAVRestThread::Enqueue(std::make_unique<TBlockingBefore>(client.get(), out));
    ASSERT_TRUE(WaitUntil([&] { return !out.isEmpty(); }));
    EXPECT_EQ(out, QStringLiteral("inside"));
    // The worker goes on afterwards.
    EXPECT_EQ(client->Echo(QStringLiteral("after"))->ReadString(QStringLiteral("return")), QStringLiteral("after"));
}

} // namespace
