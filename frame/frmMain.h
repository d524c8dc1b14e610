#pragma once
// The report window: its state and routines, without any display. The Qt
// window (frame/ui) shows VSFlexGrid1 and forwards the window events here; the
// grid's events reach the grid engine through BindGridEvents. The report state
// the engine works on (the controls, the page descriptors, ...) is the
// ReportGrid it derives from; its engine routines hand the work to engine/.

#include "report/Forms.h"
#include "report/ReportGrid.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class PreviewSurroundings;

class frmMain : public QObject, public Form, public ReportGrid {
    Q_OBJECT

public:
    frmMain();
    ~frmMain();
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    // The default instance, created on first use; ResetDefault() drops it (tests, a new run).
    static frmMain& Default();
    static void ResetDefault();

    QString FormName() const override { return QStringLiteral("frmMain"); }
    QSize SizeTwips() const override { return {Width, Height}; }

    // The main window's value lists and progress bar.
    ValueLists& FieldLists() override;
    ProgressSink& Progress() override;

    QString Caption = QStringLiteral("Corvex");

    // Position and size in twips (an MDI child: relative to the main window's client
    // area); ScaleWidth and ScaleHeight are the inner size. The Qt window follows them.
    int Left = 0;
    int Top = 0;
    int Width = 9600;
    int Height = 7200;
    int ScaleWidth = 9600;
    int ScaleHeight = 7200;
    bool GridVisible = true; // VSFlexGrid1.Visible
    // Tells the Qt window that the caption or the size changed.
    void NotifyChanged() { emit changed(); }

    // --- members shared by several routines ---
    bool mFirstActivate = false;
    QString mReportTitle;
    QString mLayoutCaption;

    // --- window life (frame/) ---
    bool IsLoaded() const { return m_loaded; }
    // Load frmMain: the Load event runs once.
    void Load();
    // Unload frmMain: the Unload event, which ends the program.
    void Unload() override;
    void Form_Load();
    void Form_Activate();
    void Form_Unload();
    // Sizes the window to the main window's client area; the fixed column is 250 twips wide.
    // After a layout load.
    void FitGridToWindow();
    // The sizing alone, when the main window changes its size: the fixed column keeps the
    // width the last build gave it.
    void FitWindowToMainWindow();
    QString CommandLine; // the program's argument text, read by the first activation

    // --- opening, layouts, value lists (frame/) ---
    bool OpenCorvex(QString& path);
    void ClearFieldArrays();
    void CheckDivisors();
    void OpenLayoutFile();
    // False when the load failed after its message (the caller then closes the report).
    bool LoadStructure();
    void ApplyToolbarSettings();
    void FillFieldValues(std::int16_t index, const QString& name, const QString& type);
    void SaveReport();
    void SaveLayoutAs();
    // False when the write failed after its message; the target is then as it was.
    bool WriteLayoutFile(const QString& path);
    // Builds the open report: the detail list, or the cross-tab (grid cleared,
    // page statements, grid), as the first activation and the open command do.
    void BuildReport();
    // Leaves no report open: layout and data record sets closed, field arrays,
    // value lists, page statements, grid and the report's names emptied.
    void CloseReport();
    // The report criteria: the filter text (without its leading separator) and a
    // carriage return when a filter is set, then the layout title.
    QString GetReportCriteria() const;

    // --- report output and charts: the toolbar reaches them ---
    // The grid preview: the report grid, its criteria and the margins handed to
    // a fresh preview window, shown modally; nothing while no report is open or
    // the grid has no data rows.
    void PrintPreviewGrid();
    // The exports, the fixed-format reports and the charts hand their work to
    // output/ and charts/.
    void ExportToExcel();
    void ExportToText();
    // The fixed-format reports of the open data table in a fresh preview window (output/FixedFormats.h).
    void PrintFixedFormat1();
    void PrintProgramLog();
    void PrintFixedFormat3();
    // Opens a fresh chart window of `kind` ("2D", "3D") on the report grid.
    void ShowGraph(const QString& kind);

    // --- grid engine: each hands the work to engine/ ---
    void BuildSummarySql();
    void BuildGrid();
    void ShowDetailReport();
    void OpenPageQuery();
    // Pads the page descriptor's character literals to the page query's field sizes.
    void FitDescriptorValues(const QString& chain);
    // The SQL literals of a detail field's value filter, joined by ",".
    QString GetFilterValueList(std::int16_t field);
    // Sorts the children of every outline node below the node at `row`.
    void SortChildNodes(std::int32_t& row, std::int16_t& setting);
    // Grid events; BindGridEvents (run once by the constructor) makes VSFlexGrid1 raise them.
    void BindGridEvents();
    void VSFlexGrid1_AfterCollapse(std::int32_t row, std::int16_t state);
    void VSFlexGrid1_BeforeSort(std::int32_t col, std::int16_t& order);
    void VSFlexGrid1_AfterSort(std::int32_t col, std::int16_t order);
    void VSFlexGrid1_BeforeMouseDown(std::int16_t button, std::int16_t shift, float x, float y, bool& cancel);
    void VSFlexGrid1_KeyDown(std::int16_t& keyCode, std::int16_t& shift);

signals:
    void changed();

private:
    // The report window's caption and place, and the main toolbar, as the preview reads them.
    void BindPreview();
    void UnbindPreview();

    bool m_loaded = false;
    std::unique_ptr<PreviewSurroundings> m_previewPlace;
};
