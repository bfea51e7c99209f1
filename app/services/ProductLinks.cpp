/*
 * Gives the product's web site address and the bug-report page below it.
 */
#include "app/services/ProductLinks.h"

QString ProductWebSite()
{
    return QStringLiteral("https://www.zentavo.com/");
}

QString ProductBugReportPage()
{
    return ProductWebSite() + QStringLiteral("bugreport/");
}
