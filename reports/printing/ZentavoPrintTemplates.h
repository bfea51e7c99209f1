#pragma once

#include "reports/printing/TemplatePageRenderer.h"
#include "template-sdk/ZentavoTemplate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TTreeFilerNode;

// The template host: finds the template plug-ins in the "Templates" folder beside the program,
// loads the chosen one and renders pages through it, drawing what it asks for on each page's
// painter. One library is loaded per process; everything runs on the main thread and only one
// rendering runs at a time.

enum TZentavoTemplateType : int { rtNone, rtInvoice, rtReport };

// One entry of GetTemplates: the name to show and the template's index in TemplateList().
struct TZentavoTemplateItem
{
    QString DisplayName;
    int Index = -1;
};

class TZentavoTemplate : public TTemplatePageRenderer
{
public:
    // A renderer for the listed template at TemplateIndex. It uses TemplateData without owning
    // it; without data it creates and owns an empty tree.
    TZentavoTemplate(int TemplateIndex, TTreeFilerNode* TemplateData);
    ~TZentavoTemplate() override;
    TZentavoTemplate(const TZentavoTemplate&) = delete;
    TZentavoTemplate& operator=(const TZentavoTemplate&) = delete;

    // ---- module -------------------------------------------------------------------------------
    // The folder the templates are listed and loaded from, with a trailing "/": "Templates/"
    // beside the program unless set otherwise (tests).
    static QString TemplatesFolder();
    static void SetTemplatesFolder(const QString& Folder);
    // Lists the "*.so" files of the templates folder (names containing "_Preview." skipped).
    static void RefreshDLLList();
    // The library names found by the last RefreshDLLList, without folder and extension.
    static QStringList TemplateList();
    // Adds the templates of that type, with their display names and list indexes.
    static void GetTemplates(TZentavoTemplateType TemplateType, QList<TZentavoTemplateItem>& Items);
    // "invoice..." is an invoice template shown by the rest of its name, "report..." a report
    // template; any other name has no type and shows as it is. Case is ignored.
    static TZentavoTemplateType TypeOfName(const QString& Name);
    static QString DisplayNameOf(const QString& Name);
    // The invoice logo drawn for a picture operation without file name; asked at each one.
    static void SetLogoFileNameSource(std::function<QString()> Source);
    // Frees the loaded library (the program's end; tests).
    static void UnloadLibrary();
    // The handle of the loaded library, null when none is loaded (diagnostics and tests).
    static void* LoadedLibrary();

    // A rendering is cut after this many pages, whatever the plug-in answers.
    static constexpr int MaxPages = 10000;

    // ---- renderer -----------------------------------------------------------------------------
    TTreeFilerNode* Data() const { return fData; }
    // Frees an owned tree, then uses Value without owning it.
    void SetData(TTreeFilerNode* Value);
    bool DataOwner() const { return fDataOwner; }
    const QString& TemplateName() const { return fTemplateName; }
    TZentavoTemplateType TemplateType() const { return TypeOfName(fTemplateName); }
    // Loads the template's library, freeing the one loaded before. True when it loaded and has
    // the three drawing exports.
    bool InitializeTemplate();
    // The plug-in's answer to an information kind; empty without the export.
    QString TemplateInfo(int Idx) const;
    // The plug-in's fall-back font for PDF output (kind 0).
    QString FallBackFont() const;
    // "Invoice %s (%s).pdf" or "Report %s (%s).pdf" with Number and ClientName of the data;
    // empty for a template without type.
    QString PDFFileName() const;
    // True when the last rendering was cut at MaxPages pages.
    bool Truncated() const { return fTruncated; }

protected:
    void DoAddPage(TTemplatePageRenderer* Sender, int PageIndex, QPainter* Canvas, const QRect& PageRect,
                   const QRect& PrintRect, bool& NeedMorePages) override;

private:
    // True when the loaded library is this renderer's template.
    bool LibraryIsMine() const;
    QString ReadInfo(int Kind, int BufferSize) const;

    QString fTemplateName;
    TTreeFilerNode* fData = nullptr;
    bool fDataOwner = false;
    bool fRendering = false;
    bool fTruncated = false;
};

// The drawing callback and its state, for renderers of our own and tests. The state (pen,
// brush colour, font) is the host's, so it carries over from page to page.
namespace TemplateHost {
// Makes Canvas the target of the callback and applies the kept pen, font and a clear brush to
// it; null: no target, every operation does nothing.
void SetCanvas(QPainter* Canvas);
QPainter* Canvas();
// The Scale applied to font sizes.
void SetScale(double Scale);
// A family added after the font's own to every font the callback sets (PDF output); empty
// for none.
void SetFallBackFamily(const QString& Family);
// Back to the state of a fresh process: black pen of width 1, white clear brush, no font.
void ResetDrawingState();
TTemplateCallback Callback();
}  // namespace TemplateHost
