#pragma once

#include "model/Zentavo.h"
#include "storage/TreeFiler.h"

#include <QString>

#include <functional>
#include <map>

// Entries by task name as a stored tree holds them: every node with a "TaskName" value.
inline std::map<QString, int> TaskNameCounts(const TTreeFilerNode* Tree)
{
    std::map<QString, int> counts;
    std::function<void(const TTreeFilerNode*)> walk = [&](const TTreeFilerNode* n) {
        if (n->NodeExists(QStringLiteral("TaskName")))
            ++counts[n->ReadString(QStringLiteral("TaskName"), QString())];
        for (int i = 0; i < n->NodeCount(); ++i)
            walk(n->NodeByIndex(i));
    };
    walk(Tree);
    return counts;
}

// The same of the data file Root writes, read back from its XML text.
inline std::map<QString, int> SavedTaskCounts(TZentavo* Root)
{
    auto tree = TTreeFilerNode::Create();
    Root->WriteToFiler(tree.get());
    QStringList lines;
    if (!tree->SaveToXML(lines))
        return {};
    auto reread = TTreeFilerNode::Create();
    if (!reread->LoadFromXML(lines))
        return {};
    return TaskNameCounts(reread.get());
}
