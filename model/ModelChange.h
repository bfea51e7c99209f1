#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class TZentavoProject;

// What a change touched.
enum TZentavoChangeSubject : int {
    csRoot,      // the whole model: a reload, restore or relocation; Object is null
    csProject,
    csActivity,
    csClient,
    csListItem,  // a task, status, invoice or report set-up
    csSettings,  // options of the root object
    csLayout,    // how the screens are laid out (column widths): kept in the data file, shown by no view
};

enum TZentavoChangeAction : int {
    caAdded,
    caChanged,
    caRemoving,   // the object is about to leave its list and may be freed right after
    caReplacing,  // everything under Project (or the whole model) may be freed right after
};

// One change of the model. Object is only for comparing with what a view holds: a view must not
// read through it, since a removed object is freed right after the notification.
struct TZentavoModelChange
{
    TZentavoChangeSubject Subject = csRoot;
    TZentavoChangeAction Action = caChanged;
    const void* Object = nullptr;
    const TZentavoProject* Project = nullptr;
    // The end of a long piece of the user's work (a paste, an import): the data file keeps it at
    // once rather than after the pause that gathers edits.
    bool KeepNow = false;

    // Whether a view holding objects of the model must let go of them now.
    bool Frees() const { return Action == caRemoving || Action == caReplacing; }
    // Nothing a view shows changed; only the data file has something new to keep.
    bool LayoutOnly() const { return Subject == csLayout; }
};

using TZentavoChangeHandler = std::function<void(const TZentavoModelChange&)>;

// The one change notification of the model. Every view that shows model objects listens and
// rebuilds from the model; the data file's owner listens and schedules a save. Raised on the
// thread that changes the model (the main thread in the program), before anything a view may
// hold is freed. Handlers must be cheap: they mark what they show as stale and rebuild later.
class TZentavoModelNotifier
{
public:
    // Unsubscribes when destroyed; movable, so a view keeps it as a member.
    class TSubscription
    {
    public:
        TSubscription() = default;
        TSubscription(TSubscription&& other) noexcept : fNotifier(other.fNotifier), fId(other.fId) { other.fNotifier = nullptr; }
        TSubscription& operator=(TSubscription&& other) noexcept;
        TSubscription(const TSubscription&) = delete;
        TSubscription& operator=(const TSubscription&) = delete;
        ~TSubscription() { Reset(); }
        void Reset();
        bool Active() const { return fNotifier != nullptr; }

    private:
        friend class TZentavoModelNotifier;
        TSubscription(TZentavoModelNotifier* notifier, std::size_t id) : fNotifier(notifier), fId(id) {}
        TZentavoModelNotifier* fNotifier = nullptr;
        std::size_t fId = 0;
    };

    [[nodiscard]] TSubscription Subscribe(TZentavoChangeHandler Handler);
    void Notify(const TZentavoModelChange& Change);
    // How many notifications went out; a cheap "did anything change since" for callers.
    unsigned long long Generation() const { return fGeneration; }

    // While muted nothing is delivered and the generation stays (reading a file into a model no
    // view shows yet). Nested calls count.
    void Mute() { ++fMuted; }
    void Unmute() { if (fMuted > 0) --fMuted; }
    bool Muted() const { return fMuted > 0; }

    // A change of many objects at once: between BeginBatch and the matching EndBatch the changes
    // are gathered, and the end tells them once: as one change of the project when they all
    // concern one project, else each kind once (per subject, project and whether something was
    // added), with the object when it was the only one. A change that frees something is still
    // told at once: views must let go first. Nested calls count.
    // With KeepNow the changes told at the end are marked to be kept at once.
    void BeginBatch() { ++fBatch; }
    void EndBatch(bool KeepNow = false);
    bool InBatch() const { return fBatch > 0; }

private:
    struct TEntry
    {
        std::size_t Id;
        TZentavoChangeHandler Handler;
        bool Active = true;
    };
    void Unsubscribe(std::size_t Id);

    void Deliver(const TZentavoModelChange& Change);

    std::vector<std::shared_ptr<TEntry>> fEntries;
    std::vector<TZentavoModelChange> fGathered;
    int fBatch = 0;
    bool fKeepNow = false;
    std::size_t fNextId = 1;
    unsigned long long fGeneration = 0;
    int fMuted = 0;
};

// The program's notifier.
TZentavoModelNotifier& ModelNotifier();

// Shorthands for the model's own code and for screens that change the model directly.
void NotifyModelChange(TZentavoChangeSubject Subject, TZentavoChangeAction Action, const void* Object = nullptr,
                       const TZentavoProject* Project = nullptr);

// Mutes the notifier for a scope.
class TZentavoMuteChanges
{
public:
    TZentavoMuteChanges() { ModelNotifier().Mute(); }
    ~TZentavoMuteChanges() { ModelNotifier().Unmute(); }
    TZentavoMuteChanges(const TZentavoMuteChanges&) = delete;
    TZentavoMuteChanges& operator=(const TZentavoMuteChanges&) = delete;
};

// Tells the views of a change of many objects once, when the scope ends (a paste or import of
// many rows); with KeepNow that change is kept at once.
class TZentavoChangeBatch
{
public:
    explicit TZentavoChangeBatch(bool KeepNow = false) : fKeepNow(KeepNow) { ModelNotifier().BeginBatch(); }
    ~TZentavoChangeBatch() { ModelNotifier().EndBatch(fKeepNow); }
    TZentavoChangeBatch(const TZentavoChangeBatch&) = delete;
    TZentavoChangeBatch& operator=(const TZentavoChangeBatch&) = delete;

private:
    bool fKeepNow;
};

// Replacing the whole model (a read, restore or relocation): views let go of everything at the
// start, the single changes in between are not told, and the whole model is told once at the
// end, also when the replacement fails half way.
class TZentavoReplaceScope
{
public:
    TZentavoReplaceScope();
    ~TZentavoReplaceScope();
    TZentavoReplaceScope(const TZentavoReplaceScope&) = delete;
    TZentavoReplaceScope& operator=(const TZentavoReplaceScope&) = delete;
};
