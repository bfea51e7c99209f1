#pragma once

#include <QString>

class TZentavoTemplate;

// Writes a template rendering as a PDF file: A4 at 72 dpi without margins (so pages are 595 by
// 842), creator and author "Zentavo", fonts embedded as subsets, the template's fall-back font
// behind every font. The file is replaced only once it is complete.
struct TPDFResult
{
    bool Ok = false;
    int Pages = 0;
    bool Truncated = false;  // the host cut the rendering at its page cap
    QString Error;           // why it failed, for the user
};
TPDFResult WriteTemplatePDF(TZentavoTemplate& Renderer, const QString& FileName);
