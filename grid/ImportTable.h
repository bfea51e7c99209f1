#pragma once

#include "grid/ImportText.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TFloatGrid;

// ---------------------------------------------------------------------------------------------
// Writing imported text into a grid (the text itself: ImportText.h).

struct TImportOptions
{
    bool Delimited = true;
    QString Delimiter = QStringLiteral("\t");
    QChar Qualifier = QLatin1Char('"');  // null: no qualifier
    // The checked state of the column list, one entry per field; fields beyond it are taken.
    std::vector<bool> Columns;
    std::vector<TImportFixedField> Fields;
    bool AppendRows = false;
    bool AppendCols = false;
    int OrgColCount = 0;  // data columns of the grid when the import began
    // The target's header row and fixed columns as its own export writes them: a text that starts
    // with that row is the grid's export, and its header row and fixed columns are no data.
    QStringList OwnHeader;
    int OwnFixedCols = 0;
};

// Replaces the data cells of Grid with Lines. A target grid (Report) keeps its read-only cells,
// and its changes are reported as a pasted block; a preview grid is written as it is.
void ImportLinesIntoGrid(TFloatGrid& Grid, QStringList Lines, const TImportOptions& Options, bool Report);

// ---------------------------------------------------------------------------------------------
// The "Import data from text" dialog.
class TImportTableForm : public QDialog
{
    Q_OBJECT
public:
    explicit TImportTableForm(QWidget* parent = nullptr);

    QLabel* Label2 = nullptr;
    QPlainTextEdit* RichEdit1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QRadioButton* RadioButton6 = nullptr;
    QRadioButton* RadioButton4 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label3 = nullptr;
    QListWidget* CheckListBox1 = nullptr;
    QRadioButton* RadioButton5 = nullptr;
    TFloatGrid* FloatGrid1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QLabel* Label1 = nullptr;
    TFloatGrid* StringGrid1 = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    int OrgColCount = 0;

    // Prepares the dialog for Grid (may be null): preview size, the extra options and the
    // editor's text (Data, when given).
    void Setup(TFloatGrid* Grid, const QStringList* Data);

    // The editor's lines (all, or the first MaxLines).
    QStringList EditorLines(int MaxLines = -1) const;
    void SetEditorLines(const QStringList& Lines);
    TImportOptions Options() const;
    // Imports the editor's text into Grid: the preview grid or the target.
    void ImportData(TFloatGrid* Grid);
    void RefreshPreview();
    void UpdateColumnList();
    void GuessDelimiter();
    void AddSelectionAsField();
    // Reads FileName into the editor; False (with a message) when it cannot be read.
    bool LoadFile(const QString& FileName);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void UpdateMode();
    void LabelFields();
    bool fUpdating = false;
    QStringList fOwnHeader;
    int fOwnFixedCols = 0;
};

// Opens the import dialog for Grid, Data (when given) pre-filling its editor; imports on OK.
// Answers False in every case.
bool ImportTableData(TFloatGrid* Grid, const QStringList* Data);
