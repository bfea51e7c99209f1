#include "platform/core/PostedCall.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// A child of the context, so the call goes with it.
class TPostedCall : public QObject
{
public:
    TPostedCall(QObject* Context, std::function<void()> Call) : QObject(Context), fCall(std::move(Call)) {}

    bool event(QEvent* Event) override
    {
        if (Event->type() != QEvent::User)
            return QObject::event(Event);
        // Out of the context's children first: the call may end the context.
        const std::function<void()> call = std::move(fCall);
        setParent(nullptr);
        deleteLater();
        if (call)
            call();
        return true;
    }

private:
    std::function<void()> fCall;
};

}  // namespace

void PostLowPriorityCall(QObject* Context, std::function<void()> Call)
{
    QCoreApplication::postEvent(new TPostedCall(Context, std::move(Call)), new QEvent(QEvent::User), Qt::LowEventPriority);
}

void TCoalescedCall::Post()
{
    if (fPending)
        return;
    fPending = true;
    QMetaObject::invokeMethod(
        fContext,
        [this] {
            fPending = false;
            fCall();
        },
        Qt::QueuedConnection);
}
