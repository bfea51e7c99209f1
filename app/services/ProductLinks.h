#pragma once

#include <QString>

// The product's own web site (the header logo, the activity bar's link) and the pages under it.
QString ProductWebSite();
QString ProductBugReportPage();
