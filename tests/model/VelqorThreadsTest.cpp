/*
 * Tests the worker-thread registry. Workers and methods are tied to a registered owner, run off
 * the main thread, and report back through calls that run only when the main thread pumps
 * CheckSynchronize. Each fixture test registers its own owner; teardown unregisters it and pumps
 * until no thread is left, so no worker outlives its test. A shared probe of atomics lets a worker
 * and its test see each other's progress.
 */
#include "model/VelqorThreads.h"

#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Runs main-thread calls until Done holds; False after two minutes (a hang, not a timing check:
// a busy machine may take seconds).
template <typename Pred>
bool PumpUntil(Pred done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Queued main-thread calls run only inside CheckSynchronize, so a wait without it would
        // never see a worker's report.
        CheckSynchronize(20);
    }
    return true;
}

// Shared between a test and its worker, so a worker outliving a failed test touches no stack.
struct TProbe
{
    // Release lets a waiting worker end. Ran, SawTerminate and Deleted record what the worker did,
    // and the last two fields record its completion report.
    std::atomic<bool> Release{false};
    std::atomic<bool> Ran{false};
    std::atomic<bool> SawTerminate{false};
    std::atomic<bool> Deleted{false};
    std::atomic<int> WorkDoneCalls{0};
    std::atomic<bool> WorkDoneInMain{false};
};

class TFakeWorker : public TVelqorWorkerThread
{
public:
    TFakeWorker(void* owner, std::shared_ptr<TProbe> probe, bool waitForRelease)
        : TVelqorWorkerThread(owner), fProbe(std::move(probe)), fWait(waitForRelease)
    {
        // The report captures the probe rather than the worker, and records whether it ran on the
        // main thread.
        OnWorkDone = [p = fProbe](void*) {
            p->WorkDoneCalls++;
            p->WorkDoneInMain = IsMainThread();
        };
    }
    ~TFakeWorker() override { fProbe->Deleted = true; }

protected:
    // A waiting worker polls every 2 ms until it is released or asked to terminate, then records
    // whether termination was asked.
    void Execute() override
    {
        fProbe->Ran = true;
        while (fWait && !fProbe->Release && !Terminated())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        fProbe->SawTerminate = Terminated();
    }

private:
    std::shared_ptr<TProbe> fProbe;
    bool fWait;
};

class VelqorThreads : public ::testing::Test
{
protected:
    void SetUp() override { GetWorkerThreads()->RegisterThreadOwner(&fOwner); }
    // Unregistering first keeps reports from reaching fOwner; pumping then lets the remaining
    // threads finish and leave the count.
    void TearDown() override
    {
        TVelqorWorkerThreads::UnregisterThreadOwner(&fOwner);
        PumpUntil([] { return GetWorkerThreads()->ThreadCount() == 0; });
    }
    int fOwner = 0;
};

}  // namespace

// Execute for an unregistered owner throws 'Owner not registered' and never runs the worker. The
// worker handed over in the unique_ptr is still freed.
TEST_F(VelqorThreads, OwnerMustBeRegistered)
{
    int stranger = 0;
    auto probe = std::make_shared<TProbe>();
    try {
        GetWorkerThreads()->Execute(std::make_unique<TFakeWorker>(&stranger, probe, false));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Owner not registered");
    }
    EXPECT_FALSE(probe->Ran);
    EXPECT_TRUE(probe->Deleted);
    EXPECT_EQ(GetWorkerThreads()->ThreadCount(), 0);

    // A worker built outside Execute throws on SetSuspended(false) and never starts.
    TFakeWorker worker(&fOwner, probe, false);
    EXPECT_THROW(worker.SetSuspended(false), Exception);
    EXPECT_FALSE(worker.Started());
}

TEST_F(VelqorThreads, WorkerReportsInTheMainThreadAndFreesItself)
{
    auto probe = std::make_shared<TProbe>();
    GetWorkerThreads()->Execute(std::make_unique<TFakeWorker>(&fOwner, probe, false));
    ASSERT_TRUE(PumpUntil([&] { return probe->Deleted.load(); }));
    EXPECT_TRUE(probe->Ran);
    EXPECT_EQ(probe->WorkDoneCalls, 1);
    EXPECT_TRUE(probe->WorkDoneInMain);
    EXPECT_EQ(GetWorkerThreads()->ThreadCount(), 0);
}

TEST_F(VelqorThreads, UnregisteredOwnerGetsNoWorkDone)
{
    // Listed twice: one unregistration leaves the owner registered.
    int owner = 0;
    TVelqorWorkerThreads* threads = GetWorkerThreads();
    threads->RegisterThreadOwner(&owner);
    threads->RegisterThreadOwner(&owner);
    TVelqorWorkerThreads::UnregisterThreadOwner(&owner);
    EXPECT_TRUE(threads->OwnerExists(&owner));

    auto probe = std::make_shared<TProbe>();
    // The worker waits for Release, so it is still running at the last unregistration. That asks
    // it to terminate, and its report is dropped.
    threads->Execute(std::make_unique<TFakeWorker>(&owner, probe, true));
    ASSERT_TRUE(PumpUntil([&] { return probe->Ran.load(); }));
    EXPECT_EQ(threads->ThreadCount(), 1);
    TVelqorWorkerThreads::UnregisterThreadOwner(&owner);
    EXPECT_FALSE(threads->OwnerExists(&owner));
    ASSERT_TRUE(PumpUntil([&] { return probe->Deleted.load(); }));
    EXPECT_TRUE(probe->SawTerminate);
    EXPECT_EQ(probe->WorkDoneCalls, 0);
}

TEST_F(VelqorThreads, WorkerFailureGoesToTheApplicationHandler)
{
    // The exception thrown in the worker reaches the application handler inside the main thread,
    // as inMain shows.
    class TFailingWorker : public TVelqorWorkerThread
    {
    public:
        using TVelqorWorkerThread::TVelqorWorkerThread;

    protected:
        void Execute() override { throw Exception("disk full"); }
    };
    std::atomic<bool> handled{false};
    QString message;
    bool inMain = false;
    SetApplicationExceptionHandler([&](std::exception_ptr e) {
        message = ExceptionMessage(e);
        inMain = IsMainThread();
        handled = true;
    });
    GetWorkerThreads()->Execute(std::make_unique<TFailingWorker>(&fOwner));
    EXPECT_TRUE(PumpUntil([&] { return handled.load(); }));
    // The handler is cleared so that later tests are not affected.
    SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(message, "disk full");
    EXPECT_TRUE(inMain);
}

TEST_F(VelqorThreads, MethodCallingTheMainThreadWhileItWaits)
{
    // The main thread blocks in ExecuteMethod while the method needs it: no deadlock.
    bool ranInMain = false;
    void* sender = nullptr;
    // The method calls Synchronize while the main thread waits in ExecuteMethod with a limit of
    // 120000. The wait must keep running main-thread calls for this to finish, and the completion
    // gets the owner as sender.
    const bool ok = GetWorkerThreads()->ExecuteMethod(
        [&] { Synchronize([&] { ranInMain = IsMainThread(); }); }, &fOwner, [&](void* s) { sender = s; }, 120000, false, false);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(ranInMain);
    EXPECT_EQ(sender, &fOwner);
}

// With the last flag true the method runs in the calling thread, and the completion's sender is
// the registry itself rather than the owner.
TEST_F(VelqorThreads, MethodRunNonThreaded)
{
    std::thread::id ranOn;
    void* sender = nullptr;
    EXPECT_TRUE(GetWorkerThreads()->ExecuteMethod([&] { ranOn = std::this_thread::get_id(); }, &fOwner,
                                                  [&](void* s) { sender = s; }, 0, false, true));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(sender, GetWorkerThreads());
}

// With INFINITE, ExecuteMethod returns true at once. The completion arrives only after Release and
// pumping, with the owner as sender.
TEST_F(VelqorThreads, MethodWithoutTimeLimitReturnsAtOnce)
{
    auto probe = std::make_shared<TProbe>();
    std::atomic<void*> sender{nullptr};
    EXPECT_TRUE(GetWorkerThreads()->ExecuteMethod(
        [probe] {
            while (!probe->Release)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        },
        &fOwner, [&](void* s) { sender = s; }, INFINITE, false, false));
    EXPECT_EQ(sender.load(), nullptr);  // still running
    probe->Release = true;
    EXPECT_TRUE(PumpUntil([&] { return sender.load() != nullptr; }));
    EXPECT_EQ(sender.load(), &fOwner);
}

// The owner is unregistered while the method runs, so its completion must be skipped. The expired
// weak pointer shows the method and its probe copy were destroyed after that turn.
TEST_F(VelqorThreads, MethodCompletionSkippedForUnregisteredOwner)
{
    int owner = 0;
    GetWorkerThreads()->RegisterThreadOwner(&owner);
    auto probe = std::make_shared<TProbe>();
    std::weak_ptr<TProbe> watch = probe;
    std::atomic<int> completions{0};
    GetWorkerThreads()->ExecuteMethod(
        [probe] {
            while (!probe->Release)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        },
        &owner, [&](void*) { completions++; }, INFINITE, false, false);
    TVelqorWorkerThreads::UnregisterThreadOwner(&owner);
    probe->Release = true;
    probe.reset();
    // The thread is gone only after its completion call had its turn.
    ASSERT_TRUE(PumpUntil([&] { return watch.expired(); }));
    EXPECT_EQ(completions, 0);
}

TEST_F(VelqorThreads, MethodOverTimeIsStopped)
{
    // A method that stops when asked: False, and no completion event.
    int completions = 0;
    auto probe = std::make_shared<TProbe>();
    // Limit 50 with the stop flag: the method sees CheckTerminated, the call returns false, and no
    // completion follows even after pumping.
    EXPECT_FALSE(GetWorkerThreads()->ExecuteMethod(
        [probe] {
            while (!TThread::CheckTerminated())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            probe->SawTerminate = true;
        },
        &fOwner, [&](void*) { completions++; }, 50, true, false));
    EXPECT_TRUE(probe->SawTerminate);
    CheckSynchronize(50);
    EXPECT_EQ(completions, 0);

    // A method that ignores the request is cut loose and cleans up after itself when it ends.
    auto stubborn = std::make_shared<TProbe>();
    std::weak_ptr<TProbe> watch = stubborn;
    std::atomic<int> lateCompletions{0};
    // At limit 20 this method keeps running after the false return. Once released it ends and
    // frees its probe copy, and it still sends no completion.
    EXPECT_FALSE(GetWorkerThreads()->ExecuteMethod(
        [stubborn] {
            while (!stubborn->Release)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        },
        &fOwner, [&](void*) { lateCompletions++; }, 20, true, false));
    stubborn->Release = true;
    stubborn.reset();
    EXPECT_TRUE(PumpUntil([&] { return watch.expired(); }));
    EXPECT_EQ(lateCompletions, 0);
}

// After FreeWorkerThreads, UnregisterThreadOwner must not build a new registry, and the next
// GetWorkerThreads starts with no owners. MainThread holds because the test runs on the main
// thread.
TEST(VelqorThreadsRegistry, UnregisterAfterTheRegistryIsGone)
{
    int owner = 0;
    GetWorkerThreads()->RegisterThreadOwner(&owner);
    FreeWorkerThreads();
    TVelqorWorkerThreads::UnregisterThreadOwner(&owner);  // nothing to do, no registry made
    FreeWorkerThreads();
    EXPECT_EQ(GetWorkerThreads()->OwnerCount(), 0);
    EXPECT_TRUE(TVelqorWorkerThreads::MainThread());
}
