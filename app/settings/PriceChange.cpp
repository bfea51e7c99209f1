/*
 * Chooses the projects that the price-change dialog offers and reprices their activities.
 * ApplyPriceChange walks each chosen project's activities, skips them by invoice and by status,
 * takes the price from the global task or from the project's own task list, and counts the prices
 * it changes.
 */
#include "app/settings/PriceChange.h"

#include "model/Zentavo.h"

#include <cmath>

std::vector<TZentavoProject*> PriceChangeProjects(TZentavo& Root)
{
    std::vector<TZentavoProject*> projects;
    // Projects that have tasks of their own are not offered.
    for (TZentavoProject* p : *Root.Projects())
        if (!p->HasProjectTasks())
            projects.push_back(p);
    return projects;
}

int ApplyPriceChange(TZentavo& Root, const TPriceChangeOptions& Options)
{
    const TZentavoTask* globalTask = nullptr;
    if (!Options.TaskName.isEmpty()) {
        // A task name that the global list does not hold changes nothing, and the answer is 0.
        globalTask = Root.Tasks()->GetByName(Options.TaskName);
        if (!globalTask)
            return 0;
    }
    int changed = 0;
    for (TZentavoProject* project : Options.Projects) {
        // A project removed while the dialog was open (a synchronisation) is not touched.
        if (Root.Projects()->IndexOf(project) < 0)
            continue;
        TZentavoActivityListOwner* activities = project->Activities();
        for (int i = 0; i < activities->Count(); ++i) {
            TZentavoActivity* a = activities->Items(i);
            if (Options.SkipInvoiced && !a->InvoiceNumber().isEmpty())
                continue;
            if (!Options.Statuses.contains(a->Status(), Qt::CaseInsensitive))
                continue;
            double price = 0;
            if (globalTask) {
                if (a->TaskName() != globalTask->Name())
                    continue;
                price = globalTask->Price();
            } else {
                const TZentavoTask* task = project->Tasks()->GetByName(a->TaskName());
                // Activities whose task is gone from the project's list, or is not a standard
                // task, keep their price.
                if (!task || task->TaskType() != ttStandard)
                    continue;
                price = task->Price();
            }
            // For example, 10.00 against 10.00005 counts as equal and nothing changes, while 10.00
            // against 10.01 is set to 10.01 and counted.
            if (std::abs(a->Price() - price) > 0.0001) {
                a->SetPrice(price);
                a->SetModified();
                ++changed;
            }
        }
    }
    return changed;
}
