#pragma once

class QPrinter;
class TPreviewControl;

// Replays the preview's recorded pages onto Printer: all of them, or the printer's page range
// (1-based, clipped to the pages there are). Each page fills the printer's paper, keeping its
// proportions, so a page recorded for another paper size is scaled. Returns the number of
// pages printed, -1 when the printer cannot be started.
int PrintPreviewPages(const TPreviewControl& Preview, QPrinter& Printer);
