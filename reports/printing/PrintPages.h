#pragma once

class QPrinter;
class TPreviewControl;
class TTemplatePageRenderer;

// Prints the pages the preview shows: Renderer draws them again, laid out on the preview's
// reference page, straight onto Printer (a recorded picture would replay its text at the
// wrong size on a device of another resolution). All pages, or the printer's page range
// (1-based, clipped to the pages there are); each page fills the printer's paper keeping its
// proportions, so a page laid out for another paper size is scaled. Returns the number of
// pages printed, -1 when the printer cannot be started.
int PrintPreviewPages(const TPreviewControl& Preview, TTemplatePageRenderer& Renderer, QPrinter& Printer);
