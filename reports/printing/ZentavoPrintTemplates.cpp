/*
 * Hosts template plug-ins: lists the "*.so" files of the templates folder, loads the chosen one
 * with dlopen and drives its initialize, render-page and finalize exports. The plug-in draws
 * through HostCallback, which turns numbered operations into QPainter calls on the page painter
 * set by TemplateHost::SetCanvas. The loaded library (TModule) and the drawing state (TDrawState)
 * are function-local statics, so there is one of each per process. Pen, brush and font therefore
 * carry over between pages and between renderers. A renderer must call InitializeTemplate before
 * DoAddPage, and page 0 must come first, because it hands the data to the plug-in.
 */
#include "reports/printing/ZentavoPrintTemplates.h"

#include "controls/paint/LoadFileImage.h"
#include "platform/Colors.h"
#include "platform/core/Format.h"
#include "platform/core/MathUtil.h"
#include "storage/TreeFiler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <dlfcn.h>

#include <cmath>
#include <exception>
#include <vector>

namespace {

// ---- module state ----------------------------------------------------------------------------

struct TLoadedLibrary
{
    // The dlopen handle; null when nothing is loaded.
    void* Handle = nullptr;
    QString Name;  // the template name it was loaded for
    TInitializeTemplate Initialize = nullptr;
    TRenderPage Render = nullptr;
    TFinalizeTemplate Finalize = nullptr;
    TTemplateGetInfo GetInfo = nullptr;

    // Closes the library, then resets every field, Name included, so LibraryIsMine is false for
    // every renderer afterwards.
    void Free()
    {
        if (Handle)
            dlclose(Handle);
        *this = TLoadedLibrary();
    }
};

// The template folder, the cached library list, the single loaded library and the logo source.
struct TModule
{
    QString Folder;  // empty: beside the program
    QStringList List;
    // Lets TemplateList scan the folder lazily; SetTemplatesFolder clears it so the next call
    // lists again.
    bool Listed = false;
    TLoadedLibrary Library;
    std::function<QString()> LogoSource;

    // Closes the library at static destruction when UnloadLibrary was not called.
    ~TModule() { Library.Free(); }
};

TModule& Module()
{
    static TModule module;
    return module;
}

// ---- drawing state ---------------------------------------------------------------------------

// Cell height used until a plug-in sets a font.
constexpr int DefaultCellHeight = 16;

// What the plug-in has set through the callback; kept across pages.
struct TDrawState
{
    QPainter* Canvas = nullptr;
    // Multiplies the font heights a plug-in asks for; DoAddPage sets it from the print width.
    double Scale = 1;
    TColor PenColor = 0;
    int PenWidth = 1;
    TColor BrushColor = 0x00FFFFFF;
    bool BrushSolid = false;
    QString FontName = QStringLiteral("Arial");
    // Cell height in pixels, not the font's point or pixel size; FontForCellHeight converts it.
    int FontHeight = DefaultCellHeight;  // cell height in device pixels
    TColor FontColor = 0;
    int FontStyle = 0;
    QPoint PenPos;
    QFont Font;  // the font above, resolved to a pixel size
    // Cache flag for Font: each change to FontName, FontStyle, FontHeight or FallBackFamily must
    // clear it, or the old font stays in use.
    bool FontValid = false;
    QString FallBackFamily;  // PDF output: tried for characters the font lacks
};

TDrawState& State()
{
    static TDrawState state;
    return state;
}

// Style 1 is bold, 2 italic, 3 both; any other value gives a plain font.
QFont BaseFont(const QString& Name, int Style, int PixelSize)
{
    QFont f(Name);
    f.setBold(Style == 1 || Style == 3);
    f.setItalic(Style == 2 || Style == 3);
    // Unhinted outlines measure alike on screen, printer and PDF, so pages break alike.
    f.setHintingPreference(QFont::PreferNoHinting);
    // No shaping: ligature glyphs ("ti", "fi", "fl") would leave holes in a PDF's text layer, so
    // copying or searching a word would no longer find it as written.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::ForceOutline | QFont::PreferQuality | QFont::PreferNoShaping));
    // Kerning off keeps widths additive, so TextWidthOf matches what is drawn.
    f.setKerning(false);
    f.setPixelSize(qMax(1, PixelSize));
    return f;
}

int CellHeight(const QFont& Font)
{
    const QFontMetrics fm(Font);
    return fm.ascent() + fm.descent();
}

// The font whose cell (ascent + descent) is Height device pixels: the largest pixel size whose
// cell does not exceed it (the smallest one when even that is too tall).
QFont FontForCellHeight(const QString& Name, int Style, int Height)
{
    // Searching for the size takes up to dozens of font measurements, so results are kept per
    // name, style and height; the cache is emptied once it passes 4096 entries.
    static QHash<QString, int> cache;
    const QString key = Name + QLatin1Char('\n') + QString::number(Style) + QLatin1Char('\n') + QString::number(Height);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return BaseFont(Name, Style, *it);
    const int h = qBound(1, Height, 100000);
    const int probe = CellHeight(BaseFont(Name, Style, h));
    // First guess by proportion. For example, with h = 20 and a cell of 23 at pixel size 20, the
    // guess is round(400 / 23) = 17. The two loops below then step down while the cell is too tall
    // and up while size + 1 still fits, at most 64 steps each.
    int size = probe > 0 ? qMax(1, qRound(double(h) * h / probe)) : h;
    for (int i = 0; i < 64 && size > 1 && CellHeight(BaseFont(Name, Style, size)) > h; ++i)
        --size;
    for (int i = 0; i < 64 && CellHeight(BaseFont(Name, Style, size + 1)) <= h; ++i)
        ++size;
    if (cache.size() > 4096)
        cache.clear();
    cache.insert(key, size);
    return BaseFont(Name, Style, size);
}

const QFont& CurrentFont()
{
    TDrawState& s = State();
    if (!s.FontValid) {
        s.Font = FontForCellHeight(s.FontName, s.FontStyle, s.FontHeight);
        // The fall-back family goes second, so it is used only for characters that FontName lacks.
        if (!s.FallBackFamily.isEmpty())
            s.Font.setFamilies({s.FontName, s.FallBackFamily});
        s.FontValid = true;
    }
    return s.Font;
}

QPen CurrentPen()
{
    const TDrawState& s = State();
    // Width 0 is the thinnest line the device draws.
    QPen pen(ColorToQColor(s.PenColor), qMax(0, s.PenWidth));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

void ApplyState(QPainter& P)
{
    const TDrawState& s = State();
    P.setPen(CurrentPen());
    P.setBrush(s.BrushSolid ? QBrush(ColorToQColor(s.BrushColor)) : QBrush(Qt::NoBrush));
    P.setFont(CurrentFont());
    P.setRenderHint(QPainter::TextAntialiasing, true);
}

// Rounded from fractional advances, so widths match the metrics used for eliding.
int TextWidthOf(const QString& Text)
{
    return qRound(QFontMetricsF(CurrentFont()).horizontalAdvance(Text));
}

int TextHeightOf()
{
    return CellHeight(CurrentFont());
}

// TopLeft is the cell's top; drawText takes a baseline, hence the ascent is added. Save and
// restore keep the clip and pen from leaking into later operations.
void DrawTextAt(QPainter& P, const QPointF& TopLeft, const QString& Text, const QRect* Clip)
{
    P.save();
    P.setFont(CurrentFont());
    P.setPen(ColorToQColor(State().FontColor));
    if (Clip)
        P.setClipRect(*Clip, Qt::IntersectClip);
    P.drawText(QPointF(TopLeft.x(), TopLeft.y() + QFontMetrics(CurrentFont()).ascent()), Text);
    P.restore();
}

// A is x, B the cell's top, C the alignment (0 left, 1 right, 2 centre) and D the box width. With
// D 0, x is an anchor: 1 makes the text end at A, 2 centres it on A, and any other C draws
// nothing. With D greater than 0, text wider than D is elided at the right and clipped to a box of
// one cell height. A negative D draws nothing.
void OpText(QPainter& P, int A, int B, int C, int D, const QString& Text)
{
    if (D == 0) {
        const int w = TextWidthOf(Text);
        int x;
        switch (C) {
        case 0: x = A; break;
        case 1: x = A - w; break;
        // Written as (0 - w) / 2 to mirror the boxed case with D = 0: for w = 40 the text starts
        // at A - 20.
        case 2: x = A + (0 - w) / 2; break;
        default: return;
        }
        DrawTextAt(P, QPointF(x, B), Text, nullptr);
        return;
    }
    if (D < 0)
        return;
    const QRect box(A, B, D, TextHeightOf());
    QString shown = Text;
    if (TextWidthOf(Text) > D)
        shown = QFontMetricsF(CurrentFont()).elidedText(Text, Qt::ElideRight, D);
    const int w = TextWidthOf(shown);
    int x = A;
    if (C == 1)
        x = A + D - w;
    else if (C == 2)
        x = A + (D - w) / 2;
    DrawTextAt(P, QPointF(x, B), shown, &box);
}

// An empty name asks the logo source; a relative one is taken from the templates folder. Empty
// means there is nothing to draw.
QString ResolvePictureFile(const QString& Name)
{
    QString file = Name;
    if (file.isEmpty()) {
        const auto& source = Module().LogoSource;
        file = source ? source() : QString();
        if (file.isEmpty())
            return QString();
    }
    if (!QDir::isAbsolutePath(file))
        file = TZentavoTemplate::TemplatesFolder() + file;
    return file;
}

// A and B give the top left and C, D the box the picture is fitted into. *Res carries the
// alignment in (0, 1 or 2, as for text) and the picture's height out, even when an unknown
// alignment suppresses drawing.
void OpImage(QPainter& P, int A, int B, int C, int D, const QString& Text, int* Res)
{
    const QString file = ResolvePictureFile(Text);
    if (file.isEmpty() || !QFileInfo(file).isFile() || C <= 0 || D <= 0)
        return;
    bool transparent = false;
    const QImage picture = LoadFittedBitmap(file, C, D, transparent);
    if (picture.isNull())
        return;
    const int align = Res ? *Res : 0;
    int x = 0;
    bool draw = true;
    switch (align) {
    case 0: x = A; break;
    case 1: x = A + C - picture.width(); break;
    case 2: x = A + (C - picture.width()) / 2; break;
    default: draw = false; break;
    }
    if (draw)
        P.drawImage(QPoint(x, B), picture);
    if (Res)
        *Res = picture.height();
}

// Every operation does nothing until a canvas is set. Coordinates arrive in device pixels, and
// only font heights are scaled here.
void Dispatch(int Op, int A, int B, int C, int D, const QString& Text, int* Res)
{
    TDrawState& s = State();
    if (!s.Canvas)
        return;
    QPainter& P = *s.Canvas;
    switch (Op) {
    case opText:
        OpText(P, A, B, C, D, Text);
        break;
    case opTextWidth:
        if (Res)
            *Res = TextWidthOf(Text);
        break;
    case opTextHeight:
        if (Res)
            *Res = TextHeightOf();
        break;
    case opFont: {
        s.FontName = Text;
        // For example, B = 10 at Scale 3.5 gives a 35-pixel cell. A result of 0 or less falls back
        // to 16, and a style outside 0..3 keeps the previous style.
        s.FontHeight = Round(double(B) * s.Scale);
        if (s.FontHeight <= 0)
            s.FontHeight = DefaultCellHeight;
        s.FontColor = TColor(quint32(C));
        if (D >= 0 && D <= 3)
            s.FontStyle = D;
        s.FontValid = false;
        P.setFont(CurrentFont());
        if (Res)
            *Res = TextHeightOf();
        break;
    }
    case opMoveTo:
        s.PenPos = QPoint(A, B);
        break;
    case opLineTo:
        P.setPen(CurrentPen());
        P.drawLine(s.PenPos, QPoint(A, B));
        s.PenPos = QPoint(A, B);
        break;
    case opPen:
        s.PenColor = TColor(quint32(C));
        // The width is clamped to 0..10000; 0 is the hairline.
        s.PenWidth = qBound(0, D, 10000);
        P.setPen(CurrentPen());
        break;
    case opLine:
        P.setPen(CurrentPen());
        P.drawLine(QPoint(A, B), QPoint(C, D));
        s.PenPos = QPoint(C, D);
        break;
    case opImage:
        OpImage(P, A, B, C, D, Text, Res);
        break;
    case opBrush:
        s.BrushColor = TColor(quint32(C));
        // Only D 0 or 1 changes the fill mode; any other D updates the colour alone.
        if (D == 0)
            s.BrushSolid = false;
        else if (D == 1)
            s.BrushSolid = true;
        P.setBrush(s.BrushSolid ? QBrush(ColorToQColor(s.BrushColor)) : QBrush(Qt::NoBrush));
        break;
    case opFillRect:
        // A clear brush fills nothing; right and bottom lie outside the rectangle.
        if (s.BrushSolid && C > A && D > B)
            P.fillRect(QRect(A, B, C - A, D - B), ColorToQColor(s.BrushColor));
        break;
    default:
        break;
    }
}

// *Res is copied into a local and written back, so Dispatch reads the value passed in (the image
// alignment) and returns its answer in the same cell.
void HostCallback(int32_t Op, int32_t A, int32_t B, int32_t C, int32_t D, const char16_t* Text, int32_t* Res)
{
    // Nothing may unwind into the plug-in.
    try {
        const QString text = Text ? QString::fromUtf16(Text) : QString();
        int res = Res ? *Res : 0;
        Dispatch(Op, A, B, C, D, text, Res ? &res : nullptr);
        if (Res)
            *Res = res;
    } catch (...) {
    }
}

// Right and bottom are exclusive: QRect(10, 20, 100, 50) becomes {10, 20, 110, 70}, whereas
// QRect::right() would give 109.
TTemplateRect ToTemplateRect(const QRect& R)
{
    return TTemplateRect{R.left(), R.top(), R.left() + R.width(), R.top() + R.height()};
}

}  // namespace

// ---- drawing callback ------------------------------------------------------------------------

namespace TemplateHost {

void SetCanvas(QPainter* Canvas)
{
    TDrawState& s = State();
    s.Canvas = Canvas;
    if (!Canvas)
        return;
    // Each new canvas starts with a clear brush; pen and font carry over from earlier pages.
    s.BrushSolid = false;
    ApplyState(*Canvas);
}

QPainter* Canvas()
{
    return State().Canvas;
}

void SetScale(double Scale)
{
    State().Scale = Scale;
}

void SetFallBackFamily(const QString& Family)
{
    TDrawState& s = State();
    s.FallBackFamily = Family;
    s.FontValid = false;
    if (s.Canvas)
        s.Canvas->setFont(CurrentFont());
}

// Keeps canvas, scale and fall-back family, which belong to the current output rather than to the
// plug-in's state.
void ResetDrawingState()
{
    QPainter* canvas = State().Canvas;
    const double scale = State().Scale;
    const QString fallBack = State().FallBackFamily;
    State() = TDrawState();
    State().Scale = scale;
    State().FallBackFamily = fallBack;
    SetCanvas(canvas);
}

TTemplateCallback Callback()
{
    return &HostCallback;
}

}  // namespace TemplateHost

// ---- module ----------------------------------------------------------------------------------

QString TZentavoTemplate::TemplatesFolder()
{
    // When set, the folder already ends with "/" (see SetTemplatesFolder).
    const QString& folder = Module().Folder;
    if (!folder.isEmpty())
        return folder;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Templates/");
}

void TZentavoTemplate::SetTemplatesFolder(const QString& Folder)
{
    QString f = Folder;
    // An empty folder stays empty, which means the default folder beside the program.
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    Module().Folder = f;
    Module().Listed = false;
}

void TZentavoTemplate::RefreshDLLList()
{
    TModule& m = Module();
    m.List.clear();
    m.Listed = true;
    const QDir dir(TemplatesFolder());
    const QStringList files = dir.entryList({QStringLiteral("*.so")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& file : files) {
        if (file.contains(QLatin1String("_Preview.")))
            continue;
        // Drops the 3-character ".so" extension: "InvoiceClassic.so" becomes "InvoiceClassic".
        m.List << file.left(file.size() - 3);
    }
}

QStringList TZentavoTemplate::TemplateList()
{
    if (!Module().Listed)
        RefreshDLLList();
    return Module().List;
}

TZentavoTemplateType TZentavoTemplate::TypeOfName(const QString& Name)
{
    // "InvoiceClassic" is rtInvoice and shows as "Classic"; "Reports" is rtReport and shows as
    // "s".
    if (Name.left(7).toLower() == QLatin1String("invoice"))
        return rtInvoice;
    if (Name.left(6).toLower() == QLatin1String("report"))
        return rtReport;
    return rtNone;
}

QString TZentavoTemplate::DisplayNameOf(const QString& Name)
{
    switch (TypeOfName(Name)) {
    case rtInvoice: return Name.mid(7);
    case rtReport: return Name.mid(6);
    case rtNone: break;
    }
    return Name;
}

// Appends without clearing Items. Each Index is the position in the full list, not among the
// matches, so it can be passed straight to the constructor.
void TZentavoTemplate::GetTemplates(TZentavoTemplateType TemplateType, QList<TZentavoTemplateItem>& Items)
{
    const QStringList list = TemplateList();
    for (int i = 0; i < list.size(); ++i)
        if (TypeOfName(list[i]) == TemplateType)
            Items.append(TZentavoTemplateItem{DisplayNameOf(list[i]), i});
}

void TZentavoTemplate::SetLogoFileNameSource(std::function<QString()> Source)
{
    Module().LogoSource = std::move(Source);
}

void TZentavoTemplate::UnloadLibrary()
{
    Module().Library.Free();
}

void* TZentavoTemplate::LoadedLibrary()
{
    return Module().Library.Handle;
}

// ---- renderer --------------------------------------------------------------------------------

TZentavoTemplate::TZentavoTemplate(int TemplateIndex, TTreeFilerNode* TemplateData)
{
    // An index outside the list leaves the name empty, so InitializeTemplate fails and nothing is
    // drawn.
    const QStringList list = TemplateList();
    if (TemplateIndex >= 0 && TemplateIndex < list.size())
        fTemplateName = list[TemplateIndex];
    if (TemplateData) {
        fData = TemplateData;
    } else {
        fData = TTreeFilerNode::Create().release();
        fDataOwner = true;
    }
}

TZentavoTemplate::~TZentavoTemplate()
{
    // Finalizes only a rendering left unfinished, and only when the library loaded is still this
    // template's; another renderer may have replaced it.
    if (fRendering && LibraryIsMine() && Module().Library.Finalize)
        Module().Library.Finalize();
    if (fDataOwner)
        delete fData;
}

void TZentavoTemplate::SetData(TTreeFilerNode* Value)
{
    if (fDataOwner)
        delete fData;
    fData = Value;
    fDataOwner = false;
}

bool TZentavoTemplate::LibraryIsMine() const
{
    const TLoadedLibrary& lib = Module().Library;
    return lib.Handle && !fTemplateName.isEmpty() && lib.Name == fTemplateName;
}

bool TZentavoTemplate::InitializeTemplate()
{
    TLoadedLibrary& lib = Module().Library;
    // Frees any library, even this template's own, so each call loads afresh and a failure leaves
    // nothing loaded.
    lib.Free();
    fRendering = false;
    if (fTemplateName.isEmpty())
        return false;
    const QString path = QFileInfo(TemplatesFolder() + fTemplateName + QStringLiteral(".so")).absoluteFilePath();
    // RTLD_NOW makes unresolved symbols fail the dlopen itself, not a later call.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    lib.Handle = handle;
    lib.Name = fTemplateName;
    lib.Initialize = reinterpret_cast<TInitializeTemplate>(dlsym(handle, TEMPLATE_EXPORT_INITIALIZE));
    lib.Render = reinterpret_cast<TRenderPage>(dlsym(handle, TEMPLATE_EXPORT_RENDER_PAGE));
    lib.Finalize = reinterpret_cast<TFinalizeTemplate>(dlsym(handle, TEMPLATE_EXPORT_FINALIZE));
    lib.GetInfo = reinterpret_cast<TTemplateGetInfo>(dlsym(handle, TEMPLATE_EXPORT_GET_INFO));
    // GetInfo may be missing; the three drawing exports are required.
    if (!lib.Initialize || !lib.Render || !lib.Finalize) {
        lib.Free();
        return false;
    }
    return true;
}

QString TZentavoTemplate::ReadInfo(int Kind, int BufferSize) const
{
    const TLoadedLibrary& lib = Module().Library;
    if (!LibraryIsMine() || !lib.GetInfo)
        return QString();
    // One shared buffer, zeroed before each call, so an answer left unwritten reads as empty.
    static std::vector<char16_t> buffer(TEMPLATE_INFO_BUFFER_SIZE);
    std::fill(buffer.begin(), buffer.end(), u'\0');
    lib.GetInfo(Kind, buffer.data());
    // Read only within the buffer: its last unit always ends the answer.
    buffer[size_t(BufferSize) - 1] = u'\0';
    return QString::fromUtf16(buffer.data());
}

QString TZentavoTemplate::TemplateInfo(int Idx) const
{
    return ReadInfo(Idx, TEMPLATE_INFO_BUFFER_SIZE);
}

QString TZentavoTemplate::FallBackFont() const
{
    return ReadInfo(TEMPLATE_INFO_FALLBACK_FONT, TEMPLATE_INFO_FALLBACK_FONT_SIZE);
}

QString TZentavoTemplate::PDFFileName() const
{
    // For example, Number "42" with ClientName "North" gives "Invoice 42 (North).pdf"; missing
    // values leave the brackets empty.
    const QString number = fData ? fData->ReadString(QStringLiteral("Number"), QString()) : QString();
    const QString client = fData ? fData->ReadString(QStringLiteral("ClientName"), QString()) : QString();
    switch (TemplateType()) {
    case rtInvoice: return Format(QStringLiteral("Invoice %s (%s).pdf"), {number, client});
    case rtReport: return Format(QStringLiteral("Report %s (%s).pdf"), {number, client});
    case rtNone: break;
    }
    return QString();
}

void TZentavoTemplate::DoAddPage(TTemplatePageRenderer*, int PageIndex, QPainter* Canvas, const QRect& PageRect,
                                 const QRect& PrintRect, bool& NeedMorePages)
{
    NeedMorePages = false;
    if (!Canvas || !LibraryIsMine())
        return;
    TLoadedLibrary& lib = Module().Library;
    // Page 0 starts a rendering: the data goes to the plug-in as XML lines joined by CRLF, and a
    // rendering left unfinished is first finalized. Later pages render only while fRendering
    // holds, so a run that begins past page 0 draws nothing.
    if (PageIndex == 0) {
        QStringList lines;
        if (fData)
            fData->SaveToXML(lines);
        QString text;
        for (const QString& line : lines)
            text += line + QStringLiteral("\r\n");
        if (fRendering)
            lib.Finalize();
        fTruncated = false;
        lib.Initialize(reinterpret_cast<const char16_t*>(text.utf16()));
        TemplateHost::SetScale(PrintRect.width() / TEMPLATE_DESIGN_WIDTH);
        fRendering = true;
    }
    if (!fRendering)
        return;
    // The canvas is set only around Render, so callback calls made outside it do nothing.
    TemplateHost::SetCanvas(Canvas);
    const TTemplateRect print = ToTemplateRect(PrintRect);
    const TTemplateRect page = ToTemplateRect(PageRect);
    NeedMorePages = lib.Render(PageIndex, &print, &page, State().Scale, TemplateHost::Callback()) != 0;
    TemplateHost::SetCanvas(nullptr);
    // Page index 9999 is the last one drawn, giving 10000 pages at most.
    if (NeedMorePages && PageIndex + 1 >= MaxPages) {
        // A plug-in that never ends is cut here; the caller tells the user.
        NeedMorePages = false;
        fTruncated = true;
    }
    // Finalizing right after the last page keeps the destructor from finalizing a second time.
    if (!NeedMorePages) {
        lib.Finalize();
        fRendering = false;
    }
}
