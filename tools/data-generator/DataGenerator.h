#pragma once

#include <QtGlobal>

class TZentavo;

// Fills Root (cleared first) with a data file shaped like years of real use: ProjectCount
// projects, ActivityCount activities spread over them with descriptions, tasks, prices,
// statuses and invoice numbers. The same arguments always give the same data.
void GenerateZentavoData(TZentavo* Root, int ProjectCount, int ActivityCount, quint64 Seed = 36);
