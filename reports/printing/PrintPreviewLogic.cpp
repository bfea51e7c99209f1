/*
 * Pure helpers behind the print preview: they turn the document's Fields list into one
 * ';'-delimited text and back, read and write its Name=Value entries, build the specs of the
 * template's field editors, map scale choices, and form PDF names and rectangles. Each function
 * works only on its arguments, and none needs to be called in a given order.
 */
#include "reports/printing/PrintPreviewLogic.h"

#include "platform/core/NumberText.h"
#include "storage/TreeFiler.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace PrintPreview {

namespace {

const QChar Delimiter = QLatin1Char(';');
const QChar Quote = QLatin1Char('"');

QString NameOf(const QString& Entry)
{
    const qsizetype eq = Entry.indexOf(QLatin1Char('='));
    return eq < 0 ? Entry : Entry.left(eq);
}

}  // namespace

// Joining {"a;b", "c"} gives "a;b" in quotes followed by ;c. An empty list gives the empty text,
// which FromDelimitedText reads back as an empty list.
QString DelimitedText(const QStringList& Entries)
{
    // A single empty entry must not read back as an empty list.
    if (Entries.size() == 1 && Entries.front().isEmpty())
        return QStringLiteral("\"\"");
    QString text;
    for (qsizetype i = 0; i < Entries.size(); ++i) {
        const QString& e = Entries[i];
        if (i > 0)
            text += Delimiter;
        if (e.contains(Delimiter) || e.contains(Quote) || e.startsWith(QLatin1Char(' '))) {
            QString q = e;
            q.replace(Quote, QStringLiteral("\"\""));
            text += Quote + q + Quote;
        } else {
            text += e;
        }
    }
    return text;
}

// Reads entry by entry up to each delimiter. A delimiter at the very end adds a last empty entry,
// so "a;" gives {a, ""} and ";" gives {"", ""}.
QStringList FromDelimitedText(const QString& Text)
{
    QStringList result;
    if (Text.isEmpty())
        return result;
    qsizetype i = 0;
    const qsizetype n = Text.size();
    while (true) {
        QString entry;
        // Only a quote as an entry's first character opens quoting; a quote later in an unquoted
        // entry, as in a"b, is kept as it is.
        if (i < n && Text[i] == Quote) {
            ++i;
            while (i < n) {
                if (Text[i] == Quote) {
                    // Inside quotes a doubled quote stands for one quote character; a single one
                    // closes the quoting.
                    if (i + 1 < n && Text[i + 1] == Quote) {
                        entry += Quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += Text[i++];
            }
            // Anything between the closing quote and the delimiter belongs to the entry.
            while (i < n && Text[i] != Delimiter)
                entry += Text[i++];
        } else {
            while (i < n && Text[i] != Delimiter)
                entry += Text[i++];
        }
        result << entry;
        if (i >= n)
            break;
        ++i;  // the delimiter
        if (i >= n) {
            result << QString();
            break;
        }
    }
    return result;
}

// Entries without '=' are skipped even when their name matches. A missing key and "Key=" both give
// an empty string.
QString ValueOf(const QStringList& Fields, const QString& Name)
{
    for (const QString& e : Fields)
        if (NameOf(e).compare(Name, Qt::CaseInsensitive) == 0 && e.contains(QLatin1Char('=')))
            return e.mid(e.indexOf(QLatin1Char('=')) + 1);
    return QString();
}

// Replaces only the first matching entry and rewrites its name in Name's spelling; later
// duplicates stay. Without a match the pair is appended at the end.
void SetValue(QStringList& Fields, const QString& Name, const QString& Value)
{
    for (QString& e : Fields)
        if (e.contains(QLatin1Char('=')) && NameOf(e).compare(Name, Qt::CaseInsensitive) == 0) {
            e = Name + QLatin1Char('=') + Value;
            return;
        }
    Fields << Name + QLatin1Char('=') + Value;
}

QString USAddressSetting(bool Ticked)
{
    return Ticked ? QStringLiteral("False") : QStringLiteral("True");
}

bool USAddressTicked(const QString& Setting, bool Current)
{
    if (Setting.isEmpty())
        return Current;
    return Setting == QStringLiteral("False");
}

// With Count 3, "2" gives 2, while "3", "-1" or a non-number give Current.
int ChoiceIndex(const QString& Text, int Count, int Current)
{
    int v = 0;
    if (!TryStrToInt(Text, v) || v < 0 || v >= Count)
        return Current;
    return v;
}

// Defaults "Title=Invoice;Logo", Kinds "text;filename" and Fields holding Title=Bill give {Title,
// Bill, text} and {Logo, "", filename}. Both strings are split plainly at ';', without quote
// handling, and kinds beyond the defaults are ignored.
std::vector<TFieldSpec> FieldSpecs(const QString& Defaults, const QString& Kinds, const QStringList& Fields)
{
    std::vector<TFieldSpec> specs;
    if (Defaults.isEmpty())
        return specs;
    const QStringList defaults = Defaults.split(Delimiter);
    QStringList kinds = Kinds.isEmpty() ? QStringList() : Kinds.split(Delimiter);
    while (kinds.size() < defaults.size())
        kinds << QStringLiteral("text");
    for (qsizetype i = 0; i < defaults.size(); ++i) {
        const QString& d = defaults[i];
        const qsizetype eq = d.indexOf(QLatin1Char('='));
        TFieldSpec s;
        s.Name = eq < 0 ? d : d.left(eq);
        s.Value = eq < 0 ? QString() : d.mid(eq + 1);
        const QString stored = ValueOf(Fields, s.Name);
        // An empty stored value falls back to the default, so a field cannot be kept empty over a
        // non-empty default.
        if (!stored.isEmpty())
            s.Value = stored;
        s.Kind = kinds[i];
        specs.push_back(s);
    }
    return specs;
}

TFieldKind KindOf(const QString& Kind)
{
    if (Kind.compare(QStringLiteral("filename"), Qt::CaseInsensitive) == 0)
        return TFieldKind::FileName;
    if (Kind.compare(QStringLiteral("color"), Qt::CaseInsensitive) == 0)
        return TFieldKind::Color;
    if (Kind.startsWith(QStringLiteral("list:"), Qt::CaseInsensitive))
        return TFieldKind::List;
    return TFieldKind::Text;
}

QStringList ListEntries(const QString& Kind)
{
    return Kind.mid(5).split(QLatin1Char('|'));
}

int ListIndex(const QStringList& Entries, const QString& Value)
{
    const qsizetype i = Entries.indexOf(Value);
    return i < 0 ? 0 : int(i);
}

int ColorValue(const QString& Value)
{
    int v = 0;
    return TryStrToInt(Value, v) ? v : 12632256;
}

// A null tree is ignored. Only names that are exactly Field plus digits are removed, and deleting
// from the last index down keeps the indices still to visit valid.
void WriteFieldValues(TTreeFilerNode* Tree, const QStringList& Values)
{
    if (!Tree)
        return;
    static const QRegularExpression field(QStringLiteral("^Field\\d+$"));
    for (int i = Tree->NodeCount() - 1; i >= 0; --i)
        if (field.match(Tree->NodeByIndex(i)->Name()).hasMatch())
            Tree->DeleteNode(i);
    for (qsizetype i = 0; i < Values.size(); ++i)
        Tree->WriteString(QStringLiteral("Field%1").arg(i), Values[i]);
}

// Indices 0 to 2 give their mode whatever the text. Any other index reads its text without '%', so
// "150%" gives Fixed 150, and text that is not a positive number gives Fixed 100.
TScaleEntry ScaleEntry(int Index, const QString& Text)
{
    switch (Index) {
    case 0: return {TScaleMode::FullPage, 100};
    case 1: return {TScaleMode::PageWidth, 100};
    case 2: return {TScaleMode::Auto, 100};
    default: break;
    }
    QString t = Text;
    t.remove(QLatin1Char('%'));
    int v = 0;
    if (!TryStrToInt(t.trimmed(), v) || v <= 0)
        v = 100;
    return {TScaleMode::Fixed, v};
}

QString OfferedPDFName(const QString& FileName, const QString& RendererName)
{
    // A blank FileName takes RendererName as it is, without adding ".pdf"; "Offer 12/3" becomes
    // "Offer 12-3.pdf".
    QString name = FileName.trimmed().isEmpty() ? RendererName : FileName.trimmed() + QStringLiteral(".pdf");
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name;
}

// "report.txt" and "report" both give "report.pdf". ".notes", whose base is empty, gives
// ".notes.pdf".
QString WithPDFExtension(const QString& FileName)
{
    const QFileInfo fi(FileName);
    const QString suffix = fi.suffix();
    QString base = FileName;
    if (!suffix.isEmpty() && !fi.completeBaseName().isEmpty())
        base.chop(suffix.size() + 1);
    return base + QStringLiteral(".pdf");
}

TPDFRects PDFRects(int PageWidth, int PageHeight)
{
    // The margin comes from the width on every side. A 2480 x 3508 page gives m 124 and a print
    // rectangle from (124,124) to (2355,3383), both corners inclusive.
    const int m = int(std::lround(PageWidth * 0.05));
    return {QRect(0, 0, PageWidth, PageHeight), QRect(QPoint(m, m), QPoint(PageWidth - m - 1, PageHeight - m - 1))};
}

}  // namespace PrintPreview
