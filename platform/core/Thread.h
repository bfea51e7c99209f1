#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Threads and the main-thread call queue.
//
// Work that must run in the main thread (completion events, anything touching the user
// interface) is handed over with Synchronize (waits) or Queue (does not wait). The Qt event loop
// drains the queue; a main thread that blocks on a worker drains it too (TThread::WaitFor and
// WaitForMainThreadSignal), so a worker that calls the main thread while the main thread waits
// for it cannot deadlock.

// Whether the calling thread is the program's main thread (the one that started the program).
bool IsMainThread();

// Runs Call in the main thread and waits for it; in the main thread it runs at once. An exception
// of Call is raised again in the calling thread.
void Synchronize(std::function<void()> call);
// Hands Call to the main thread without waiting; in the main thread it runs at once. An exception
// of Call goes to the application's exception handler.
void Queue(std::function<void()> call);
// Runs the pending main-thread calls (main thread only; elsewhere it does nothing). Waits up to
// TimeoutMs for a first call when none is pending. True when at least one call ran.
bool CheckSynchronize(int timeoutMs = 0);
// Waits up to TimeoutMs until a main-thread call is pending or Done (checked whenever
// SignalMainThread is called) gives True. Pending calls are not run. True when woken by either.
bool WaitForMainThreadSignal(int timeoutMs, const std::function<bool()>& done = {});
// Wakes the waiters of WaitForMainThreadSignal to check their condition (a thread ending calls it).
void SignalMainThread();

// The application's handler of exceptions nobody caught (the crash reporter installs itself
// here). Without one the exception's message is written to the debug output.
using TApplicationExceptionHandler = std::function<void(std::exception_ptr)>;
void SetApplicationExceptionHandler(TApplicationExceptionHandler handler);
// Hands Error to the handler, in the calling thread; never raises.
void HandleApplicationException(std::exception_ptr error);
// A worker thread's exception, handed over in the main thread with the thread's description;
// without a thread handler it goes to the application's handler.
using TThreadExceptionHandler = std::function<void(std::exception_ptr, const QString& Thread)>;
void SetThreadExceptionHandler(TThreadExceptionHandler handler);
void HandleThreadException(std::exception_ptr error, const QString& thread);
// The calling thread's name and system id, as "name (ID 1234)".
QString CurrentThreadDescription();
// The message of an exception of ours or of the standard library; "" for anything else.
QString ExceptionMessage(std::exception_ptr error);

// A thread the classic way: created suspended, started with Start, its work in Execute.
// Terminate only asks the thread to stop: Execute checks Terminated(). An exception escaping
// Execute ends the thread and is kept as FatalException. OnTerminate runs in the main thread
// after Execute. A FreeOnTerminate thread deletes itself when it ends; hand it over with
// StartFreeOnTerminate (nobody else may hold it then). Otherwise the owner deletes it; the
// destructor asks the thread to stop and waits for it.
class TThread
{
public:
    TThread();
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the thread once; raises "Thread already started" when called again.
    void Start();
    // Hands a FreeOnTerminate thread to itself and starts it.
    static void StartFreeOnTerminate(std::unique_ptr<TThread> thread);
    // False starts a suspended thread; True is refused once it runs (threads are not suspended).
    virtual void SetSuspended(bool value);
    bool Suspended() const { return !fStarted.load(); }

    virtual void Terminate();
    bool Terminated() const { return fTerminated.load(); }
    // The thread has ended completely (after OnTerminate).
    bool Finished() const { return fFinished.load(); }
    bool Started() const { return fStarted.load(); }

    bool FreeOnTerminate() const { return fFreeOnTerminate.load(); }
    void SetFreeOnTerminate(bool value) { fFreeOnTerminate.store(value); }

    // Gives a running thread over to itself: it deletes itself when it ends and the caller must
    // release its pointer. False when the thread has ended already (the caller deletes it).
    bool AbandonToItself();

    // Waits until the thread has ended; the main thread keeps running main-thread calls meanwhile.
    // Returns ReturnValue. A thread that never started returns at once.
    int WaitFor();
    // The same with a limit; True when the thread ended in time.
    bool WaitFor(int timeoutMs);

    int ReturnValue() const { return fReturnValue.load(); }
    std::exception_ptr FatalException() const;

    std::function<void(void* Sender)> OnTerminate;

    // The TThread the calling code runs in; null outside such a thread.
    static TThread* CurrentThread();
    // Whether the calling thread is a TThread that was asked to terminate.
    static bool CheckTerminated();

protected:
    virtual void Execute() = 0;
    // Runs after Execute in the thread; the default runs OnTerminate in the main thread.
    virtual void DoTerminate();
    void SetReturnValue(int value) { fReturnValue.store(value); }

private:
    void Run();

    std::thread fThread;
    std::atomic<bool> fStarted{false};
    std::atomic<bool> fTerminated{false};
    std::atomic<bool> fFinished{false};
    std::atomic<int> fReturnValue{0};
    std::atomic<bool> fFreeOnTerminate{false};
    mutable std::mutex fStateMutex;
    std::condition_variable fFinishedCond;
    std::exception_ptr fFatalException;
};
