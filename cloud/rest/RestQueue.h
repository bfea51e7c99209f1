#pragma once

#include "cloud/json/JSON.h"
#include "platform/core/Thread.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class TZTAVRestClient;

// Every exchange with the cloud service runs on one worker thread fed by a locked queue of
// requests. A request may run a step on the main thread before and after its network step.

// A manual-reset event.
class TRestSignal
{
public:
    void SetEvent();
    void ResetEvent();
    // True when signalled within TimeoutMs.
    bool WaitFor(int TimeoutMs);
    bool IsSet();

private:
    std::mutex fMutex;
    std::condition_variable fCond;
    bool fSet = false;
};

// A request of the worker. The worker owns it from the moment it is queued and frees it after
// its last step.
class TZTAVRestObj
{
public:
    TZTAVRestObj() = default;
    virtual ~TZTAVRestObj() = default;
    TZTAVRestObj(const TZTAVRestObj&) = delete;
    TZTAVRestObj& operator=(const TZTAVRestObj&) = delete;

    virtual void PerformBefore() {}            // main thread
    virtual void Perform() {}                  // worker
    virtual void PerformAfter(bool /*Failed*/) {}  // main thread

    bool fDoPerformAfter = false;
    bool fDoPerformBefore = false;
    QString fExceptionMsg;
};

// The completion of one blocking call.
class TZTAVRestEvent : public TRestSignal
{
public:
    std::unique_ptr<TJSON> ExtractResult() { return std::move(fResultValue); }

    std::unique_ptr<TJSON> fResultValue;
    bool fIsException = false;
    QString fExceptionMsg;
};

// One blocking API call, queued by CallAndWait.
class TZTAVRestCall : public TZTAVRestObj
{
public:
    TZTAVRestCall(TZTAVRestClient* Rest, TZTAVRestEvent* Event, const QString& Method, TJSON* Params, bool Compression);
    ~TZTAVRestCall() override;

    void Perform() override;
    void PerformAfter(bool Failed) override;
    // Completes the call as failed without running it (a refused or dropped request).
    void Refuse(const QString& Reason);

private:
    void Complete(std::unique_ptr<TJSON> Result, bool IsException, const QString& Message);

    TZTAVRestClient* fRest;
    TZTAVRestEvent* fEvent;
    QString fMethod;
    TJSON* fParams;
    bool fCompression;
    bool fCompleted = false;
};

class TZTAVRestQueue
{
public:
    void Push(std::unique_ptr<TZTAVRestObj> Item);
    std::unique_ptr<TZTAVRestObj> Pop();
    TZTAVRestObj* Peek() const;
    void SafePush(std::unique_ptr<TZTAVRestObj> Item);
    std::unique_ptr<TZTAVRestObj> SafePop();
    TZTAVRestObj* SafePeek();
    // Frees every waiting request (blocking calls among them complete as failed).
    void SafeClear();
    // Read without the lock.
    int Count() const { return fCount.load(); }

    std::mutex fCS;
    TRestSignal fEvent;

private:
    std::deque<std::unique_ptr<TZTAVRestObj>> fItems;
    std::atomic<int> fCount{0};
};

// The worker: frees itself when its loop ends; SafeTerminate waits on its state.
class TZTAVRestThread : public TThread
{
public:
    enum TState : int { stEnded = 0, stIdle = 1, stHandling = 2 };

    // Creates the queue (when missing) and starts the worker.
    static void StartWorker();
    static void Enqueue(std::unique_ptr<TZTAVRestObj> Msg);
    static void SafeTerminate(bool ClearQueue, bool WaitForThreadToEnd);
    static int State();
    static bool Accepting();
    // The queue's length, read without the lock.
    static int QueueCount();
    // True while the main thread runs a step of a request that the worker waits on.
    static bool InMainThreadStep();

    ~TZTAVRestThread() override;

protected:
    void Execute() override;
    void DoTerminate() override {}

private:
    TZTAVRestThread() = default;
    void HandleMsgs();
};

// The process-wide queue: created at start-up, freed at the end after SafeTerminate.
void CreateRestQueue();
void FreeRestQueue();
TZTAVRestQueue* RestQueue();

// The user-interface side of a blocking wait, replaceable by tests. The default handles pending
// events and shows nothing.
class TRestWaitUI
{
public:
    virtual ~TRestWaitUI() = default;
    virtual void ProcessMessages();
    // After each 50 ms step that timed out.
    virtual void SetHourglass() {}
    // Once at the end of a wait that showed the hourglass.
    virtual void RestoreCursor() {}
    virtual void ShowWaitDialog() {}
    virtual void HideWaitDialog() {}
};

void SetRestWaitUI(TRestWaitUI* UI);
TRestWaitUI* RestWaitUI();
