/*
 * A page counts once BeginPage accepts it, so a missing or refusing BeginPage ends the loop and
 * the result equals the pages drawn.
 */
#include "reports/printing/TemplatePageRenderer.h"

int TTemplatePageRenderer::RenderPages(const TBeginPage& BeginPage, const TEndPage& EndPage)
{
    int pages = 0;
    for (bool more = true; more; ++pages) {
        TPageTarget target;
        if (!BeginPage || !BeginPage(pages, target))
            break;
        more = false;
        DoAddPage(this, pages, target.Canvas, target.PageRect, target.PrintRect, more);
        if (EndPage)
            EndPage(pages, more);
    }
    return pages;
}
