/*
 * Implements the main-thread call queue and a thread class built on std::thread. Synchronize and
 * Queue post calls to a deque guarded by gSyncMutex. CheckSynchronize runs them one by one in the
 * main thread, called from the Qt event loop or from a waiting TThread::WaitFor, and wakes
 * Synchronize callers through gDoneCond. gSyncCond wakes the main thread both for new calls and
 * for threads that ended. TThread::Run executes Execute and then DoTerminate, then marks the
 * thread finished and may delete it.
 */
#include "platform/core/Thread.h"

#include "platform/core/Exception.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtDebug>

#include <chrono>
#include <deque>
#include <memory>
#include <pthread.h>
#include <unistd.h>

namespace {

// Static initialisation runs in the thread that starts the program.
const std::thread::id gMainThreadId = std::this_thread::get_id();

// One posted call. It is held by shared_ptr, so both the posting thread and the main thread keep
// it after it leaves the queue.
struct TSyncCall
{
    std::function<void()> Call;
    // True for calls from Synchronize: their exception is stored in Error for the caller instead
    // of going to the handler.
    bool Waiting = false;
    bool Done = false;
    std::exception_ptr Error;
};

std::mutex gSyncMutex;
std::condition_variable gSyncCond;  // the main thread: a call is pending or a thread ended
std::condition_variable gDoneCond;  // the callers of Synchronize: a call has run
std::deque<std::shared_ptr<TSyncCall>> gSyncQueue;

std::mutex gHandlerMutex;
TApplicationExceptionHandler gHandler;
TThreadExceptionHandler gThreadHandler;

// Set by Run while Execute and DoTerminate run; it is null in every other thread.
thread_local TThread* tCurrentThread = nullptr;

// Lets the running event loop drain the queue; without one the calls wait for a CheckSynchronize.
void WakeEventLoop()
{
    // Each post queues one wake-up on the application object, so CheckSynchronize runs in the main
    // thread. A wake-up that finds the queue already drained simply returns False.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
}

std::shared_ptr<TSyncCall> Post(std::function<void()> call, bool waiting)
{
    auto item = std::make_shared<TSyncCall>();
    item->Call = std::move(call);
    item->Waiting = waiting;
    {
        std::lock_guard<std::mutex> lock(gSyncMutex);
        gSyncQueue.push_back(item);
    }
    // The item is already in the queue, and waiters read the queue under the lock, so notifying
    // after the lock is released loses nothing.
    gSyncCond.notify_all();
    WakeEventLoop();
    return item;
}

}  // namespace

bool IsMainThread()
{
    return std::this_thread::get_id() == gMainThreadId;
}

void Synchronize(std::function<void()> call)
{
    if (!call)
        return;
    // In the main thread the call runs at once; posting it there and waiting would wait on the
    // very thread that drains the queue.
    if (IsMainThread()) {
        call();
        return;
    }
    auto item = Post(std::move(call), true);
    {
        std::unique_lock<std::mutex> lock(gSyncMutex);
        // gDoneCond is shared by all Synchronize callers, so each one waits on its own Done flag.
        gDoneCond.wait(lock, [&] { return item->Done; });
    }
    // Error is written before Done is set under this mutex, so it is visible once the wait
    // returns.
    if (item->Error)
        std::rethrow_exception(item->Error);
}

void Queue(std::function<void()> call)
{
    if (!call)
        return;
    if (IsMainThread()) {
        // Handled the same way CheckSynchronize handles a queued call: the exception goes to the
        // handler and never to the caller.
        try {
            call();
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
        return;
    }
    Post(std::move(call), false);
}

bool CheckSynchronize(int timeoutMs)
{
    if (!IsMainThread())
        return false;
    // The wait happens only when nothing is pending. A zero or negative timeout runs whatever is
    // queued and returns.
    if (timeoutMs > 0) {
        std::unique_lock<std::mutex> lock(gSyncMutex);
        gSyncCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return !gSyncQueue.empty(); });
    }
    bool ran = false;
    // One call at a time, so a call that waits for another thread (and so drains the queue
    // itself) keeps the order of the calls.
    for (;;) {
        std::shared_ptr<TSyncCall> item;
        {
            std::lock_guard<std::mutex> lock(gSyncMutex);
            if (gSyncQueue.empty())
                break;
            // The item is taken off under the lock and run without it, so Call may post further
            // calls or wait for other threads.
            item = std::move(gSyncQueue.front());
            gSyncQueue.pop_front();
        }
        ran = true;
        try {
            item->Call();
        } catch (...) {
            if (item->Waiting)
                item->Error = std::current_exception();
            else
                HandleApplicationException(std::current_exception());
        }
        item->Call = nullptr;  // what the call captured goes in the main thread
        if (item->Waiting) {
            {
                std::lock_guard<std::mutex> lock(gSyncMutex);
                item->Done = true;
            }
            gDoneCond.notify_all();
        }
    }
    return ran;
}

bool WaitForMainThreadSignal(int timeoutMs, const std::function<bool()>& done)
{
    std::unique_lock<std::mutex> lock(gSyncMutex);
    // A negative timeout counts as zero, which means a single check. Done is evaluated while
    // gSyncMutex is held, so it must not take that mutex.
    return gSyncCond.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                              [&] { return !gSyncQueue.empty() || (done && done()); });
}

void SignalMainThread()
{
    {
        // Taken so a waiter between its check and its wait cannot miss the signal.
        std::lock_guard<std::mutex> lock(gSyncMutex);
    }
    gSyncCond.notify_all();
}

void SetApplicationExceptionHandler(TApplicationExceptionHandler handler)
{
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    gHandler = std::move(handler);
}

// Rethrowing is the way to reach the object inside an exception_ptr. The program's own Exception
// is tried before std::exception.
QString ExceptionMessage(std::exception_ptr error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QString();
}

void HandleApplicationException(std::exception_ptr error)
{
    if (!error)
        return;
    TApplicationExceptionHandler handler;
    {
        std::lock_guard<std::mutex> lock(gHandlerMutex);
        // The handler is copied and then called outside the lock, so a handler that installs
        // another handler does not deadlock.
        handler = gHandler;
    }
    try {
        if (handler) {
            handler(error);
            return;
        }
    } catch (...) {
        // When the handler itself throws, its exception is the one that gets logged.
        error = std::current_exception();
    }
    qWarning().noquote() << "Unhandled exception:" << ExceptionMessage(error);
}

void SetThreadExceptionHandler(TThreadExceptionHandler handler)
{
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    gThreadHandler = std::move(handler);
}

void HandleThreadException(std::exception_ptr error, const QString& thread)
{
    if (!error)
        return;
    TThreadExceptionHandler handler;
    {
        std::lock_guard<std::mutex> lock(gHandlerMutex);
        handler = gThreadHandler;
    }
    if (!handler) {
        HandleApplicationException(error);
        return;
    }
    try {
        handler(error, thread);
    } catch (...) {
        qWarning().noquote() << "Unhandled exception:" << ExceptionMessage(std::current_exception());
    }
}

QString CurrentThreadDescription()
{
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    // gettid gives the kernel's id for the thread, not the value of pthread_self.
    return QStringLiteral("%1 (ID %2)").arg(QString::fromLocal8Bit(name)).arg(qint64(::gettid()));
}

// ---------------------------------------------------------------------------------------------

TThread::TThread() = default;

TThread::~TThread()
{
    std::thread::id runner;
    {
        std::lock_guard<std::mutex> lock(fStateMutex);
        if (!fThread.joinable())
            return;
        // The id is read under the lock because Run detaches fThread under the same lock when the
        // thread frees itself.
        runner = fThread.get_id();
    }
    if (runner == std::this_thread::get_id()) {
        // Deleted from its own Execute or OnTerminate: nobody is left to join it.
        fThread.detach();
        return;
    }
    // In a destructor the derived parts are already gone, so only TThread's own Terminate can run
    // here.
    TThread::Terminate();
    // WaitFor comes before join: on the main thread it drains the queue, so an OnTerminate that
    // the ending thread synchronises can still run.
    WaitFor();
    fThread.join();
}

void TThread::Start()
{
    std::lock_guard<std::mutex> lock(fStateMutex);
    // fStarted never goes back to false, so a thread starts at most once, even after it has
    // finished.
    if (fStarted.load())
        throw Exception(QStringLiteral("Cannot call Start on a running or suspended thread"));
    fStarted.store(true);
    // The handle is stored under fStateMutex, which Run also takes before it detaches, so Run
    // cannot detach a handle that is not yet assigned.
    fThread = std::thread([this] { Run(); });
}

void TThread::StartFreeOnTerminate(std::unique_ptr<TThread> thread)
{
    thread->SetFreeOnTerminate(true);
    thread->Start();
    // Released only after Start succeeded; if Start throws, the unique_ptr still deletes the
    // thread.
    thread.release();  // the thread deletes itself when it ends
}

void TThread::SetSuspended(bool value)
{
    if (!value) {
        if (!fStarted.load())
            Start();
    } else if (fStarted.load() && !fFinished.load()) {
        throw Exception(QStringLiteral("Cannot suspend a running thread"));
    }
}

bool TThread::AbandonToItself()
{
    std::lock_guard<std::mutex> lock(fStateMutex);
    // The flag is set under the lock that Run reads it under. Either the thread sees it and frees
    // itself, or the thread has finished and this returns False.
    if (!fStarted.load() || fFinished.load())
        return false;
    fFreeOnTerminate.store(true);
    return true;
}

void TThread::Terminate()
{
    fTerminated.store(true);
}

std::exception_ptr TThread::FatalException() const
{
    std::lock_guard<std::mutex> lock(fStateMutex);
    return fFatalException;
}

int TThread::WaitFor()
{
    WaitFor(-1);
    return ReturnValue();
}

bool TThread::WaitFor(int timeoutMs)
{
    if (!fStarted.load() || fFinished.load())
        return true;
    using Clock = std::chrono::steady_clock;
    // With a negative timeout the deadline is never consulted.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    if (IsMainThread()) {
        for (;;) {
            CheckSynchronize();
            if (fFinished.load())
                return true;
            // Waits in slices of at most 250 ms, so queued calls run and the deadline is checked
            // even when a wake-up is missed.
            int slice = 250;
            if (timeoutMs >= 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0)
                    return false;
                slice = int(std::min<qint64>(left, slice));
            }
            WaitForMainThreadSignal(slice, [this] { return fFinished.load(); });
        }
    }
    std::unique_lock<std::mutex> lock(fStateMutex);
    if (timeoutMs < 0) {
        // Off the main thread this is a plain condition wait; Run sets fFinished and notifies
        // under this same mutex.
        fFinishedCond.wait(lock, [this] { return fFinished.load(); });
        return true;
    }
    return fFinishedCond.wait_until(lock, deadline, [this] { return fFinished.load(); });
}

TThread* TThread::CurrentThread()
{
    return tCurrentThread;
}

bool TThread::CheckTerminated()
{
    return tCurrentThread && tCurrentThread->Terminated();
}

void TThread::DoTerminate()
{
    if (OnTerminate)
        Synchronize([this] { if (OnTerminate) OnTerminate(this); });
}

void TThread::Run()
{
    tCurrentThread = this;
    try {
        // A thread terminated before it ran skips Execute but still runs DoTerminate and finishes.
        if (!Terminated())
            Execute();
    } catch (...) {
        std::lock_guard<std::mutex> lock(fStateMutex);
        fFatalException = std::current_exception();
    }
    try {
        // An exception from OnTerminate comes back here through Synchronize.
        DoTerminate();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    tCurrentThread = nullptr;
    bool freeSelf = false;
    {
        std::lock_guard<std::mutex> lock(fStateMutex);
        freeSelf = fFreeOnTerminate.load();
        // Set under the lock after OnTerminate has run, so WaitFor returns only after OnTerminate.
        fFinished.store(true);
        fFinishedCond.notify_all();
        // Detached under the lock so that the destructor, run by the delete below in this thread,
        // finds no joinable handle.
        if (freeSelf)
            fThread.detach();
    }
    // After this point only a self-freeing thread touches the object, and only through delete.
    SignalMainThread();
    if (freeSelf)
        delete this;
}
