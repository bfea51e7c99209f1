/*
 * Writes report objects (labels and grids) out as an HTML page, a plain CSV file or a detailed CSV
 * file. TExportFileDocument::Execute walks the objects in order, sending labels to Heading2 or
 * Heading3 by their tag and grids to Table; each document type appends its own lines to fLines.
 * SaveToFile writes those lines through WriteFileAtomic and raises EInOutError on failure. The
 * TExportDocument steps defined here do nothing, and TExportDetailDocument walks the objects with
 * its own Execute. The free helpers escape HTML, make a CSV field fit its delimiter and give a
 * cell's export text.
 */
#include "reports/export/ZentavoExportHTML.h"

#include "grid/GridDateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

void WriteText(const QString& FileName, const QByteArray& Bytes)
{
    QString error;
    // A failed write raises EInOutError carrying the file name and the writer's error text.
    if (!WriteFileAtomic(FileName, Bytes, &error))
        throw EInOutError(Format(QStringLiteral("Cannot create file \"%s\". %s"), {FileName, error}));
}

QByteArray JoinLines(const QStringList& Lines)
{
    // Encodes as UTF-8 and ends every line with a newline, the last line included.
    QByteArray bytes;
    for (const QString& line : Lines)
    {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    return bytes;
}

// Shown rows are taller than the default height less 3; hidden and separator rows are not.
bool RowShown(const TFloatGrid* Grid, int ARow)
{
    // With a default row height of 20, a row 18 high is shown and one 17 high is not.
    return Grid->RowHeights(ARow) > Grid->DefaultRowHeight() - 3;
}

const QString EuroSign = QString(QChar(0x20AC));

}  // namespace

int ReportLabelTag(const QLabel* Label)
{
    const auto* heading = qobject_cast<const TReportLabel*>(Label);
    // A label that is not a TReportLabel counts as tag 0.
    return heading ? heading->Tag : 0;
}

QString HtmlEscape(const QString& Text)
{
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text)
    {
        // Escapes the four characters that matter in element text and quoted attributes; every
        // other character passes through unchanged.
        switch (c.unicode())
        {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

QString ExportDocumentField(const QString& Value, const QString& Delimiter, bool Quote)
{
    // Quoted mode keeps delimiters and line breaks inside the quotes and doubles inner quotes.
    // Unquoted mode cannot carry them, so each delimiter and each tab, CR and LF becomes a space;
    // e.g. with ";", the text a;b followed by a newline gives "a b ".
    if (Quote)
    {
        QString v = Value;
        v.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + v + QLatin1Char('"');
    }
    QString v = Value;
    if (!Delimiter.isEmpty())
        v.replace(Delimiter, QLatin1String(" "));
    for (QChar& c : v)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return v;
}

QString ExportCellValue(TFloatGrid* Grid, int ACol, int ARow)
{
    const QString format = Grid->GetFormat(ACol, ARow);
    // A format starting with '&' is handed to DateTimeToStr as a date or time format.
    if (format.startsWith(QLatin1Char('&')))
    {
        // An empty date cell stays empty rather than becoming the first day of the calendar.
        if (Grid->GetCellString(ACol, ARow).trimmed().isEmpty())
            return QString();
        try
        {
            // A value that fails to convert appears as "Invalid" in the export instead of stopping
            // it.
            return TFloatGrid::DateTimeToStr(format, Grid->GetCell(ACol, ARow), GridIncludeSeconds);
        }
        catch (const Exception&)
        {
            return QStringLiteral("Invalid");
        }
    }
    return Grid->GetCellDisplay(ACol, ARow);
}

// ---------------------------------------------------------------------------------------------

void TExportDocument::Execute(const TReportObjects&) {}
void TExportDocument::Paragraph(const QString&) {}
void TExportDocument::Heading2(const QString&) {}
void TExportDocument::Heading3(const QString&) {}
void TExportDocument::Table(TFloatGrid*) {}
void TExportDocument::SaveToFile(const QString&) {}

void TExportFileDocument::Execute(const TReportObjects& Objects)
{
    for (QObject* object : Objects)
    {
        if (auto* label = qobject_cast<QLabel*>(object))
        {
            const int tag = ReportLabelTag(label);
            // Tags 0 and 1 become second-level headings; any other tag becomes a third-level one.
            if (tag == 0 || tag == 1)
                Heading2(label->text());
            else
                Heading3(label->text());
        }
        else if (auto* grid = qobject_cast<TFloatGrid*>(object))
            Table(grid);
    }
}

void TExportFileDocument::SaveToFile(const QString& FileName)
{
    WriteText(FileName, JoinLines(fLines));
}

// ---------------------------------------------------------------------------------------------

void THTMLDocument::Paragraph(const QString& Text)
{
    fLines.append(QStringLiteral("<p style=\"text-align: left\">") + HtmlEscape(Text) + QStringLiteral("</p>"));
}

void THTMLDocument::Heading2(const QString& Text)
{
    fLines.append(QStringLiteral("<h2>") + HtmlEscape(Text) + QStringLiteral("</h2>"));
}

void THTMLDocument::Heading3(const QString& Text)
{
    fLines.append(QStringLiteral("<h3>") + HtmlEscape(Text) + QStringLiteral("</h3>"));
}

void THTMLDocument::Table(TFloatGrid* Grid)
{
    fLines.append(QStringLiteral("<table width=\"100%\" id=\"_ptbl\">"));
    const int fixedRows = Grid->TStringGridEx::FixedRows();
    // Every row is written, hidden rows included; rows before the fixed-row count become th cells
    // and the rest td cells, all with escaped display text.
    for (int r = 0; r < Grid->RowCount(); ++r)
    {
        fLines.append(QStringLiteral("<tr>"));
        const bool fixed = r < fixedRows;
        for (int c = 0; c < Grid->ColCount(); ++c)
        {
            const QString text = HtmlEscape(Grid->GetCellDisplay(c, r));
            fLines.append(fixed ? QStringLiteral("<th><span>") + text + QStringLiteral("</span></th>")
                                : QStringLiteral("<td><span>") + text + QStringLiteral("</span></td>"));
        }
    }
    fLines.append(QStringLiteral("</table>"));
}

QStringList THTMLDocument::PageLines() const
{
    // default.css comes from StyleFolder, or from the application folder when StyleFolder is
    // empty; a missing file or one over 1 MB leaves the style empty.
    const QString folder = StyleFolder.isEmpty() ? QCoreApplication::applicationDirPath() : StyleFolder;
    QString style;
    QFile css(QDir(folder).filePath(QStringLiteral("default.css")));
    // A style sheet is small; a huge file in its place is not read.
    if (css.size() <= 1024 * 1024 && css.open(QIODevice::ReadOnly))
        style = QString::fromUtf8(css.readAll());
    QStringList page{QStringLiteral("<!DOCTYPE html>"),
                     QStringLiteral("<html>"),
                     QStringLiteral("  <head>"),
                     QStringLiteral("    <title>Zentavo Report</title>"),
                     QStringLiteral("    <style>") + style + QStringLiteral("</style>"),
                     QStringLiteral("  </head>"),
                     QStringLiteral("  <body>"),
                     QStringLiteral("    <div id=\"_pd\" class=\"project\" >"),
                     QStringLiteral("    <div id=\"_wr\" align=\"left\" style=\"display:none;\"></div>")};
    // The body lines go inside the _pd div, each indented by four spaces.
    for (const QString& line : fLines)
        page.append(QStringLiteral("    ") + line);
    page << QStringLiteral("    </div>") << QStringLiteral("  </body>") << QStringLiteral("</html>");
    return page;
}

QString THTMLDocument::GetText() const
{
    // Only the body lines, without the page frame or the style, with the euro sign replaced as in
    // the saved file.
    QString text = fLines.join(QLatin1Char('\n'));
    text.replace(EuroSign, QLatin1String("&euro;"));
    return text;
}

void THTMLDocument::SaveToFile(const QString& FileName)
{
    QString text = PageLines().join(QLatin1Char('\n')) + QLatin1Char('\n');
    // The replacement runs on the joined page, so the style text is covered too.
    text.replace(EuroSign, QLatin1String("&euro;"));
    WriteText(FileName, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
}

// ---------------------------------------------------------------------------------------------

TCSVDocument::TCSVDocument() : fDelimiter(FormatSettings().ListSeparator) {}

TCSVDocument::TCSVDocument(const QString& Delimiter)
{
    // An empty delimiter means the locale's list separator with quoting; any given delimiter sets
    // IsCSV false, so fields are written unquoted and that delimiter is turned into spaces.
    if (Delimiter.isEmpty())
        fDelimiter = QString(FormatSettings().ListSeparator);
    else
    {
        fDelimiter = Delimiter;
        IsCSV = false;
    }
}

void TCSVDocument::Table(TFloatGrid* Grid)
{
    // Each table starts with an empty line, and only shown rows are written.
    fLines.append(QString());
    const int fixedRows = Grid->TStringGridEx::FixedRows();
    auto* ex = qobject_cast<TFloatGridEx*>(Grid);
    for (int r = 0; r < Grid->RowCount(); ++r)
    {
        if (!RowShown(Grid, r))
            continue;
        QStringList fields;
        if (r < fixedRows)
        {
            // Header rows get the literal words Project and Period in front of the cells; data
            // rows get the grid's Title and Period when it is a TFloatGridEx, and those same two
            // words otherwise.
            fields << QStringLiteral("Project") << QStringLiteral("Period");
            for (int c = 0; c < Grid->ColCount(); ++c)
                fields << Grid->GetCellDisplay(c, r);
        }
        else
        {
            if (ex)
                fields << ex->Title << ex->Period;
            else
                fields << QStringLiteral("Project") << QStringLiteral("Period");
            for (int c = 0; c < Grid->ColCount(); ++c)
                fields << ExportCellValue(Grid, c, r);
        }
        QString line;
        for (int i = 0; i < fields.size(); ++i)
        {
            if (i > 0)
                line += fDelimiter;
            // In CSV mode every field is quoted; otherwise each field is flattened by
            // ExportDocumentField.
            line += ExportDocumentField(fields[i], fDelimiter, IsCSV);
        }
        fLines.append(line);
    }
}

// ---------------------------------------------------------------------------------------------

void TExportDetailDocument::Execute(const TReportObjects& Objects)
{
    // Writes one flat table across all non-budget TFloatGridEx grids, every field quoted and
    // joined with the locale's list separator. Data rows carry each grid's own Title, Client,
    // Contact and Period in front of the cells.
    const QString delimiter(FormatSettings().ListSeparator);
    auto join = [&](const QStringList& fields) {
        QString line;
        for (int i = 0; i < fields.size(); ++i)
        {
            if (i > 0)
                line += delimiter;
            line += ExportDocumentField(fields[i], delimiter, true);
        }
        return line;
    };
    bool first = true;
    for (QObject* object : Objects)
    {
        auto* grid = qobject_cast<TFloatGridEx*>(object);
        if (!grid || grid->IsBudget)
            continue;
        const int fixedRows = grid->TStringGridEx::FixedRows();
        for (int r = 0; r < grid->RowCount(); ++r)
        {
            if (r < fixedRows)
            {
                // Only the first grid used writes header rows, so the file has a single header.
                if (!first)
                    continue;
                QStringList fields{QStringLiteral("Project"), QStringLiteral("Client"), QStringLiteral("Contact"),
                                   QStringLiteral("Period")};
                for (int c = 0; c < grid->ColCount(); ++c)
                    fields << grid->GetCellDisplay(c, r);
                fLines.append(join(fields));
                continue;
            }
            // The separator ends the rows: it and the footer below it are left out.
            if (!RowShown(grid, r))
                break;
            QStringList fields{grid->Title, grid->Client, grid->Contact, grid->Period};
            for (int c = 0; c < grid->ColCount(); ++c)
                fields << ExportCellValue(grid, c, r);
            fLines.append(join(fields));
        }
        // Cleared after the first grid used, whether or not it had header rows.
        first = false;
    }
}

void TExportDetailDocument::SaveToFile(const QString& FileName)
{
    // The same UTF-8 lines, each ended by a newline, as TExportFileDocument::SaveToFile.
    WriteText(FileName, JoinLines(fLines));
}
