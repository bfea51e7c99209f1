/*
 * Reads delimited or fixed-width text into a grid, through a dialog that sets the options and
 * shows a preview. Options collects the dialog's controls into a TImportOptions, and ImportData
 * passes the editor lines and those options to ImportLinesIntoGrid. It does so for the preview
 * grid StringGrid1 after each change of text or option, and once for the target grid after OK.
 * ImportLinesIntoGrid splits records, places their values with LineValues, and either fills the
 * preview itself or hands the rows to ImportIntoScreenGrid, which writes into the target as a user
 * edit would. The fUpdating flag stops refreshes from starting inside one another while the
 * preview and the column list update each other.
 */
#include "grid/ImportTable.h"

#include "grid/FloatGrid.h"
#include "grid/GridDialogs.h"
#include "grid/GridTextTable.h"
#include "platform/core/Format.h"
#include "platform/core/NumberText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// The number of records the preview grid shows; Setup gives it this many rows.
constexpr int PreviewLines = 5;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parsing

namespace {

// The values of one line, each with the data column (from 0) it goes to. A line of a text that
// starts with the grid's own header row goes by that header (HeaderMap: the grid column of each
// field); others fill the columns in turn, fields unchecked in the column list left out.
using TPlacedValues = std::vector<std::pair<int, QString>>;
TPlacedValues LineValues(const QString& Line, const TImportOptions& Options, const std::vector<int>& HeaderMap)
{
    TPlacedValues placed;
    if (!Options.Delimited)
    {
        // Fixed-width fields ignore the column list and the header map: field f goes to data
        // column f.
        const QStringList fields = SplitFixedWidthLine(Line, Options.Fields, Options.Qualifier);
        for (int f = 0; f < fields.size(); ++f)
            placed.emplace_back(f, fields[f]);
        return placed;
    }
    const QStringList fields = SplitDelimitedLine(Line, Options.Delimiter, Options.Qualifier);
    int next = 0;
    for (int f = 0; f < fields.size(); ++f)
    {
        // Fields beyond the column list count as checked.
        const bool checked = f >= int(Options.Columns.size()) || Options.Columns[size_t(f)];
        if (HeaderMap.empty())
        {
            if (checked)
                placed.emplace_back(next++, fields[f]);
        }
        else if (checked && f < int(HeaderMap.size()) && HeaderMap[size_t(f)] >= 0)
            placed.emplace_back(HeaderMap[size_t(f)] - Options.OwnFixedCols, fields[f]);
    }
    return placed;
}

// A screen's grid holds what the user keeps: each record becomes a new row after the last row
// that holds anything, each value read as typed (an empty one as empty). Rows are added as a
// paste adds them: by the screen (one model object each) when it adds its own. Without "Automatic
// append rows" the records go over the rows from the top, once the user said they may.
void ImportIntoScreenGrid(TFloatGrid& Grid, const std::vector<TPlacedValues>& Rows, const TImportOptions& Options)
{
    // Nothing is imported into a grid the user may not edit, and nothing happens without records.
    if (!Grid.MayEdit() || Rows.empty())
        return;
    const int fixedRows = Grid.FixedRows();
    const int fixedCols = Grid.FixedCols();
    // widest ends up one more than the highest data column any record reaches.
    int widest = 0;
    for (const TPlacedValues& row : Rows)
        for (const auto& value : row)
            widest = std::max(widest, value.first + 1);
    // Columns grow only with "Automatic append columns" and never past GridMaxCols; values beyond
    // the last column are dropped.
    if (Options.AppendCols && fixedCols + widest > Grid.ColCount())
        Grid.SetColCount(std::min(fixedCols + widest, GridMaxCols));
    // right is the last grid column written; when there is no data column at all, the import ends.
    const int right = std::min(fixedCols + widest, Grid.ColCount()) - 1;
    if (right < fixedCols)
        return;
    const int count = int(std::min<size_t>(Rows.size(), size_t(GridMaxRows)));
    int top = fixedRows;
    int bottom = 0;
    bool addRows = false;
    if (Options.AppendRows)
    {
        // Example: one fixed row and ten rows, rows 1 to 4 holding data. top goes down from 10 to
        // 5, three records need rows 5 to 7, which exist, so bottom is 7.
        top = Grid.RowCount();
        while (top > fixedRows && !Grid.RowHoldsData(top - 1))
            --top;
        // With addRows the screen adds the rows itself, so the row count is not changed here and
        // bottom may lie past the current last row.
        addRows = Grid.OnModify && !Grid.MayAddDelRows();
        // Otherwise the grid grows to fit the records, up to GridMaxRows, and bottom stops at its
        // last row.
        if (!addRows && top + count > Grid.RowCount())
            Grid.SetRowCount(std::min(top + count, GridMaxRows));
        bottom = addRows ? top + count - 1 : std::min(top + count, Grid.RowCount()) - 1;
    }
    else
    {
        // Records beyond the grid's rows are dropped. The question counts only rows that already
        // hold data, and its default answer is No.
        bottom = std::min(fixedRows + count, Grid.RowCount()) - 1;
        int filled = 0;
        for (int r = top; r <= bottom; ++r)
            filled += Grid.RowHoldsData(r) ? 1 : 0;
        if (filled > 0 &&
            GridDialogs().AskYesNo(&Grid, Format(QStringLiteral("The imported records write over %d rows that hold data. "
                                                                 "Write over them?"),
                                                 {filled}),
                                   TGridDialogs::gaNo) != TGridDialogs::gaYes)
            return;
    }
    // This is the case when the grid has no data rows to write.
    if (bottom < top)
        return;
    // Rows[r - top] is the record for grid row r.
    Grid.WriteRowsInSteps(fixedCols, top, right, bottom, addRows, [&](int r) {
        // A cell the user may not change keeps its value.
        for (const auto& [offset, value] : Rows[size_t(r - top)])
            if (fixedCols + offset <= right)
                Grid.ImportIntoCell(fixedCols + offset, r, value);
        // Each row is told, also where every value was refused: the screen puts it back.
        return 1;
    });
}

}  // namespace

void ImportLinesIntoGrid(TFloatGrid& Grid, QStringList Lines, const TImportOptions& Options, bool Report)
{
    const int fixedRows = Grid.FixedRows();
    const int fixedCols = Grid.FixedCols();
    // A quoted value may hold line breaks: rows are records, not lines.
    if (Options.Delimited)
        Lines = ImportRecords(Lines, Options.Delimiter, Options.Qualifier, GridMaxRows);
    // The grid's own export or copy with its headers: its columns go by the header row, and the
    // header row and fixed columns are no data.
    std::vector<int> headerMap;
    // Only delimited text with a recorded header row is checked, and the first line is dropped
    // only when it maps.
    if (Options.Delimited && !Options.OwnHeader.isEmpty() && !Lines.isEmpty())
    {
        headerMap = HeaderColumnMap(SplitDelimitedLine(Lines.first(), Options.Delimiter, Options.Qualifier),
                                    Options.OwnHeader, Options.OwnFixedCols);
        if (!headerMap.empty())
            Lines.removeFirst();
    }
    // At most GridMaxRows records are kept.
    if (Lines.size() > GridMaxRows)
        Lines = Lines.mid(0, GridMaxRows);
    // Report marks the target grid: its rows go through ImportIntoScreenGrid. Otherwise the grid
    // is the preview and is written directly below.
    if (Report)
    {
        // A blank line holds no record.
        std::vector<TPlacedValues> rows;
        rows.reserve(size_t(Lines.size()));
        for (const QString& line : std::as_const(Lines))
            if (!line.trimmed().isEmpty())
                rows.push_back(LineValues(line, Options, headerMap));
        return ImportIntoScreenGrid(Grid, rows, Options);
    }
    // An empty text still gives the preview one empty row.
    if (Lines.isEmpty())
        Lines << QString();

    // The preview shows the text alone.
    Grid.BeginUpdate();
    // Every way out of the block ends the update; the catch ends it before the error goes on.
    try
    {
        // Every data cell is cleared first, so a narrower or shorter text leaves nothing of the
        // last one.
        for (int r = fixedRows; r < Grid.RowCount(); ++r)
            for (int c = fixedCols; c < Grid.ColCount(); ++c)
                Grid.SetCells(c, r, QString());
        // With AppendRows the row count follows the record count. Otherwise records past the
        // grid's rows are dropped, which for the preview means past its PreviewLines rows.
        if (Options.AppendRows)
            Grid.SetRowCount(int(Lines.size()) + fixedRows);
        else if (Grid.RowCount() - fixedRows < Lines.size())
            Lines = Lines.mid(0, std::max(0, Grid.RowCount() - fixedRows));
        for (int i = 0; i < Lines.size(); ++i)
        {
            const int r = fixedRows + i;
            for (const auto& [offset, value] : LineValues(Lines[i], Options, headerMap))
            {
                const int col = fixedCols + offset;
                // A value past the last column adds columns only with AppendCols and below
                // GridMaxCols; otherwise it is left out.
                if (col >= Grid.ColCount())
                {
                    if (!Options.AppendCols || col >= GridMaxCols)
                        continue;
                    Grid.SetColCount(col + 1);
                }
                Grid.SetCells(col, r, value);
            }
        }
        // Without AppendCols the column count goes back to the target's original data columns; an
        // OrgColCount of 0 leaves it as it is.
        if (!Options.AppendCols && Options.OrgColCount > 0 && Grid.ColCount() != fixedCols + Options.OrgColCount)
            Grid.SetColCount(fixedCols + Options.OrgColCount);
    }
    catch (...)
    {
        Grid.EndUpdate();
        throw;
    }
    Grid.EndUpdate();
    Grid.UpdateSize();
}

// ---------------------------------------------------------------------------------------------
// The dialog

TImportTableForm::TImportTableForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Import data from text"));
    setModal(true);
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    Label2 = named(new QLabel(QStringLiteral("Import data:"), this), "Label2");
    RichEdit1 = named(new QPlainTextEdit(this), "RichEdit1");
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    RichEdit1->setFont(mono);
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Sample text that shows until Setup or a loaded file replaces it.
    RichEdit1->setPlainText(QStringLiteral("Sample\tdata\nField 1\tField 2\tField 3\nField A\tField B\tField C"));

    // RadioButton1 and RadioButton5 share the dialog as parent, so they form one exclusive pair;
    // the four delimiter buttons form another inside GroupBox1.
    RadioButton1 = named(new QRadioButton(QStringLiteral("Import delimited:"), this), "RadioButton1");
    RadioButton1->setChecked(true);
    GroupBox1 = named(new QGroupBox(QStringLiteral("Delimiter options"), this), "GroupBox1");
    RadioButton2 = named(new QRadioButton(QStringLiteral("Tab delimited"), GroupBox1), "RadioButton2");
    RadioButton2->setChecked(true);
    RadioButton3 = named(new QRadioButton(QStringLiteral("Comma delimited"), GroupBox1), "RadioButton3");
    RadioButton6 = named(new QRadioButton(QStringLiteral("Space delimited"), GroupBox1), "RadioButton6");
    RadioButton4 = named(new QRadioButton(QStringLiteral("Other:"), GroupBox1), "RadioButton4");
    Edit1 = named(new QLineEdit(QStringLiteral(","), GroupBox1), "Edit1");
    auto* delimiters = new QGridLayout(GroupBox1);
    delimiters->addWidget(RadioButton2, 0, 0, 1, 2);
    delimiters->addWidget(RadioButton3, 1, 0, 1, 2);
    delimiters->addWidget(RadioButton6, 2, 0, 1, 2);
    delimiters->addWidget(RadioButton4, 3, 0);
    delimiters->addWidget(Edit1, 3, 1);
    Label3 = named(new QLabel(QStringLiteral("Import only columns:"), this), "Label3");
    CheckListBox1 = named(new QListWidget(this), "CheckListBox1");

    RadioButton5 = named(new QRadioButton(QStringLiteral("Import fixed width:"), this), "RadioButton5");
    // Lists the fixed-width fields, one per row after the header: name, then first and last
    // character counted from 1.
    FloatGrid1 = named(new TFloatGrid(this), "FloatGrid1");
    FloatGrid1->SetColCount(3);
    FloatGrid1->SetRowCount(2);
    FloatGrid1->SetColumnHeaders(TGridStrings{QStringLiteral("Field"), QStringLiteral("First"), QStringLiteral("Last")});
    FloatGrid1->SetFormats(TGridStrings{QStringLiteral("$"), QStringLiteral("i"), QStringLiteral("i")});
    SpeedButton1 = named(new QPushButton(QStringLiteral("Add selection as field"), this), "SpeedButton1");

    Label1 = named(new QLabel(QStringLiteral("Data preview:"), this), "Label1");
    StringGrid1 = named(new TFloatGrid(this), "StringGrid1");
    StringGrid1->SetMayEdit(false);
    StringGrid1->SetStringColor(clWindowText);
    // Every preview cell is formatted as text, so values show as read and not as numbers.
    StringGrid1->OnGetCellFormat = [](QObject*, int, int, QString& f, TGridStrings*&, bool&) {
        f = QStringLiteral("$");
    };
    Label4 = named(new QLabel(QStringLiteral("Extra options:"), this), "Label4");
    CheckBox1 = named(new QCheckBox(QStringLiteral("Automatic append rows"), this), "CheckBox1");
    CheckBox2 = named(new QCheckBox(QStringLiteral("Automatic append columns"), this), "CheckBox2");
    Label5 = named(new QLabel(QStringLiteral("Text qualifier:"), this), "Label5");
    ComboBox1 = named(new QComboBox(this), "ComboBox1");
    ComboBox1->addItems({QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("{none}")});
    ComboBox1->setCurrentIndex(0);
    Button3 = named(new QPushButton(QStringLiteral("Load File..."), this), "Button3");
    Button1 = named(new QPushButton(QStringLiteral("Cancel"), this), "Button1");
    Button2 = named(new QPushButton(QStringLiteral("OK"), this), "Button2");
    Button2->setDefault(true);

    auto* left = new QVBoxLayout;
    left->addWidget(Label2);
    left->addWidget(RichEdit1, 1);
    left->addWidget(Label1);
    left->addWidget(StringGrid1, 1);
    auto* options = new QGridLayout;
    options->addWidget(RadioButton1, 0, 0);
    options->addWidget(RadioButton5, 0, 1);
    options->addWidget(GroupBox1, 1, 0);
    options->addWidget(FloatGrid1, 1, 1, 3, 1);
    options->addWidget(Label3, 2, 0);
    options->addWidget(CheckListBox1, 3, 0);
    options->addWidget(SpeedButton1, 4, 1);
    options->addWidget(Label4, 5, 0);
    options->addWidget(CheckBox1, 6, 0);
    options->addWidget(CheckBox2, 7, 0);
    options->addWidget(Label5, 8, 0);
    options->addWidget(ComboBox1, 8, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(options);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(buttons);
    resize(900, 560);

    auto refresh = [this] { RefreshPreview(); };
    // A text change first guesses the delimiter with refreshes held back, then refreshes once.
    connect(RichEdit1, &QPlainTextEdit::textChanged, this, [this] {
        GuessDelimiter();
        RefreshPreview();
    });
    for (QRadioButton* b : {RadioButton2, RadioButton3, RadioButton6, RadioButton4})
        connect(b, &QRadioButton::toggled, this, [this, refresh](bool on) {
            // Only the button that turns on refreshes, so switching delimiters refreshes once, not
            // twice.
            if (on)
                refresh();
        });
    connect(Edit1, &QLineEdit::textChanged, this, refresh);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, refresh);
    connect(CheckBox2, &QCheckBox::toggled, this, refresh);
    // Changes made by UpdateColumnList itself arrive while fUpdating is set and are ignored.
    connect(CheckListBox1, &QListWidget::itemChanged, this, [this] {
        if (fUpdating)
            return;
        UpdateColumnList();
        RefreshPreview();
    });
    connect(RadioButton1, &QRadioButton::toggled, this, [this] { UpdateMode(); });
    // Editing the field list refreshes the preview.
    FloatGrid1->OnChange = [this](QObject*) { RefreshPreview(); };
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { AddSelectionAsField(); });
    connect(Button3, &QPushButton::clicked, this, [this] {
        QString name;
        if (GridDialogs().OpenFileName(this, QStringLiteral("Open datafile"), name))
            LoadFile(name);
    });
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button2, &QPushButton::clicked, this, [this] {
        // The preview is brought up to date before the dialog is accepted.
        RefreshPreview();
        accept();
    });
    // Enables the controls of the starting delimited mode and draws the first preview.
    UpdateMode();
}

void TImportTableForm::showEvent(QShowEvent* e)
{
    // The column list and the preview are brought up to date before the dialog appears.
    UpdateColumnList();
    RefreshPreview();
    QDialog::showEvent(e);
}

void TImportTableForm::LabelFields()
{
    // Names the rows from 1 on "Field 1", "Field 2" and so on; row 0 holds the headers.
    for (int r = 1; r < FloatGrid1->RowCount(); ++r)
        FloatGrid1->SetCells(0, r, QStringLiteral("Field ") + QString::number(r));
}

void TImportTableForm::UpdateMode()
{
    // Only the options of the chosen mode stay enabled.
    const bool delimited = RadioButton1->isChecked();
    GroupBox1->setEnabled(delimited);
    CheckListBox1->setEnabled(delimited);
    Label3->setEnabled(delimited);
    FloatGrid1->setEnabled(!delimited);
    SpeedButton1->setEnabled(!delimited);
    RefreshPreview();
}

QStringList TImportTableForm::EditorLines(int MaxLines) const
{
    QStringList lines;
    const QTextDocument* doc = RichEdit1->document();
    // A negative MaxLines reads every block; each block is one line of the editor.
    const int count = MaxLines < 0 ? doc->blockCount() : std::min(doc->blockCount(), MaxLines);
    for (QTextBlock b = doc->begin(); b.isValid() && lines.size() < count; b = b.next())
        lines << b.text();
    return lines;
}

void TImportTableForm::SetEditorLines(const QStringList& Lines)
{
    // Setting the text emits textChanged, which guesses the delimiter and refreshes the preview.
    RichEdit1->setPlainText(Lines.join(QLatin1Char('\n')));
}

TImportOptions TImportTableForm::Options() const
{
    TImportOptions o;
    o.Delimited = RadioButton1->isChecked();
    // "Other" uses Edit1's text as typed, which may be empty or longer than one character.
    o.Delimiter = RadioButton2->isChecked()   ? QStringLiteral("\t")
                  : RadioButton3->isChecked() ? QStringLiteral(",")
                  : RadioButton6->isChecked() ? QStringLiteral(" ")
                                              : Edit1->text();
    // The third entry, "{none}", gives a null qualifier.
    switch (ComboBox1->currentIndex())
    {
    case 0: o.Qualifier = QLatin1Char('"'); break;
    case 1: o.Qualifier = QLatin1Char('\''); break;
    default: o.Qualifier = QChar(); break;
    }
    for (int i = 0; i < CheckListBox1->count(); ++i)
        o.Columns.push_back(CheckListBox1->item(i)->checkState() == Qt::Checked);
    // Rows from 1 on are fields; empty or unreadable positions become 0.
    for (int r = 1; r < FloatGrid1->RowCount(); ++r)
        o.Fields.push_back({StrToIntDef(FloatGrid1->Cells(1, r).trimmed(), 0),
                            StrToIntDef(FloatGrid1->Cells(2, r).trimmed(), 0)});
    // AppendRows is left to ImportData, which sets it only for the target grid.
    o.AppendCols = CheckBox2->isChecked();
    o.OrgColCount = OrgColCount;
    o.OwnHeader = fOwnHeader;
    o.OwnFixedCols = fOwnFixedCols;
    return o;
}

void TImportTableForm::ImportData(TFloatGrid* Grid)
{
    if (!Grid)
        return;
    const bool preview = Grid == StringGrid1;
    TImportOptions o = Options();
    // The preview never appends rows.
    o.AppendRows = !preview && CheckBox1->isChecked();
    // The column count is taken from the preview, so when importing changes it, the column list is
    // rebuilt.
    const int oldCols = StringGrid1->ColCount();
    // The preview's five records may run across many lines.
    ImportLinesIntoGrid(*Grid, EditorLines(preview ? PreviewLines + ImportMaxRecordLines : -1), o, !preview);
    if (StringGrid1->ColCount() != oldCols)
        UpdateColumnList();
}

void TImportTableForm::RefreshPreview()
{
    // fUpdating stops a refresh from starting during another refresh, a delimiter guess or a
    // column-list update.
    if (fUpdating || !StringGrid1)
        return;
    fUpdating = true;
    try
    {
        ImportData(StringGrid1);
    }
    catch (...)
    {
        // The flag is cleared before the error goes on, so later refreshes still run.
        fUpdating = false;
        throw;
    }
    fUpdating = false;
}

void TImportTableForm::UpdateColumnList()
{
    // The earlier flag is restored at the end, so a call made during a refresh leaves it set.
    const bool was = fUpdating;
    fUpdating = true;
    int unchecked = 0;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        if (CheckListBox1->item(i)->checkState() != Qt::Checked)
            ++unchecked;
    // Unchecked fields are left out of the preview, so the list needs one entry per preview column
    // plus one per unchecked entry. Example: three preview columns and one unchecked entry give
    // four entries.
    const int want = StringGrid1->ColCount() - StringGrid1->FixedCols() + unchecked;
    while (CheckListBox1->count() < want)
    {
        auto* item = new QListWidgetItem(QStringLiteral("Column ") + QString::number(CheckListBox1->count() + 1));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        CheckListBox1->addItem(item);  // the list owns it
    }
    // Surplus entries are removed from the end, their check states with them.
    while (CheckListBox1->count() > want)
        delete CheckListBox1->takeItem(CheckListBox1->count() - 1);
    fUpdating = was;
}

void TImportTableForm::GuessDelimiter()
{
    // From the first record: a quoted value of the first row may hold line breaks and any delimiter.
    const QString d = GuessImportDelimiter(FirstImportRecord(EditorLines(ImportMaxRecordLines), Options().Qualifier),
                                           FormatSettings().ListSeparator);
    const bool was = fUpdating;
    fUpdating = true;  // one refresh follows the guess
    // An empty guess leaves the current choice as it is.
    if (d == QLatin1String("\t"))
        RadioButton2->setChecked(true);
    else if (d == QLatin1String(","))
        RadioButton3->setChecked(true);
    else if (d == QLatin1String(" "))
        RadioButton6->setChecked(true);
    else if (!d.isEmpty())
    {
        Edit1->setText(d);  // the locale's list separator, as an export writes it
        RadioButton4->setChecked(true);
    }
    fUpdating = was;
}

void TImportTableForm::AddSelectionAsField()
{
    if (RichEdit1->document()->isEmpty())
    {
        GridDialogs().ShowMessage(this, QStringLiteral("Please type, paste or load data in import editor..."));
        return;
    }
    const QTextCursor cursor = RichEdit1->textCursor();
    const int start = cursor.selectionStart();
    // The first block's length counts its closing line break, so a start past length - 1 lies on a
    // later line.
    if (start > RichEdit1->document()->firstBlock().length() - 1)
    {
        GridDialogs().ShowMessage(this, QStringLiteral("Only select text in first line..."));
        return;
    }
    // The header row is never written; when no data row is current, the first field row gets the
    // selection.
    const int row = std::max(FloatGrid1->Row(), FloatGrid1->FixedRows());
    // Example: selecting the first five characters of the line gives 1 and 5.
    FloatGrid1->SetCells(1, row, QString::number(start + 1));
    FloatGrid1->SetCells(2, row, QString::number(cursor.selectionEnd()));
    // On the last field row with "Automatic append columns" checked, a row is added and every row
    // is labelled again.
    if (row == FloatGrid1->RowCount() - 1 && CheckBox2->isChecked())
    {
        FloatGrid1->SetRowCount(FloatGrid1->RowCount() + 1);
        LabelFields();
    }
    // The next field row becomes current, so selections made one after another fill the fields in
    // turn.
    if (row + 1 < FloatGrid1->RowCount())
        FloatGrid1->SetRow(row + 1);
    RefreshPreview();
}

bool TImportTableForm::LoadFile(const QString& FileName)
{
    QStringList lines;
    QString error;
    // Any result other than read or too large is shown with the error text from ReadImportFile.
    switch (ReadImportFile(FileName, lines, &error))
    {
    case brRead:
        break;
    case brTooLarge:
        GridDialogs().ShowMessage(this, QStringLiteral("The file \"") + FileName +
                                            QStringLiteral("\" is too large to import (at most 64 MB)."));
        return false;
    default:
        GridDialogs().ShowMessage(this, QStringLiteral("Cannot open file \"") + FileName + QStringLiteral("\". ") + error);
        return false;
    }
    SetEditorLines(lines);  // guesses the delimiter and refreshes the preview
    return true;
}

void TImportTableForm::Setup(TFloatGrid* Grid, const QStringList* Data)
{
    // A grid without data columns still gets one preview column and one field row. OrgColCount
    // keeps the true count, and its 0 turns off the column reset in ImportLinesIntoGrid. Without a
    // grid there are three.
    const int dataCols = Grid ? std::max(1, Grid->ColCount() - Grid->FixedCols()) : 3;
    OrgColCount = Grid ? Grid->ColCount() - Grid->FixedCols() : dataCols;
    // The preview has no fixed rows or columns, so its data columns start at 0.
    StringGrid1->SetFixedRows(0);
    StringGrid1->SetFixedCols(0);
    StringGrid1->SetColCount(dataCols);
    StringGrid1->SetRowCount(PreviewLines);
    // Both append options start disabled and unchecked; only a grid's permissions turn them on.
    CheckBox1->setEnabled(false);
    CheckBox1->setChecked(false);
    CheckBox2->setEnabled(false);
    CheckBox2->setChecked(false);
    if (Grid)
    {
        // A screen that adds its own rows (one model object each) takes records as new rows too.
        CheckBox1->setEnabled(Grid->MayAddDelRows() || (Grid->OnModify && Grid->MayEdit()));
        // Appending rows is checked by default whenever it is possible.
        CheckBox1->setChecked(CheckBox1->isEnabled());
        CheckBox2->setEnabled(Grid->MayAddDelCols());
        // What "Export Data" writes as the header row.
        fOwnHeader.clear();
        // Without a fixed row there is no header to recognise, and fOwnHeader stays empty.
        if (Grid->FixedRows() > 0)
            for (int c = 0; c < Grid->ColCount(); ++c)
                fOwnHeader << Grid->Cells(c, 0).trimmed();
        fOwnFixedCols = Grid->FixedCols();
    }
    if (Data)
        SetEditorLines(*Data);
    // One field row per data column, below the header row.
    FloatGrid1->SetRowCount(dataCols + 1);
    LabelFields();
    UpdateColumnList();
    RefreshPreview();
}

bool ImportTableData(TFloatGrid* Grid, const QStringList* Data)
{
    // The dialog is parented to the grid's window and lives only for this call.
    TImportTableForm form(Grid ? Grid->window() : nullptr);
    form.Setup(Grid, Data);
    // Only an accepted dialog imports, and only when there is a grid.
    if (GridDialogs().Execute(form) == QDialog::Accepted && Grid)
        form.ImportData(Grid);
    return false;
}
