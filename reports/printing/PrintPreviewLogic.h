#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

class TTreeFilerNode;

// The print preview's rules that need no widget: the delimited Fields text kept with each
// document, its keys, the template's field specs, scale entries, the offered PDF name and the
// PDF page rectangles.
namespace PrintPreview {

// Keys of the Fields list besides the template's own field names.
inline const QString KeyTemplateDLL = QStringLiteral("TemplateDLL");
inline const QString KeyInvoiceLayout = QStringLiteral("InvoiceLayout");
inline const QString KeyVATOptions = QStringLiteral("VATOptions");
inline const QString KeyUSAddressSettings = QStringLiteral("USAddressSettings");

// Classic strict delimited text with ";" and '"': an entry holding ";" or a quote, or starting
// with a space, is quoted with inner quotes doubled; so every entry comes back as it was.
QString DelimitedText(const QStringList& Entries);
QStringList FromDelimitedText(const QString& Text);

// Name=Value access on such a list: the first entry whose name matches (case ignored).
QString ValueOf(const QStringList& Fields, const QString& Name);
void SetValue(QStringList& Fields, const QString& Name, const QString& Value);

// Stored documents keep "False" for a ticked "Use US address notation" and "True" for an
// unticked one.
QString USAddressSetting(bool Ticked);
// Empty keeps Current; otherwise ticked exactly when the value is "False".
bool USAddressTicked(const QString& Setting, bool Current);

// A stored choice index: the number when it is one and inside 0..Count-1, else Current.
int ChoiceIndex(const QString& Text, int Count, int Current);

// One editor of the template's user fields.
struct TFieldSpec
{
    QString Name;
    QString Value;
    QString Kind;  // "text", "filename", "color", "list:a|b|c" ...
};
// Builds the field specs from information kind 3 (Name=Default entries at ";") and kind 4 (the
// kinds, padded with "text"); a non-empty value stored in Fields wins over the default.
std::vector<TFieldSpec> FieldSpecs(const QString& Defaults, const QString& Kinds, const QStringList& Fields);
enum class TFieldKind { Text, FileName, Color, List };
TFieldKind KindOf(const QString& Kind);
// "list:a|b" gives {a, b}.
QStringList ListEntries(const QString& Kind);
// The position of Value in Entries, 0 when absent.
int ListIndex(const QStringList& Entries, const QString& Value);
// A colour field's value; 12632256 when it is not a number.
int ColorValue(const QString& Value);

// Removes every "Field<n>" value from the tree, then writes Values as Field0, Field1, ...
void WriteFieldValues(TTreeFilerNode* Tree, const QStringList& Values);

// The scale modes of the scale drop-down.
enum class TScaleMode { FullPage, PageWidth, Auto, Fixed };
struct TScaleEntry
{
    TScaleMode Mode = TScaleMode::FullPage;
    int Percent = 100;
};
TScaleEntry ScaleEntry(int Index, const QString& Text);

// The offered PDF name: FileName trimmed plus ".pdf", or the renderer's name when FileName is
// empty; a "/" (from a number or client name) becomes "-" so the name stays one file name.
QString OfferedPDFName(const QString& FileName, const QString& RendererName);
// The chosen file with its extension set to ".pdf".
QString WithPDFExtension(const QString& FileName);

// A PDF page's rectangles: the whole page and the page less 5 % of its width on every side.
struct TPDFRects
{
    QRect PageRect;
    QRect PrintRect;
};
TPDFRects PDFRects(int PageWidth, int PageHeight);

}  // namespace PrintPreview
