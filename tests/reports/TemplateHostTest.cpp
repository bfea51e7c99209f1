// The template host with small test plug-ins: listing, loading, information, rendering order.

#include "RecordingPaintDevice.h"

#include "platform/core/AnsiCodePage.h"
#include "reports/printing/ZentavoPrintTemplates.h"
#include "storage/TreeFiler.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>

namespace {

// Folder of the test plug-ins, taken from the ZENTAVO_TEST_TEMPLATES macro.
const QString TestTemplates = QStringLiteral(ZENTAVO_TEST_TEMPLATES);

// Returns -1 when absent; this position is the index a TZentavoTemplate is constructed with.
int IndexOf(const QString& Name)
{
    return int(TZentavoTemplate::TemplateList().indexOf(Name));
}

// Renders every page on recording devices of A4 at 300 dpi with a print rectangle 5 % inside.
struct TPages
{
    // Declared before Painters so the painters are destroyed first and never outlive the device
    // they paint on.
    std::vector<std::unique_ptr<TRecordingPaintDevice>> Devices;
    std::vector<std::unique_ptr<QPainter>> Painters;
    int Count = 0;

    // RenderPages calls the lambda once per page; each call adds a device and a painter. QRect
    // corners are inclusive, so the print rectangle spans 2232 × 3158 pixels.
    explicit TPages(TZentavoTemplate& Renderer)
    {
        Count = Renderer.RenderPages([this](int, TTemplatePageRenderer::TPageTarget& t) {
            Devices.push_back(std::make_unique<TRecordingPaintDevice>(2480, 3508));
            Painters.push_back(std::make_unique<QPainter>(Devices.back().get()));
            t.Canvas = Painters.back().get();
            t.PageRect = QRect(0, 0, 2480, 3508);
            t.PrintRect = QRect(QPoint(124, 175), QPoint(2355, 3332));
            return true;
        });
        // Painters are ended once rendering finishes, before their recordings are read.
        for (auto& p : Painters)
            p->end();
    }
    QStringList Texts(size_t Page) const
    {
        QStringList result;
        for (const TRecordedText& t : Devices[Page]->Engine().Texts)
            result << t.Text;
        return result;
    }
};

// Returns nullptr when no library is loaded or the symbol is absent.
template <typename T>
T Export(const char* Name)
{
    void* handle = TZentavoTemplate::LoadedLibrary();
    return handle ? reinterpret_cast<T>(dlsym(handle, Name)) : nullptr;
}

// Reads the plug-in's call log, or '<no library>' when nothing is loaded or the export is missing.
QString CallLog()
{
    const auto log = Export<const char* (*)()>("TestCallLog");
    return log ? QString::fromUtf8(log()) : QStringLiteral("<no library>");
}

class TemplateHostTest : public ::testing::Test
{
protected:
    // Points the host at the test plug-ins and rebuilds its list; TearDown unloads any library so
    // each test starts with none loaded.
    void SetUp() override
    {
        TreeFilerUTF8Mode = true;
        TZentavoTemplate::SetTemplatesFolder(TestTemplates);
        TZentavoTemplate::RefreshDLLList();
    }
    void TearDown() override
    {
        TZentavoTemplate::UnloadLibrary();
        TZentavoTemplate::SetTemplatesFolder(QString());
    }
};

TEST_F(TemplateHostTest, ListsTemplatesWithTypesAndDisplayNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Empty files are enough for listing. Only names ending in .so are listed, and
    // InvoiceLindra_Preview.so is left out too. The type comes from an Invoice or Report prefix
    // matched regardless of case, the display name is the rest, and a name without a prefix, like
    // Notes, is rtNone under its whole name. Index is the position in the full list.
    for (const char* name : {"InvoiceLindra.so", "InvoiceLindra_Preview.so", "ReportBasic.so", "Invoicexyz.so", "Notes.so",
                             "readme.txt", "invoiceLower.so.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TZentavoTemplate::SetTemplatesFolder(dir.path());
    TZentavoTemplate::RefreshDLLList();
    EXPECT_EQ(TZentavoTemplate::TemplateList(),
              (QStringList{QStringLiteral("InvoiceLindra"), QStringLiteral("Invoicexyz"), QStringLiteral("Notes"),
                           QStringLiteral("ReportBasic")}));
    const auto names = [](TZentavoTemplateType type) {
        QList<TZentavoTemplateItem> items;
        TZentavoTemplate::GetTemplates(type, items);
        QStringList result;
        for (const auto& i : items)
            result << i.DisplayName + QLatin1Char('@') + QString::number(i.Index);
        return result;
    };
    EXPECT_EQ(names(rtInvoice), (QStringList{QStringLiteral("Lindra@0"), QStringLiteral("xyz@1")}));
    EXPECT_EQ(names(rtReport), QStringList{QStringLiteral("Basic@3")});
    EXPECT_EQ(names(rtNone), QStringList{QStringLiteral("Notes@2")});
    EXPECT_EQ(TZentavoTemplate::TypeOfName(QStringLiteral("INVOICEBig")), rtInvoice);
    EXPECT_EQ(TZentavoTemplate::DisplayNameOf(QStringLiteral("reportX")), QStringLiteral("X"));
    // An empty library file does not load.
    TZentavoTemplate renderer(0, nullptr);
    EXPECT_FALSE(renderer.InitializeTemplate());
    EXPECT_EQ(TZentavoTemplate::LoadedLibrary(), nullptr);
}

// InvoiceThree draws 'page n' on page n and logs init, one render line per page, then finalize.
TEST_F(TemplateHostTest, RendersThreePagesInTheOrderOfTheInterface)
{
    auto data = TTreeFilerNode::Create();
    data->WriteString(QStringLiteral("Number"), QStringLiteral("2024-007"));
    data->WriteString(QStringLiteral("ClientName"), QStringLiteral("Café Zoë ∑"));
    TZentavoTemplate renderer(IndexOf(QStringLiteral("InvoiceThree")), data.get());
    ASSERT_TRUE(renderer.InitializeTemplate());
    EXPECT_EQ(renderer.TemplateType(), rtInvoice);
    const TPages pages(renderer);
    // With the 2232-pixel print width the logged scale is 2232 / 410 ≈ 5.4439.
    ASSERT_EQ(pages.Count, 3);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(pages.Texts(i), QStringList{QStringLiteral("page %1").arg(i)});
    // Scale = print width / 410; both rectangles with right and bottom outside.
    EXPECT_EQ(CallLog(), QStringLiteral("init\n"
                                        "render 0 print 124,175,2356,3333 page 0,0,2480,3508 scale 5.4439\n"
                                        "render 1 print 124,175,2356,3333 page 0,0,2480,3508 scale 5.4439\n"
                                        "render 2 print 124,175,2356,3333 page 0,0,2480,3508 scale 5.4439\n"
                                        "finalize\n"));
    // The data text: the declaration, CR LF, the element lines, one more CR LF; one character
    // per byte of the UTF-8 document.
    const QString text = QString::fromUtf16(Export<const char16_t* (*)()>("TestLastData")());
    EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(">\r\n\r\n")));
    // ToAnsi turns each character back into one byte, so decoding those bytes as UTF-8 recovers
    // the name.
    const QString decoded = QString::fromUtf8(ToAnsi(text));
    EXPECT_TRUE(decoded.contains(QStringLiteral("Café Zoë ∑")));
    auto back = TTreeFilerNode::Create();
    // The trailing CR LF pair leaves empty lines at the end of the split.
    ASSERT_TRUE(back->LoadFromXML(text.split(QStringLiteral("\r\n"))));
    EXPECT_EQ(back->ReadString(QStringLiteral("ClientName"), QString()), QStringLiteral("Café Zoë ∑"));

    // A second rendering starts again with InitializeTemplate.
    Export<void (*)()>("TestClearLog")();
    // After the log is cleared, rendering again must log init first.
    EXPECT_EQ(TPages(renderer).Count, 3);
    EXPECT_TRUE(CallLog().startsWith(QStringLiteral("init\nrender 0 ")));
    EXPECT_FALSE(renderer.Truncated());
}

// Loading a second template unloads the first one's library, so the first renderer answers nothing
// and renders one empty page. Initialising it again loads a fresh library whose log is empty until
// it renders; after UnloadLibrary it is back to one empty page.
TEST_F(TemplateHostTest, OneLibraryPerProcess)
{
    TZentavoTemplate three(IndexOf(QStringLiteral("InvoiceThree")), nullptr);
    TZentavoTemplate report(IndexOf(QStringLiteral("ReportNoInfo")), nullptr);
    ASSERT_TRUE(three.InitializeTemplate());
    void* first = TZentavoTemplate::LoadedLibrary();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(three.TemplateInfo(4), QStringLiteral("Color"));
    ASSERT_TRUE(report.InitializeTemplate());
    EXPECT_NE(TZentavoTemplate::LoadedLibrary(), nullptr);
    // The other renderer's library is gone: it renders nothing and answers nothing.
    EXPECT_EQ(three.TemplateInfo(4), QString());
    TPages none(three);
    EXPECT_EQ(none.Count, 1);
    EXPECT_TRUE(none.Texts(0).isEmpty());
    // Loading again gives a fresh library.
    ASSERT_TRUE(three.InitializeTemplate());
    EXPECT_EQ(CallLog(), QString());
    EXPECT_EQ(TPages(three).Count, 3);
    TZentavoTemplate::UnloadLibrary();
    EXPECT_EQ(TZentavoTemplate::LoadedLibrary(), nullptr);
    EXPECT_EQ(TPages(three).Count, 1);
}

// InvoiceMissing is listed yet fails to load, leaving nothing loaded; an index past the list gives
// an empty name and no load.
TEST_F(TemplateHostTest, LibrariesWithoutDrawingExportsDoNotLoad)
{
    TZentavoTemplate missing(IndexOf(QStringLiteral("InvoiceMissing")), nullptr);
    ASSERT_GE(IndexOf(QStringLiteral("InvoiceMissing")), 0);
    EXPECT_FALSE(missing.InitializeTemplate());
    EXPECT_EQ(TZentavoTemplate::LoadedLibrary(), nullptr);
    EXPECT_EQ(missing.TemplateInfo(3), QString());
    TZentavoTemplate nothing(99, nullptr);
    EXPECT_EQ(nothing.TemplateName(), QString());
    EXPECT_FALSE(nothing.InitializeTemplate());
}

// TemplateInfo(n) is empty for an unanswered n or a plug-in without information; FallBackFont
// behaves the same way.
TEST_F(TemplateHostTest, InformationAnswers)
{
    TZentavoTemplate three(IndexOf(QStringLiteral("InvoiceThree")), nullptr);
    ASSERT_TRUE(three.InitializeTemplate());
    EXPECT_EQ(three.TemplateInfo(3), QStringLiteral("Color=15780518"));
    EXPECT_EQ(three.TemplateInfo(4), QStringLiteral("Color"));
    EXPECT_EQ(three.TemplateInfo(9), QString());
    EXPECT_EQ(three.FallBackFont(), QStringLiteral("DejaVu Sans"));

    TZentavoTemplate noInfo(IndexOf(QStringLiteral("ReportNoInfo")), nullptr);
    ASSERT_TRUE(noInfo.InitializeTemplate());
    EXPECT_EQ(noInfo.TemplateType(), rtReport);
    EXPECT_EQ(noInfo.TemplateInfo(3), QString());
    EXPECT_EQ(noInfo.FallBackFont(), QString());

    // A plug-in filling the whole buffer: the host reads no further than the buffer.
    TZentavoTemplate full(IndexOf(QStringLiteral("InvoiceFullInfo")), nullptr);
    ASSERT_TRUE(full.InitializeTemplate());
    // A filled buffer yields TEMPLATE_INFO_BUFFER_SIZE - 1 characters.
    EXPECT_EQ(full.TemplateInfo(3), QString(TEMPLATE_INFO_BUFFER_SIZE - 1, QLatin1Char('x')));
    EXPECT_EQ(full.FallBackFont(), QString(TEMPLATE_INFO_FALLBACK_FONT_SIZE - 1, QLatin1Char('x')));
    // After the long answer a short one is not mixed with it.
    TZentavoTemplate again(IndexOf(QStringLiteral("InvoiceThree")), nullptr);
    ASSERT_TRUE(again.InitializeTemplate());
    // Must not carry characters left over from the long answer.
    EXPECT_EQ(again.TemplateInfo(4), QStringLiteral("Color"));
}

// InvoiceEndless never stops asking for pages; the host stops after MaxPages render calls, reports
// truncation and still calls finalize.
TEST_F(TemplateHostTest, NeverEndingPluginIsCutAtTheLimit)
{
    TZentavoTemplate endless(IndexOf(QStringLiteral("InvoiceEndless")), nullptr);
    ASSERT_TRUE(endless.InitializeTemplate());
    QImage page(41, 58, QImage::Format_RGB32);
    QPainter painter(&page);
    const int pages = endless.RenderPages([&](int, TTemplatePageRenderer::TPageTarget& t) {
        t.Canvas = &painter;
        t.PageRect = QRect(0, 0, 41, 58);
        t.PrintRect = QRect(0, 0, 41, 58);
        return true;
    });
    EXPECT_EQ(pages, TZentavoTemplate::MaxPages);
    EXPECT_TRUE(endless.Truncated());
    EXPECT_EQ(Export<int (*)()>("TestRenderCalls")(), TZentavoTemplate::MaxPages);
    EXPECT_TRUE(CallLog().endsWith(QStringLiteral("finalize\n")));
}

// Without data the renderer creates and owns a tree, so number and client are empty: 'Invoice
// ().pdf'. The name is the type word, the number and the client in brackets, with '%s' in the
// client kept literally; index -1 gives rtNone and no name.
TEST_F(TemplateHostTest, DataOwnershipAndPDFFileName)
{
    TZentavoTemplate renderer(IndexOf(QStringLiteral("InvoiceThree")), nullptr);
    ASSERT_NE(renderer.Data(), nullptr);
    EXPECT_TRUE(renderer.DataOwner());
    EXPECT_EQ(renderer.PDFFileName(), QStringLiteral("Invoice  ().pdf"));
    auto data = TTreeFilerNode::Create();
    data->WriteString(QStringLiteral("Number"), QStringLiteral("INV-12"));
    data->WriteString(QStringLiteral("ClientName"), QStringLiteral("Ökotech %s"));
    renderer.SetData(data.get());  // the owned tree is freed
    EXPECT_FALSE(renderer.DataOwner());
    EXPECT_EQ(renderer.Data(), data.get());
    EXPECT_EQ(renderer.PDFFileName(), QStringLiteral("Invoice INV-12 (Ökotech %s).pdf"));

    TZentavoTemplate report(IndexOf(QStringLiteral("ReportNoInfo")), data.get());
    EXPECT_FALSE(report.DataOwner());
    EXPECT_EQ(report.PDFFileName(), QStringLiteral("Report INV-12 (Ökotech %s).pdf"));
    TZentavoTemplate none(-1, data.get());
    EXPECT_EQ(none.TemplateType(), rtNone);
    EXPECT_EQ(none.PDFFileName(), QString());
}

}  // namespace
