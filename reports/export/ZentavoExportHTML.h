#pragma once

#include "grid/FloatGrid.h"

#include <QLabel>
#include <QString>
#include <QStringList>

#include <vector>

// A report table that carries the row context the exports need; the report page fills the
// fields when it builds the table.
class TFloatGridEx : public TFloatGrid
{
    Q_OBJECT
public:
    using TFloatGrid::TFloatGrid;

    QString Title;   // the project or group the table belongs to
    QString Period;  // the long text of the table's period, empty when none
    bool IsBudget = false;
    QString Client;
    QString Contact;
};

// A heading of a report. The tag tells its level: 0 or 1 a part heading, 2 a period or budget
// heading.
class TReportLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    int Tag = 0;
};

// The headings and tables of a report in screen order (not owned).
using TReportObjects = std::vector<QObject*>;

// The tag of a heading (0 for a plain label).
int ReportLabelTag(const QLabel* Label);

// Base of the export documents.
class TExportDocument
{
public:
    virtual ~TExportDocument() = default;
    virtual void Execute(const TReportObjects& Objects);
    virtual void Paragraph(const QString& Text);
    virtual void Heading2(const QString& Text);
    virtual void Heading3(const QString& Text);
    virtual void Table(TFloatGrid* Grid);
    // Raises EInOutError when the file cannot be written.
    virtual void SaveToFile(const QString& FileName);
};

// A document made of text lines, written as a UTF-8 text file.
class TExportFileDocument : public TExportDocument
{
public:
    // Headings (a label with tag 0 or 1 a heading 2, any other tag a heading 3) and tables
    // in list order; other objects are skipped.
    void Execute(const TReportObjects& Objects) override;
    void SaveToFile(const QString& FileName) override;
    const QStringList& Lines() const { return fLines; }

protected:
    QStringList fLines;
};

// An HTML page. Cell texts and headings are escaped, since the page opens in a browser and
// the texts may come from other users.
class THTMLDocument : public TExportFileDocument
{
public:
    void Paragraph(const QString& Text) override;
    void Heading2(const QString& Text) override;
    void Heading3(const QString& Text) override;
    void Table(TFloatGrid* Grid) override;
    // The full page, written with a byte-order mark.
    void SaveToFile(const QString& FileName) override;
    // All lines joined, "€" written as "&euro;".
    QString GetText() const;
    // The lines of the whole page around the document's lines.
    QStringList PageLines() const;
    // Where "default.css" is looked for: the program's folder unless set.
    QString StyleFolder;
};

// Delimited lines, one per shown table row, each table after an empty line.
class TCSVDocument : public TExportFileDocument
{
public:
    // The list separator, fields quoted.
    TCSVDocument();
    // That delimiter, fields not quoted; an empty one gives the list separator, quoted.
    explicit TCSVDocument(const QString& Delimiter);
    void Table(TFloatGrid* Grid) override;
    const QString& Delimiter() const { return fDelimiter; }
    bool IsCSV = true;

private:
    QString fDelimiter;
};

// One block of delimited lines of every report table that is not a budget table, with the
// project, client, contact and period in front of each row and one header line.
class TExportDetailDocument : public TExportDocument
{
public:
    void Execute(const TReportObjects& Objects) override;
    void SaveToFile(const QString& FileName) override;
    const QStringList& Lines() const { return fLines; }

private:
    QStringList fLines;
};

// Text of an export field: with Quote the field in double quotes with inner quotes doubled;
// without, the delimiter, tabs and line breaks become blanks so a row stays one line.
QString ExportDocumentField(const QString& Value, const QString& Delimiter, bool Quote);
// The value text of a data cell: dates and times by the cell's "&" format, else its display text.
QString ExportCellValue(TFloatGrid* Grid, int ACol, int ARow);
// "&", "<", ">" and double quotes as HTML entities.
QString HtmlEscape(const QString& Text);
