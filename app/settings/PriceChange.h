#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class TZentavo;
class TZentavoProject;

// What the price-change dialog applies to the recorded activities.
struct TPriceChangeOptions
{
    // Empty: every task, each activity at its task's price.
    QString TaskName;
    // The ticked projects (projects without tasks of their own).
    std::vector<TZentavoProject*> Projects;
    // The ticked status names (compared without case).
    QStringList Statuses;
    bool SkipInvoiced = true;
};

// The projects the dialog lists: every project without tasks of its own, by name.
std::vector<TZentavoProject*> PriceChangeProjects(TZentavo& Root);

// Sets the price of the matching activities (deleted entries included) to their task's current
// price: with a task name, the activities of that task at the global task's price; without, each
// standard-task activity at the price of its task in the project's list. Only prices more than
// 0.0001 away change, and each changed activity is marked modified. Projects no longer in the
// root's list are passed over. Answers how many activities changed.
int ApplyPriceChange(TZentavo& Root, const TPriceChangeOptions& Options);
