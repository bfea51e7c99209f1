#pragma once

#include <QObject>

#include <functional>

// Runs Call on Context's thread once the events posted before it have been handled (a posted
// event of low priority): work that should wait until what is queued for the screen has run.
// Nothing runs when Context is gone by then.
void PostLowPriorityCall(QObject* Context, std::function<void()> Call);

// One call at a time on the context's event loop: Post() while the call waits adds nothing.
// Views use it to rebuild once after a burst of model changes. Nothing runs once the owner (and
// so the context it names) is gone.
class TCoalescedCall
{
public:
    TCoalescedCall(QObject* Context, std::function<void()> Call) : fContext(Context), fCall(std::move(Call)) {}
    TCoalescedCall(const TCoalescedCall&) = delete;
    TCoalescedCall& operator=(const TCoalescedCall&) = delete;

    void Post();
    bool Pending() const { return fPending; }

private:
    QObject* fContext;
    std::function<void()> fCall;
    bool fPending = false;
};
