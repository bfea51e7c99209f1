/*
 * Delivers model change notifications to subscribed handlers, and can hold them back while muted
 * or gather them during a batch. A subscription returned by Subscribe unsubscribes its entry when
 * it is reset or destroyed. Notify drops changes while muted. Inside a batch it folds non-freeing
 * changes into fGathered and delivers freeing changes at once. EndBatch sends what was gathered
 * when the outermost batch ends. Each notification reaches handlers only through Deliver, which
 * also counts the generation. TZentavoReplaceScope brackets a model replacement with one freeing
 * notification at the start and one whole-model change at the end.
 */
#include "model/ModelChange.h"

#include <algorithm>

TZentavoModelNotifier::TSubscription& TZentavoModelNotifier::TSubscription::operator=(TSubscription&& other) noexcept
{
    // The own subscription is released first, so the handler it held stops being called before
    // this one takes over the other's id.
    if (this != &other) {
        Reset();
        fNotifier = other.fNotifier;
        fId = other.fId;
        // The source no longer names the notifier, so its destructor unsubscribes nothing.
        other.fNotifier = nullptr;
    }
    return *this;
}

void TZentavoModelNotifier::TSubscription::Reset()
{
    if (fNotifier)
        fNotifier->Unsubscribe(fId);
    fNotifier = nullptr;
}

TZentavoModelNotifier::TSubscription TZentavoModelNotifier::Subscribe(TZentavoChangeHandler Handler)
{
    // Ids start at 1 and only grow, so a removed id is never handed out again.
    const std::size_t id = fNextId++;
    fEntries.push_back(std::make_shared<TEntry>(TEntry{id, std::move(Handler)}));
    return TSubscription(this, id);
}

void TZentavoModelNotifier::Unsubscribe(std::size_t Id)
{
    auto it = std::find_if(fEntries.begin(), fEntries.end(), [&](const auto& e) { return e->Id == Id; });
    if (it == fEntries.end())
        return;
    // A handler running now may unsubscribe another (or itself): the copy in Notify skips it.
    (*it)->Active = false;
    fEntries.erase(it);
}

void TZentavoModelNotifier::Notify(const TZentavoModelChange& Change)
{
    if (fMuted > 0)
        return;
    // Within a batch, a change that frees something skips gathering and is delivered below at
    // once.
    if (fBatch > 0 && !Change.Frees()) {
        // Added and changed fold into one: the views rebuild from the model either way.
        const auto same = std::find_if(fGathered.begin(), fGathered.end(), [&](const TZentavoModelChange& g) {
            return g.Subject == Change.Subject && g.Project == Change.Project
                   && (g.Action == caAdded) == (Change.Action == caAdded);
        });
        // Example: two caChanged activity notices for project P, with objects A and B, fold into
        // one gathered change whose Object is null, since no single object names it.
        if (same == fGathered.end())
            fGathered.push_back(Change);
        else if (same->Object != Change.Object)
            same->Object = nullptr;
        return;
    }
    // What is freed now is not named by a change told later.
    for (TZentavoModelChange& g : fGathered)
        if (Change.Action == caReplacing || g.Object == Change.Object)
            g.Object = nullptr;
    Deliver(Change);
}

void TZentavoModelNotifier::EndBatch(bool KeepNow)
{
    if (fBatch == 0)
        return;
    // A KeepNow from any nested level sticks until the outermost end.
    fKeepNow = fKeepNow || KeepNow;
    if (--fBatch > 0)
        return;
    std::vector<TZentavoModelChange> gathered;
    // The list is emptied before delivery, so handlers that notify again start a fresh gathering.
    gathered.swap(fGathered);
    const bool keepNow = fKeepNow;
    fKeepNow = false;
    // A batch that ends while muted discards what it gathered.
    if (fMuted > 0 || gathered.empty())
        return;
    for (TZentavoModelChange& g : gathered)
        g.KeepNow = keepNow;
    // Everything within one project is that project's change: one notification.
    const TZentavoProject* project = gathered.front().Project;
    const bool oneProject = project && std::all_of(gathered.begin(), gathered.end(), [&](const TZentavoModelChange& g) {
        return g.Project == project && (g.Subject == csActivity || (g.Subject == csProject && g.Object == project));
    });
    // A single gathered change goes out unchanged; two or more about one project become one
    // caChanged of that project.
    if (gathered.size() > 1 && oneProject) {
        TZentavoModelChange change{csProject, caChanged, project, project};
        change.KeepNow = keepNow;
        Deliver(change);
        return;
    }
    for (const TZentavoModelChange& change : gathered)
        Deliver(change);
}

void TZentavoModelNotifier::Deliver(const TZentavoModelChange& Change)
{
    // The generation grows even when no handler listens.
    ++fGeneration;
    if (fEntries.empty())
        return;
    if (fEntries.size() == 1) {
        // The common case without a copy; the entry stays alive through the call.
        const std::shared_ptr<TEntry> entry = fEntries.front();
        entry->Handler(Change);
        return;
    }
    // The loop runs over a copy, so handlers may subscribe or unsubscribe during delivery.
    const std::vector<std::shared_ptr<TEntry>> entries = fEntries;
    for (const auto& entry : entries)
        if (entry->Active)
            entry->Handler(Change);
}

TZentavoModelNotifier& ModelNotifier()
{
    // Created on first use and shared by all callers.
    static TZentavoModelNotifier notifier;
    return notifier;
}

void NotifyModelChange(TZentavoChangeSubject Subject, TZentavoChangeAction Action, const void* Object,
                       const TZentavoProject* Project)
{
    ModelNotifier().Notify(TZentavoModelChange{Subject, Action, Object, Project});
}

TZentavoReplaceScope::TZentavoReplaceScope()
{
    // Views hear of the replacement before muting begins, so they let go while they still can.
    NotifyModelChange(csRoot, caReplacing);
    ModelNotifier().Mute();
}

TZentavoReplaceScope::~TZentavoReplaceScope()
{
    // Unmuting comes first, so the final whole-model change is delivered.
    ModelNotifier().Unmute();
    NotifyModelChange(csRoot, caChanged);
}
