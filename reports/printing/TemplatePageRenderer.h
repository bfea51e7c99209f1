#pragma once

#include <QRect>

#include <functional>

class QPainter;

// The page loop behind preview, printing and PDF output: asks its DoAddPage for page 0, 1, 2,
// ... on a painter until DoAddPage says no more pages follow. Holds no widget, so the same loop
// serves a preview image, a printer and a PDF writer.
class TTemplatePageRenderer
{
public:
    virtual ~TTemplatePageRenderer() = default;

    // One page's target: the painter and both rectangles in the painter's device units.
    struct TPageTarget
    {
        QPainter* Canvas = nullptr;
        QRect PageRect;
        QRect PrintRect;
    };
    // Called before each page: fills Target; returning False stops the loop (no page).
    using TBeginPage = std::function<bool(int PageIndex, TPageTarget& Target)>;
    // Called after each page with whether another page follows.
    using TEndPage = std::function<void(int PageIndex, bool MorePages)>;

    // Runs the loop and returns the number of pages drawn.
    int RenderPages(const TBeginPage& BeginPage, const TEndPage& EndPage = {});

protected:
    // Draws page PageIndex on Canvas; NeedMorePages comes in False and is set True when another
    // page follows.
    virtual void DoAddPage(TTemplatePageRenderer* Sender, int PageIndex, QPainter* Canvas, const QRect& PageRect,
                           const QRect& PrintRect, bool& NeedMorePages) = 0;
};
