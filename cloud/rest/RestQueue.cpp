/*
 * Runs cloud exchanges on a worker thread while the main thread waits and keeps its UI alive.
 * CallAndWait wraps an exchange in a TZTAVRestCall tied to a TZTAVRestEvent on its own stack and
 * passes it to Enqueue, then polls the event while pumping events. The worker loop in Execute pops
 * requests, runs Perform on its own thread, and runs the before- and after-steps on the main
 * thread through Synchronize. Globals track the worker's state and whether requests are accepted;
 * StartWorker must run before calls are queued, or Enqueue refuses them.
 */
#include "cloud/rest/RestQueue.h"

#include "cloud/rest/RestClient.h"
#include "platform/core/Format.h"

#include <QCoreApplication>

#include <chrono>
#include <climits>
#include <thread>

namespace {

std::mutex gQueueLock;  // guards the queue's creation and release
std::unique_ptr<TZTAVRestQueue> gQueue;
std::mutex gWorkerLock;
// The live worker, cleared by Execute when its loop ends or by the destructor when the loop never
// ran; guarded by gWorkerLock.
TZTAVRestThread* gWorker = nullptr;
std::atomic<int> gState{TZTAVRestThread::stEnded};
std::atomic<bool> gAccepting{false};
// Set only once the worker object is destroyed; SafeTerminate waits for this and for stEnded.
std::atomic<bool> gWorkerGone{true};
// True while the main thread runs a step the worker is blocked on; CallAndWait reads it to avoid
// queuing behind itself.
std::atomic<bool> gInMainStep{false};
TRestWaitUI gDefaultUI;
std::atomic<TRestWaitUI*> gUI{nullptr};

// Marks the main thread as running a step the worker waits on (steps may nest through the
// event handling of a blocking wait).
class TMainStepScope
{
public:
    // Saves the previous flag and restores it on exit, so leaving an inner step keeps the outer
    // one marked.
    TMainStepScope() : fOld(gInMainStep.exchange(true)) {}
    ~TMainStepScope() { gInMainStep.store(fOld); }

private:
    bool fOld;
};

QString RefusedText(const QString& Method)
{
    return Format("Rest call %s failed : %s", {Method, QStringLiteral("the cloud connection is closed")});
}

} // namespace

// The flag stays set until ResetEvent, so a signal sent before anyone waits is not lost.
void TRestSignal::SetEvent()
{
    {
        std::lock_guard lock(fMutex);
        fSet = true;
    }
    fCond.notify_all();
}

void TRestSignal::ResetEvent()
{
    std::lock_guard lock(fMutex);
    fSet = false;
}

bool TRestSignal::WaitFor(int TimeoutMs)
{
    std::unique_lock lock(fMutex);
    // Returns at once when already set; false means the timeout passed with the flag still clear.
    return fCond.wait_for(lock, std::chrono::milliseconds(TimeoutMs), [this] { return fSet; });
}

bool TRestSignal::IsSet()
{
    std::lock_guard lock(fMutex);
    return fSet;
}

TZTAVRestCall::TZTAVRestCall(TZTAVRestClient* Rest, TZTAVRestEvent* Event, const QString& Method, TJSON* Params,
                             bool Compression)
    : fRest(Rest), fEvent(Event), fMethod(Method), fParams(Params), fCompression(Compression)
{
    // Each call posts a debug line on the main thread when done and has no before-step.
    fDoPerformAfter = true;
    fDoPerformBefore = false;
}

TZTAVRestCall::~TZTAVRestCall()
{
    // A call freed unrun must not leave its caller waiting.
    if (!fCompleted)
        Refuse(RefusedText(fMethod));
}

void TZTAVRestCall::Complete(std::unique_ptr<TJSON> Result, bool IsException, const QString& Message)
{
    // Marking completion first keeps the destructor from refusing a call that already finished.
    fCompleted = true;
    if (!fEvent)
        return;
    fEvent->fResultValue = std::move(Result);
    fEvent->fIsException = IsException;
    fEvent->fExceptionMsg = Message;
    TZTAVRestEvent* event = fEvent;
    // Cleared before signalling because the event lives on the waiter's stack and may be gone
    // right after SetEvent; a second Complete then only sets fCompleted.
    fEvent = nullptr;  // the waiter may free it once signalled
    event->SetEvent();
}

void TZTAVRestCall::Refuse(const QString& Reason)
{
    Complete(nullptr, true, Reason);
}

void TZTAVRestCall::Perform()
{
    std::unique_ptr<TJSON> result;
    bool failed = false;
    QString message;
    try {
        result = fRest->Call(fMethod, fParams, fCompression);
    } catch (const std::exception& e) {
        failed = true;
        const auto* ours = dynamic_cast<const Exception*>(&e);
        // Exceptions not derived from std::exception are not caught here and reach HandleMsgs.
        message = Format("Rest call %s failed : %s", {fMethod, ours ? ours->Message() : QString::fromUtf8(e.what())});
    }
    Complete(std::move(result), failed, message);
}

void TZTAVRestCall::PerformAfter(bool Failed)
{
    TZTAVRestClient::Debug(this, Failed ? QStringLiteral("Call ") + fMethod + QStringLiteral(" failed...")
                                        : QStringLiteral("_Done"));
}

void TZTAVRestQueue::Push(std::unique_ptr<TZTAVRestObj> Item)
{
    fItems.push_back(std::move(Item));
    // fCount mirrors the size so Count can be read without taking fCS.
    fCount.store(int(fItems.size()));
}

std::unique_ptr<TZTAVRestObj> TZTAVRestQueue::Pop()
{
    // Push, Pop and Peek take no lock; the Safe variants wrap them in fCS.
    if (fItems.empty())
        return nullptr;
    auto item = std::move(fItems.front());
    fItems.pop_front();
    fCount.store(int(fItems.size()));
    return item;
}

TZTAVRestObj* TZTAVRestQueue::Peek() const
{
    return fItems.empty() ? nullptr : fItems.front().get();
}

void TZTAVRestQueue::SafePush(std::unique_ptr<TZTAVRestObj> Item)
{
    std::lock_guard lock(fCS);
    Push(std::move(Item));
}

std::unique_ptr<TZTAVRestObj> TZTAVRestQueue::SafePop()
{
    std::lock_guard lock(fCS);
    return Pop();
}

TZTAVRestObj* TZTAVRestQueue::SafePeek()
{
    std::lock_guard lock(fCS);
    return Peek();
}

void TZTAVRestQueue::SafeClear()
{
    std::deque<std::unique_ptr<TZTAVRestObj>> items;
    {
        std::lock_guard lock(fCS);
        items.swap(fItems);
        fCount.store(0);
    }
    // Freed outside the lock: a request's destructor may complete a waiting call.
}

void CreateRestQueue()
{
    std::lock_guard lock(gQueueLock);
    if (!gQueue)
        gQueue = std::make_unique<TZTAVRestQueue>();
}

void FreeRestQueue()
{
    // Taken out under the lock and cleared outside it, so the destructors of pending calls run
    // without gQueueLock held.
    std::unique_ptr<TZTAVRestQueue> queue;
    {
        std::lock_guard lock(gQueueLock);
        queue = std::move(gQueue);
    }
    if (queue)
        queue->SafeClear();
}

TZTAVRestQueue* RestQueue()
{
    return gQueue.get();
}

void TZTAVRestThread::StartWorker()
{
    CreateRestQueue();
    std::lock_guard lock(gWorkerLock);
    // While a worker exists, a further call only makes sure the queue exists.
    if (gWorker)
        return;
    std::unique_ptr<TZTAVRestThread> worker(new TZTAVRestThread());
    gWorker = worker.get();
    gWorkerGone.store(false);
    // Accepting from here, so that a request queued before the loop starts is not refused.
    gAccepting.store(true);
    gState.store(stIdle);
    StartFreeOnTerminate(std::move(worker));
}

TZTAVRestThread::~TZTAVRestThread()
{
    {
        // Told to end before its loop began: the loop never ran to say so.
        std::lock_guard lock(gWorkerLock);
        if (gWorker == this) {
            gWorker = nullptr;
            gAccepting.store(false);
            gState.store(stEnded);
        }
    }
    gWorkerGone.store(true);
    // Wakes a main thread waiting in SafeTerminate.
    SignalMainThread();
}

int TZTAVRestThread::State()
{
    return gState.load();
}

bool TZTAVRestThread::Accepting()
{
    return gAccepting.load();
}

int TZTAVRestThread::QueueCount()
{
    TZTAVRestQueue* queue = gQueue.get();
    return queue ? queue->Count() : 0;
}

bool TZTAVRestThread::InMainThreadStep()
{
    return gInMainStep.load();
}

void TZTAVRestThread::Enqueue(std::unique_ptr<TZTAVRestObj> Msg)
{
    TZTAVRestQueue* queue = gQueue.get();
    if (!gAccepting.load() || !queue) {
        // An empty reason makes CallAndWait raise with the standard closed-connection text.
        if (auto* call = dynamic_cast<TZTAVRestCall*>(Msg.get()))
            call->Refuse(QString());
        return;  // any other refused request is freed unrun
    }
    queue->SafePush(std::move(Msg));
    // Set after the push, so the worker never wakes to find this request missing.
    queue->fEvent.SetEvent();
}

void TZTAVRestThread::SafeTerminate(bool ClearQueue, bool WaitForThreadToEnd)
{
    // New requests are stopped first, so none slips in between clearing the queue and ending the
    // worker.
    gAccepting.store(false);
    if (TZTAVRestQueue* queue = gQueue.get(); queue && ClearQueue) {
        // Freeing the cleared calls refuses their waiters through their destructors.
        queue->SafeClear();
        queue->fEvent.SetEvent();
    }
    {
        std::lock_guard lock(gWorkerLock);
        if (gWorker)
            gWorker->Terminate();
    }
    if (!WaitForThreadToEnd)
        return;
    // The worker may be waiting on a main-thread step: keep running those while waiting.
    const auto ended = [] { return gState.load() == stEnded && gWorkerGone.load(); };
    while (!ended()) {
        if (IsMainThread()) {
            // Runs pending Synchronize steps, so a worker blocked on one can reach the end of its
            // loop.
            CheckSynchronize(0);
            WaitForMainThreadSignal(1000, ended);
        } else {
            // Off the main thread no steps can be run, so it only polls.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

void TZTAVRestThread::Execute()
{
    gState.store(stIdle);
    // A worker told to stop before its loop starts never accepts.
    gAccepting.store(!Terminated());
    while (!Terminated() && !QCoreApplication::closingDown()) {
        TZTAVRestQueue* queue = gQueue.get();
        // The 100 ms wait bounds how long a stop request or application shutdown goes unnoticed.
        if (!queue || !queue->fEvent.WaitFor(100))
            continue;
        // Reset before draining: a request pushed during HandleMsgs sets the event again and is
        // picked up on the next pass.
        queue->fEvent.ResetEvent();
        gState.store(stHandling);
        try {
            HandleMsgs();
        } catch (...) {
            // the loop goes on whatever a request did
        }
        gState.store(stIdle);
    }
    gAccepting.store(false);
    {
        std::lock_guard lock(gWorkerLock);
        gWorker = nullptr;
    }
    gState.store(stEnded);
    SignalMainThread();
}

void TZTAVRestThread::HandleMsgs()
{
    for (;;) {
        TZTAVRestQueue* queue = gQueue.get();
        if (!queue)
            return;
        // Drains until the queue is empty or released; gQueue is read again on each pass because
        // FreeRestQueue may release it.
        std::unique_ptr<TZTAVRestObj> msg = queue->SafePop();
        if (!msg)
            return;
        try {
            if (msg->fDoPerformBefore)
                Synchronize([&] {
                    TMainStepScope scope;
                    msg->PerformBefore();
                });
            bool failed = false;
            try {
                msg->Perform();
            } catch (const Exception& e) {
                failed = true;
                // Only Exception marks the request failed for its after-step; other exceptions
                // skip to the outer catch.
                msg->fExceptionMsg = e.Message();
            }
            if (msg->fDoPerformAfter)
                Synchronize([&] {
                    TMainStepScope scope;
                    msg->PerformAfter(failed);
                });
        } catch (...) {
            // A step that raised drops its request; the next one is handled.
        }
        // A call that never completed refuses its waiter in its destructor here.
        msg.reset();
    }
}

void TRestWaitUI::ProcessMessages()
{
    // Queued main-thread steps run first so this loop never keeps the worker waiting; without an
    // application object only those run.
    CheckSynchronize(0);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void SetRestWaitUI(TRestWaitUI* UI)
{
    gUI.store(UI);
}

TRestWaitUI* RestWaitUI()
{
    TRestWaitUI* ui = gUI.load();
    // Falls back to the built-in UI when none is set.
    return ui ? ui : &gDefaultUI;
}

std::unique_ptr<TJSON> TZTAVRestClient::CallAndWait(const QString& Method, TJSON* Params, bool Compression)
{
    // A client used on the worker calls directly; queuing there would wait on itself.
    if (fThreadCall)
        return Call(Method, Params, Compression);

    Debug(this, QStringLiteral("Call ") + Method + QStringLiteral("... "));
    TZTAVRestEvent event;
    std::thread oneOff;
    if (IsMainThread() && TZTAVRestThread::InMainThreadStep()) {
        // The worker waits on this very thread: queuing would never finish. The exchange runs
        // on a thread of its own instead, with the same wait.
        oneOff = std::thread([this, &event, Method, Params, Compression] {
            // Only Perform runs here; the after-step the worker would run on the main thread is
            // left out.
            TZTAVRestCall call(this, &event, Method, Params, Compression);
            call.Perform();
        });
    } else {
        TZTAVRestThread::Enqueue(std::make_unique<TZTAVRestCall>(this, &event, Method, Params, Compression));
    }

    TRestWaitUI* ui = RestWaitUI();
    int steps = 0;
    bool shown = false;
    const auto cleanup = [&] {
        if (oneOff.joinable())
            oneOff.join();
        if (steps > 0)
            ui->RestoreCursor();
        if (shown)
            ui->HideWaitDialog();
    };
    try {
        // Polls every 50 ms; after 60 polls, about three seconds, the wait dialog appears.
        while (!event.WaitFor(50)) {
            ui->ProcessMessages();
            ++steps;
            ui->SetHourglass();
            if (steps == 60) {
                shown = true;
                ui->ShowWaitDialog();
            }
        }
    } catch (...) {
        event.WaitFor(INT_MAX);  // the call refers to this frame's event
        cleanup();
        throw;
    }
    cleanup();
    // Taken after cleanup, so any one-off thread has been joined.
    std::unique_ptr<TJSON> result = event.ExtractResult();
    if (event.fIsException)
        throw Exception(event.fExceptionMsg.isEmpty() ? RefusedText(Method) : event.fExceptionMsg);
    // A call that completed without a tree still yields an empty node, never null.
    if (!result)
        result = TJSON::Create();
    return result;
}
