/*
 * Exercises TThread through a small subclass that runs a given function in Execute. Worker code
 * reaches the main thread with Queue, which posts without waiting, and Synchronize, which waits
 * for the result; these run only while the main thread pumps events, waits in WaitFor, or calls
 * CheckSynchronize. The tests also cover start rules, exceptions that escape Execute or a
 * main-thread call, cooperative termination, and the application exception handler.
 */
#include "platform/core/Thread.h"

#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <vector>

namespace {

class TLambdaThread : public TThread
{
public:
    explicit TLambdaThread(std::function<void()> work) : fWork(std::move(work)) {}
    // Waiting in the destructor keeps the worker from outliving the locals its function captures
    // by reference.
    ~TLambdaThread() override { WaitFor(); }

protected:
    void Execute() override { fWork(); }

private:
    std::function<void()> fWork;
};

}  // namespace

TEST(Thread, EventLoopRunsMainThreadCalls)
{
    std::vector<int> order;
    std::atomic<bool> done{false};
    TLambdaThread thread([&] {
        // The queued call is posted before the synchronized one, so the order 1, 2 shows queued
        // work runs first.
        Queue([&] { order.push_back(1); });
        Synchronize([&] { order.push_back(2); });
        done = true;
    });
    thread.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The worker's main-thread calls only run while this loop pumps events, for at most 120 s.
    while (!done && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(done);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(Thread, WaitForKeepsMainThreadCallsRunning)
{
    bool inMain = false;
    bool terminatedInMain = false;
    QString caught;
    TLambdaThread thread([&] {
        Synchronize([&] { inMain = IsMainThread(); });
        try {
            // An exception thrown inside the main-thread call is rethrown to the worker at its
            // Synchronize call.
            Synchronize([] { throw Exception("refused"); });
        } catch (const Exception& e) {
            caught = e.Message();
        }
    });
    thread.OnTerminate = [&](void* sender) { terminatedInMain = IsMainThread() && sender == &thread; };
    thread.Start();
    // Starting a thread that has already been started throws.
    EXPECT_THROW(thread.Start(), Exception);
    // Nothing else pumps events here, so WaitFor itself has to run the worker's Synchronize calls
    // and OnTerminate.
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    EXPECT_TRUE(inMain);
    EXPECT_TRUE(terminatedInMain);
    EXPECT_EQ(caught, "refused");
    EXPECT_FALSE(thread.FatalException());
}

TEST(Thread, FatalExceptionAndTermination)
{
    TLambdaThread failing([] { throw EConvertError("bad"); });
    failing.Start();
    failing.WaitFor();
    // An exception escaping Execute is kept as FatalException rather than propagated.
    EXPECT_EQ(ExceptionMessage(failing.FatalException()), "bad");

    TLambdaThread polite([] {
        while (!TThread::CheckTerminated())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    polite.Start();
    // WaitFor with a 10 ms limit returns false while the thread still runs.
    EXPECT_FALSE(polite.WaitFor(10));
    polite.Terminate();
    EXPECT_TRUE(polite.WaitFor(120000));
    // On the main thread, which is no TThread, CheckTerminated reports false.
    EXPECT_FALSE(TThread::CheckTerminated());  // not a TThread here
}

TEST(Thread, QueueFailureGoesToTheHandler)
{
    QString message;
    SetApplicationExceptionHandler([&](std::exception_ptr e) { message = ExceptionMessage(e); });
    TLambdaThread thread([] { Queue([] { throw Exception("late"); }); });
    thread.Start();
    thread.WaitFor();
    // The queued call is still pending after the thread ends; CheckSynchronize runs it, and its
    // exception reaches the installed handler.
    CheckSynchronize();
    SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(message, "late");
}
