#pragma once

#include "grid/FloatGrid.h"

#include <QString>

#include <vector>

// "changed c,r state" for the grid's current change report.
inline QString ChangedEntry(const TFloatGrid& grid)
{
    const char* states[] = {"user", "paste", "clear"};
    return QString("changed %1,%2 %3").arg(grid.ChangedCol()).arg(grid.ChangedRow()).arg(states[grid.ChangedState()]);
}

// Records the grid's change events in order: "change", "changed c,r state", "range l,t-r,b".
inline void TrackGridChanges(TFloatGrid& grid, std::vector<QString>& log)
{
    grid.OnChange = [&log](QObject*) { log.push_back("change"); };
    grid.OnChanged = [&grid, &log](QObject*) { log.push_back(ChangedEntry(grid)); };
    grid.OnChangedRange = [&log](QObject*, const TGridRect& r, TFloatGridChangedState, bool&) {
        log.push_back(QString("range %1,%2-%3,%4").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom));
    };
}
