/*
 * Scans every flag once: all true gives Checked, some true PartiallyChecked, none Unchecked, and
 * an empty list PartiallyChecked.
 */
#include "controls/paint/CheckStates.h"

Qt::CheckState SelectAllState(const std::vector<bool>& RowsChecked)
{
    if (RowsChecked.empty())
        return Qt::PartiallyChecked;
    bool any = false;
    bool all = true;
    for (bool checked : RowsChecked)
    {
        any = any || checked;
        all = all && checked;
    }
    if (all)
        return Qt::Checked;
    return any ? Qt::PartiallyChecked : Qt::Unchecked;
}
