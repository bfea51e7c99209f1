#pragma once

#include "reports/printing/PreviewControl.h"

class QPrinter;
class TTemplatePageRenderer;

// Prints the pages the preview showed in Layout: Renderer draws them again, laid out on that
// reference page, straight onto Printer (a recorded picture would replay its text at the
// wrong size on a device of another resolution). All pages, or the printer's page range
// (1-based, clipped to the pages there are); each page fills the printer's paper keeping its
// proportions, so a page laid out for another paper size is scaled. Returns the number of
// pages printed, -1 when the printer cannot be started.
int PrintPreviewPages(const TPreviewLayout& Layout, TTemplatePageRenderer& Renderer, QPrinter& Printer);
