#pragma once

#include "platform/core/Thread.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Background work that never reports back to an object that no longer exists: objects that
// start work register as thread owners; when an owner unregisters, its running workers are told
// to stop and their completion events are cut off. Completion events run in the main thread.

using TNotifyEvent = std::function<void(void* Sender)>;
using TSubWorkDoneEvent = std::function<void(void* Sender, void* Data)>;

constexpr quint32 INFINITE = 0xFFFFFFFF;

class TVelqorWorkerThreads;
void FreeWorkerThreads();

// A thread that hands an exception escaping its work to the application's exception handler
// when it ends.
class TVelqorThread : public TThread
{
public:
    // Waits up to TimeOut ms for the thread to end. The main thread keeps running main-thread
    // calls while it waits; any other thread waits without limit. When the thread has not ended
    // and Kill is set, it is asked to terminate and given 100 ms; a thread still running then is
    // cut loose (Killed): its completion events no longer run. True when the thread ended in time.
    bool WaitForTimeout(quint32 TimeOut, bool Kill);
    bool Killed() const { return fKilled.load(); }

protected:
    void DoTerminate() override;

private:
    std::atomic<bool> fKilled{false};
};

// A worker bound to an owner; started only by TVelqorWorkerThreads::Execute and deleted when it
// ends. At its end OnWorkDone runs in the main thread while the owner is still registered.
class TVelqorWorkerThread : public TVelqorThread
{
public:
    explicit TVelqorWorkerThread(void* Owner);
    TVelqorWorkerThread(void* Owner, TNotifyEvent WorkDoneEvent);

    void* Owner() const { return fOwner; }
    // Raises "Use WorkerThreads object instead".
    void SetSuspended(bool value) override;
    void Terminate() override;

    // Calls OnWorkDone(this) / OnSubWorkDone(this, Data) when assigned, in the calling thread.
    virtual void WorkDone();
    virtual void SubWorkDone(void* Data);

    // Set before Execute; TerminateOwnerThreads clears OnWorkDone.
    TNotifyEvent OnWorkDone;
    TSubWorkDoneEvent OnSubWorkDone;

protected:
    void DoTerminate() override;

    void* fOwner = nullptr;
    bool fWorkDoneComplete = true;  // False: the end of the worker does not call WorkDone
    bool fInMainThread = false;     // True: the work ran in the main thread, WorkDone is not due
    std::atomic<bool> fTerminated{false};

private:
    friend class TVelqorWorkerThreads;
    friend void FreeWorkerThreads();
    void ClearWorkDone();

    std::mutex fEventMutex;
    std::shared_ptr<TVelqorWorkerThreads> fRegistry;
};

// Runs one method; OnComplete runs in the main thread afterwards with the owner as Sender, while
// the owner is null or still registered. The method can call TThread::CheckTerminated() to stop
// early.
class TVelqorMethodThread : public TVelqorThread
{
public:
    TVelqorMethodThread(std::function<void()> Method, void* Owner, TNotifyEvent OnComplete,
                        std::shared_ptr<TVelqorWorkerThreads> Registry);

protected:
    void Execute() override;

private:
    std::function<void()> fMethod;
    void* fOwner = nullptr;
    TNotifyEvent fOnComplete;
    std::shared_ptr<TVelqorWorkerThreads> fRegistry;
};

// The process-wide registry of thread owners and running workers.
class TVelqorWorkerThreads : public std::enable_shared_from_this<TVelqorWorkerThreads>
{
public:
    TVelqorWorkerThreads() = default;
    ~TVelqorWorkerThreads();

    void RegisterThreadOwner(void* Owner);
    // Terminates Owner's workers and removes its first entry; nothing when the registry is gone.
    static void UnregisterThreadOwner(void* Owner);
    bool OwnerExists(void* Owner);
    void TerminateOwnerThreads(void* Owner);
    // Starts Thread when its owner is registered, else raises "Owner not registered" (the thread
    // is deleted unstarted).
    void Execute(std::unique_ptr<TVelqorWorkerThread> Thread);
    // Runs AMethod on a thread (or in the calling thread with RunNonThreaded). TimeOut INFINITE
    // returns at once; any other waits up to TimeOut ms (the main thread keeps running
    // main-thread calls), cutting the thread loose after that when AbortThread is set.
    // True when the method ended in time.
    bool ExecuteMethod(std::function<void()> AMethod, void* Owner, TNotifyEvent OnComplete,
                       quint32 TimeOut = INFINITE, bool AbortThread = false, bool RunNonThreaded = false);
    static bool MainThread();

    int ThreadCount();
    int OwnerCount();

private:
    friend class TVelqorWorkerThread;
    friend void FreeWorkerThreads();
    void RemoveThread(TVelqorWorkerThread* Thread);

    std::mutex CSThreads;
    std::mutex CSOwners;
    std::vector<TVelqorWorkerThread*> fThreads;  // not owned
    std::vector<void*> fOwners;                  // an owner may be listed more than once
};

// The registry, created on first use.
TVelqorWorkerThreads* GetWorkerThreads();
// Frees the registry (at program end); running workers keep it alive until they end.
void FreeWorkerThreads();
