/*
 * Runs work on worker threads and keeps one registry of owners and running workers. The registry
 * is made on the first GetWorkerThreads and freed by FreeWorkerThreads or when the program ends;
 * two mutexes guard its owner list and thread list. Execute accepts a worker only for a registered
 * owner; unregistering an owner stops its threads and clears their callbacks. A finishing worker
 * reports on the main thread only while its owner is registered and it was not killed, then leaves
 * the registry. ExecuteMethod runs a function inline, detached or with a timed wait.
 */
#include "model/VelqorThreads.h"

#include "platform/core/Exception.h"

#include <algorithm>
#include <chrono>

namespace {

// Guards only the holder's pointer; the registry's lists have their own mutexes.
std::mutex gRegistryMutex;

// Frees the registry when the program ends.
struct TRegistryHolder
{
    std::shared_ptr<TVelqorWorkerThreads> Registry;
    // Runs at static destruction, so a registry still held then is emptied and its threads told to
    // stop.
    ~TRegistryHolder() { FreeWorkerThreads(); }
} gHolder;

std::shared_ptr<TVelqorWorkerThreads> ExistingRegistry()
{
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    // Returns a shared copy without creating a registry, unlike GetWorkerThreads.
    return gHolder.Registry;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool TVelqorThread::WaitForTimeout(quint32 TimeOut, bool Kill)
{
    // Off the main thread the wait has no limit, whatever TimeOut is, and always reports success.
    if (!IsMainThread()) {
        WaitFor();
        return true;
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (;;) {
        // Queued Synchronize calls are run on each pass, since a worker waiting on one could not
        // finish while the main thread only waited.
        CheckSynchronize();
        if (Finished())
            break;
        const qint64 passed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (passed > qint64(TimeOut))
            break;
        // With TimeOut 1000 and 900 ms passed, left is 101 and the wait is min(250, 101) = 101 ms.
        const qint64 left = qint64(TimeOut) - passed + 1;
        WaitForMainThreadSignal(int(std::min<qint64>(250, left)), [this] { return Finished(); });
    }
    // Whether the work ended in time; a thread stopped below did not.
    const bool ended = Finished();
    // A worker still running is asked to stop and given 100 ms; one that outlasts that is marked
    // killed.
    if (!ended && Kill) {
        Terminate();
        if (!WaitFor(100))
            fKilled.store(true);
    }
    return ended;
}

void TVelqorThread::DoTerminate()
{
    TThread::DoTerminate();
    // A fatal exception is handed to the main thread together with the description of the thread
    // it came from.
    if (std::exception_ptr error = FatalException()) {
        const QString thread = CurrentThreadDescription();
        Synchronize([error, thread] { HandleThreadException(error, thread); });
    }
}

// ---------------------------------------------------------------------------------------------

TVelqorWorkerThread::TVelqorWorkerThread(void* Owner) : fOwner(Owner)
{
    SetFreeOnTerminate(true);
}

TVelqorWorkerThread::TVelqorWorkerThread(void* Owner, TNotifyEvent WorkDoneEvent) : TVelqorWorkerThread(Owner)
{
    OnWorkDone = std::move(WorkDoneEvent);
}

void TVelqorWorkerThread::SetSuspended(bool)
{
    // Workers cannot be suspended; this always throws.
    throw Exception(QStringLiteral("Use WorkerThreads object instead"));
}

void TVelqorWorkerThread::Terminate()
{
    // The worker's own flag is set before the base call.
    fTerminated.store(true);
    TVelqorThread::Terminate();
}

void TVelqorWorkerThread::WorkDone()
{
    // The callback is copied under the lock and called outside it, so ClearWorkDone from another
    // thread cannot clear it mid-call and the callback may itself call ClearWorkDone.
    TNotifyEvent event;
    {
        std::lock_guard<std::mutex> lock(fEventMutex);
        event = OnWorkDone;
    }
    if (event)
        event(this);
}

void TVelqorWorkerThread::SubWorkDone(void* Data)
{
    if (OnSubWorkDone)
        OnSubWorkDone(this, Data);
}

void TVelqorWorkerThread::ClearWorkDone()
{
    std::lock_guard<std::mutex> lock(fEventMutex);
    OnWorkDone = nullptr;
}

void TVelqorWorkerThread::DoTerminate()
{
    if (!fInMainThread) {
        Synchronize([this] {
            // Reported only when the registry still lists the owner, the work completed and the
            // thread was not killed.
            if (fRegistry && fRegistry->OwnerExists(fOwner) && fWorkDoneComplete && !Killed())
                WorkDone();
        });
    }
    // The worker leaves the registry after its report.
    if (fRegistry)
        fRegistry->RemoveThread(this);
    TVelqorThread::DoTerminate();
}

// ---------------------------------------------------------------------------------------------

TVelqorMethodThread::TVelqorMethodThread(std::function<void()> Method, void* Owner, TNotifyEvent OnComplete,
                                         std::shared_ptr<TVelqorWorkerThreads> Registry)
    : fMethod(std::move(Method)), fOwner(Owner), fOnComplete(std::move(OnComplete)), fRegistry(std::move(Registry))
{
}

void TVelqorMethodThread::Execute()
{
    if (fMethod)
        fMethod();
    // A method stopped on request does not report completion.
    if (!fOnComplete || Terminated())
        return;
    Synchronize([this] {
        if (Killed() || Terminated())
            return;
        // A null owner is always told; any other owner only while the registry still lists it.
        if (fOwner == nullptr || (fRegistry && fRegistry->OwnerExists(fOwner)))
            fOnComplete(fOwner);
    });
}

// ---------------------------------------------------------------------------------------------

TVelqorWorkerThreads::~TVelqorWorkerThreads() = default;

void TVelqorWorkerThreads::RegisterThreadOwner(void* Owner)
{
    std::lock_guard<std::mutex> lock(CSOwners);
    fOwners.push_back(Owner);
}

void TVelqorWorkerThreads::UnregisterThreadOwner(void* Owner)
{
    std::shared_ptr<TVelqorWorkerThreads> registry = ExistingRegistry();
    if (!registry)
        return;
    // The owner's threads are stopped before the owner is removed; without a registry nothing is
    // done and none is created.
    registry->TerminateOwnerThreads(Owner);
    std::lock_guard<std::mutex> lock(registry->CSOwners);
    auto it = std::find(registry->fOwners.begin(), registry->fOwners.end(), Owner);
    if (it != registry->fOwners.end())
        registry->fOwners.erase(it);
}

bool TVelqorWorkerThreads::OwnerExists(void* Owner)
{
    std::lock_guard<std::mutex> lock(CSOwners);
    return std::find(fOwners.begin(), fOwners.end(), Owner) != fOwners.end();
}

void TVelqorWorkerThreads::TerminateOwnerThreads(void* Owner)
{
    std::lock_guard<std::mutex> lock(CSThreads);
    for (TVelqorWorkerThread* thread : fThreads) {
        if (thread->Owner() == Owner) {
            thread->ClearWorkDone();
            thread->Terminate();
        }
    }
}

void TVelqorWorkerThreads::Execute(std::unique_ptr<TVelqorWorkerThread> Thread)
{
    if (!Thread)
        return;
    {
        std::lock_guard<std::mutex> lock(CSOwners);
        // An unregistered owner is refused before the thread is listed or started; the thread is
        // then freed with its unique_ptr.
        if (std::find(fOwners.begin(), fOwners.end(), Thread->Owner()) == fOwners.end())
            throw Exception(QStringLiteral("Owner not registered"));
    }
    // Each worker holds the registry, so it outlives FreeWorkerThreads for as long as its workers
    // run.
    Thread->fRegistry = shared_from_this();
    {
        std::lock_guard<std::mutex> lock(CSThreads);
        // Only a raw pointer is kept; the worker removes it in DoTerminate.
        fThreads.push_back(Thread.get());
    }
    TThread::StartFreeOnTerminate(std::move(Thread));
}

bool TVelqorWorkerThreads::ExecuteMethod(std::function<void()> AMethod, void* Owner, TNotifyEvent OnComplete,
                                         quint32 TimeOut, bool AbortThread, bool RunNonThreaded)
{
    // Inline, OnComplete gets the registry as its argument, not Owner.
    if (RunNonThreaded) {
        if (AMethod)
            AMethod();
        if (OnComplete)
            OnComplete(this);
        return true;
    }
    auto thread = std::make_unique<TVelqorMethodThread>(std::move(AMethod), Owner, std::move(OnComplete), shared_from_this());
    // INFINITE starts the thread on its own and returns true without waiting.
    if (TimeOut == INFINITE) {
        TThread::StartFreeOnTerminate(std::move(thread));
        return true;
    }
    thread->Start();
    const bool result = thread->WaitForTimeout(TimeOut, AbortThread);
    // A thread cut loose finishes on its own; anything else ends here (waiting, as freeing does).
    if (thread->Killed() && thread->AbandonToItself())
        thread.release();
    return result;
}

bool TVelqorWorkerThreads::MainThread()
{
    return IsMainThread();
}

int TVelqorWorkerThreads::ThreadCount()
{
    std::lock_guard<std::mutex> lock(CSThreads);
    return int(fThreads.size());
}

int TVelqorWorkerThreads::OwnerCount()
{
    std::lock_guard<std::mutex> lock(CSOwners);
    return int(fOwners.size());
}

void TVelqorWorkerThreads::RemoveThread(TVelqorWorkerThread* Thread)
{
    std::lock_guard<std::mutex> lock(CSThreads);
    auto it = std::find(fThreads.begin(), fThreads.end(), Thread);
    if (it != fThreads.end())
        fThreads.erase(it);
}

TVelqorWorkerThreads* GetWorkerThreads()
{
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    if (!gHolder.Registry)
        gHolder.Registry = std::make_shared<TVelqorWorkerThreads>();
    // The pointer stays valid only until FreeWorkerThreads swaps the registry out.
    return gHolder.Registry.get();
}

void FreeWorkerThreads()
{
    std::shared_ptr<TVelqorWorkerThreads> registry;
    {
        std::lock_guard<std::mutex> lock(gRegistryMutex);
        // The registry is taken out under the lock, so a later GetWorkerThreads makes a new one.
        registry.swap(gHolder.Registry);
    }
    if (!registry)
        return;
    // Work still running ends without reporting back.
    {
        std::lock_guard<std::mutex> lock(registry->CSOwners);
        // With no owners listed, OwnerExists fails for every worker and none reports.
        registry->fOwners.clear();
    }
    std::lock_guard<std::mutex> lock(registry->CSThreads);
    // The workers are asked to stop but not waited for.
    for (TVelqorWorkerThread* thread : registry->fThreads) {
        thread->ClearWorkDone();
        thread->Terminate();
    }
}
