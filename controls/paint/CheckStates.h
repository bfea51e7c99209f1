#pragma once

#include <Qt>

#include <vector>

// The state of a "[Select all]" row from the rows below it: checked when all are checked,
// unchecked when none is, grayed when they differ and also when there is no other row.
Qt::CheckState SelectAllState(const std::vector<bool>& RowsChecked);
