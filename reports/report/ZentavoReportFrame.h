#pragma once

#include "reports/export/ZentavoExportHTML.h"
#include "reports/report/ReportTables.h"

#include <QFrame>
#include <QHash>

class QScrollArea;
class TTreeFilerNode;

// The report page. This part holds the report area and builds the report into it: headings and
// tables stacked in Panel1, every table a copy of the hidden template pgHourTable. The filters,
// set-ups, buttons and exports around it belong to the page and read and fill Options.
class TReportFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TReportFrame(QWidget* Parent = nullptr);
    ~TReportFrame() override;

    // What the next build uses; the page fills it from its controls.
    TReportOptions Options;

    // Frees every heading and table (the template stays) and starts again at the top.
    void ClearReport();
    // The three report parts, each placed at fPanelPositionTop.
    void UpdateOverViews();
    void UpdateDetails();
    void UpdateChrono();
    // Reshapes a new table's columns by the options.
    void SetupTable(TFloatGridEx* Grid);
    // Writes the report being shown into a render-data tree (its children are replaced).
    void FillRenderData(TTreeFilerNode* Node);

    // Cell events of the tables (copied from the template with its events).
    void pgHourTableGetCellColor(QObject* Sender, int Col, int Row, TColor& CellColor);
    void pgHourTableGetCellFormat(QObject* Sender, int Col, int Row, QString& FormatString, TGridStrings*& Strings,
                                  bool& Enabled);
    void pgReportGetCellColor(QObject* Sender, int Col, int Row, TColor& CellColor);

    // The headings and tables of the report in display order (owned by Panel1).
    const TReportObjects& Objects() const { return fObjects; }
    // The report as data, in the order of Objects().
    const TReportContent& Content() const { return fContent; }
    // The table behind a report grid; null for other objects.
    const TReportTable* TableOf(const QObject* Grid) const { return fTables.value(Grid, nullptr); }
    int PanelPositionTop() const { return fPanelPositionTop; }

    QScrollArea* ScrollBox1;
    QWidget* Panel1;
    TFloatGrid* pgHourTable;
    bool DisplayUsers = false;

protected:
    // Places the entries that a part appended to fContent from position First on.
    void PlaceEntries(size_t First);

    TReportObjects fObjects;
    TReportContent fContent;
    QHash<const QObject*, const TReportTable*> fTables;
    int fPanelPositionTop = 0;

private:
    // Builds one part into fContent at the end and places it.
    void BuildPart(void (TReportBuilder::*Part)(TReportContent&));
    void PrepareTemplate();
    TReportLabel* PlaceHeading(const TReportHeading& Heading);
    TFloatGridEx* PlaceTable(const TReportTable& Table);
};
