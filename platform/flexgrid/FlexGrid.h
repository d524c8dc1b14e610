#pragma once
// The grid control as a headless model: the report grid, its scratch copy and
// the designer's and filter dialog's lists are each one FlexGrid. Everything
// the program reads and writes lives here; FlexGridView only shows it and turns
// mouse and keyboard input into the events below.
//
// Conventions:
// - Rows and columns count from 0; the first FixedRows rows and FixedCols
//   columns are the fixed (heading) cells. An index out of range raises
//   VbError 381 ("Invalid row or column index").
// - Sizes are twips, colours 24-bit BGR values (vb::RGB).
// - Texts are stored as given. Numbers are read back with ValueMatrix, which
//   accepts every text our formats write (grouping, a leading ".", the exponent
//   form, a trailing "%", "True"/"False"); the locale never matters.
// - With Redraw off the model emits no change signal; switching it back on
//   emits one structureChanged() for everything that happened meanwhile.
// - Storage is per row: a vector of shared QStrings (allocated on the first
//   text written to the row) and formats only for cells that have one. Empty
//   cells cost nothing beyond their slot; columns are addressed through a slot
//   map, so removing or moving a column does not touch the rows.

#include "platform/flexgrid/FlexGridTypes.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace flexgrid {

// Error number for a row or column index out of range.
constexpr std::int32_t ErrInvalidIndex = 381;

// Default sizes of rows and columns that have none of their own, in twips.
constexpr int kDefaultRowHeight = 270;
constexpr int kDefaultColWidth = 960;

// Measures a text in a font; returns its width in twips. Used by AutoSize.
using TextMeasure = std::function<double(const QString& text, const QString& fontName, double fontSize,
                                         bool bold, bool italic)>;

// Writes a grid as an Excel workbook: the non-fixed cells (all cells when
// fixedCells is true) from cell A1, with the column widths. The Excel layer
// installs one with SetExcelSaver; SaveGrid(..., FileExcel) calls it.
using ExcelSaver = std::function<void(const FlexGrid& grid, const QString& path, bool fixedCells)>;

// What the view does for the model: the drag detection loop and the drag itself.
class ViewLink {
public:
    virtual ~ViewLink() = default;
    // Waits, with the mouse captured, until the pointer has moved more than
    // thresholdPixels (|dx| + |dy|) from the first move after the press (true),
    // or the left button is released (false). Key presses meanwhile are dropped.
    virtual bool TrackMouseDrag(int thresholdPixels) = 0;
    // Drags the rows of DraggedRows() (the call returns when the drop is done).
    virtual void StartDrag() = 0;
};

class FlexGrid : public QObject {
    Q_OBJECT

public:
    // A new grid has no rows or columns; the program sets its shape.
    explicit FlexGrid(QObject* parent = nullptr);
    ~FlexGrid() override;

    // ---- Size -------------------------------------------------------------------
    // New rows and columns come empty with default settings. Setting Rows below
    // FixedRows lowers FixedRows; setting FixedRows above Rows adds rows. A shape
    // whose cells would not fit in the memory the system has free is refused with
    // error 7 "Out of memory" (the grid keeps its shape).
    int Rows() const { return int(m_rows.size()); }
    void SetRows(int rows);
    int Cols() const { return int(m_cols.size()); }
    void SetCols(int cols);
    // The bytes the cells of all grids may take; 0 (the default): what the system has free.
    static void SetMemoryLimit(std::int64_t bytes);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int rows);
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int cols);

    // ---- Current cell and selection ------------------------------------------------
    // Setting Row or Col also collapses the selection to that cell (RowSel = Row,
    // ColSel = Col). Any row or column may be current, fixed ones included.
    int Row() const { return m_row; }
    void SetRow(int row);
    int Col() const { return m_col; }
    void SetCol(int col);
    int RowSel() const { return m_rowSel; }
    void SetRowSel(int row);
    int ColSel() const { return m_colSel; }
    void SetColSel(int col);
    // Row = row1, Col = col1, RowSel = row2, ColSel = col2 (−1: the same as row1/col1).
    void Select(int row1, int col1, int row2 = -1, int col2 = -1);
    // The selected block, corners ordered (row1 <= row2, col1 <= col2).
    CellRange Selection() const;
    SelectionModeSetting SelectionMode() const { return m_selectionMode; }
    void SetSelectionMode(SelectionModeSetting mode) { m_selectionMode = mode; }

    // List-box selection (any set of whole rows). SetIsSelected(−1, false) clears
    // every row. SelectedRows counts them; SelectedRow(k) is the k-th (0-based)
    // in row order, −1 beyond.
    bool IsSelected(int row) const;
    void SetIsSelected(int row, bool selected);
    int SelectedRows() const;
    int SelectedRow(int index) const;
    // The rows a drag carries: the list-box selection, or the rows Row..RowSel.
    std::vector<int> DraggedRows() const;

    // The cell under the pointer (−1 when outside the cells); the view keeps it up to date.
    int MouseRow() const { return m_mouseRow; }
    int MouseCol() const { return m_mouseCol; }
    void SetMouseCell(int row, int col);

    // Scroll position: the first scrollable row and column shown.
    int TopRow() const { return m_topRow; }
    void SetTopRow(int row);
    int LeftCol() const { return m_leftCol; }
    void SetLeftCol(int col);

    // ---- Cells ----------------------------------------------------------------------
    const QString& TextMatrix(int row, int col) const;
    void SetTextMatrix(int row, int col, const QString& text);
    // The texts of many cells at once, for the builders of large grids: rows
    // row1..row2 of each column of `cols` get text(row, col). The columns are
    // filled at the same time, each on a thread of its own (up to 8): text() is
    // called for different columns at once, for one column from one thread in
    // row order; the reference it returns is copied before its next call for
    // that column. The first failure text() raises is raised again.
    void FillColumns(int row1, int row2, const std::vector<int>& cols,
                     const std::function<const QString&(int row, int col)>& text);
    // The current cell's text.
    const QString& Text() const { return TextMatrix(m_row, m_col); }
    void SetText(const QString& text) { SetTextMatrix(m_row, m_col, text); }
    // The numeric reading of a cell: an empty cell and a text that is not a number read 0.
    double ValueMatrix(int row, int col) const;

    // Cell(property, row1, col1, row2, col2). Without a range (−1) the current
    // cell. cpText over a range gives the texts with a tab between cells and CR
    // between rows; the other properties give the first cell's value. Colours,
    // fonts and alignment are the effective ones (cell, else its subtotal row
    // style, else the column or grid default).
    QVariant Cell(CellProperty property, int row1 = -1, int col1 = -1, int row2 = -1, int col2 = -1) const;
    // Sets a property on every cell of the block. Without a range: the current
    // cell, or the whole selection when FillStyle is FillRepeat. A null QVariant
    // removes the cell's own setting (for colours, fonts, alignment, picture, data).
    void SetCell(CellProperty property, const QVariant& value, int row1 = -1, int col1 = -1, int row2 = -1,
                 int col2 = -1);
    FillStyleSetting FillStyle() const { return m_fillStyle; }
    void SetFillStyle(FillStyleSetting style) { m_fillStyle = style; }

    // Typed readers of the effective cell look (what the view paints and print reads).
    std::uint32_t CellForeColor(int row, int col) const;
    std::uint32_t CellBackColor(int row, int col) const;
    QString CellFontName(int row, int col) const;
    double CellFontSize(int row, int col) const;
    bool CellFontBold(int row, int col) const;
    bool CellFontItalic(int row, int col) const;
    Alignment CellAlignment(int row, int col) const;
    // The cell's picture (null when none). Identity: compare QImage::cacheKey().
    QImage CellPicture(int row, int col) const;
    PictureAlignment CellPictureAlignment(int row, int col) const;
    void SetCellPicture(int row, int col, const QImage& picture, PictureAlignment alignment);
    // Per-cell data: any value, not shown, returned as stored.
    QVariant CellData(int row, int col) const;
    void SetCellData(int row, int col, const QVariant& data);

    // Geometry of a cell (of its merged range) in twips, relative to the grid's
    // client area at the current scroll position (TopRow, LeftCol). Hidden rows
    // and columns take no space.
    double CellLeft(int row, int col) const;
    double CellTop(int row, int col) const;
    double CellWidth(int row, int col) const;
    double CellHeight(int row, int col) const;
    // The cell at a client position in twips; false (and −1, −1) outside the cells.
    bool HitTest(double x, double y, int& row, int& col) const;

    // Texts of a block: tab between cells, CR between rows, no CR at the end.
    QString ClipRange(int row1, int col1, int row2, int col2) const;
    // The selection's clip text (corners ordered).
    QString Clip() const;

    // ---- Grid look -------------------------------------------------------------------
    QString FontName() const { return m_fontName; }
    void SetFontName(const QString& name);
    double FontSize() const { return m_fontSize; }
    void SetFontSize(double points);
    bool FontBold() const { return m_fontBold; }
    void SetFontBold(bool bold);
    std::uint32_t BackColor() const { return m_backColor; }
    void SetBackColor(std::uint32_t bgr);
    std::uint32_t ForeColor() const { return m_foreColor; }
    void SetForeColor(std::uint32_t bgr);
    std::uint32_t BackColorFixed() const { return m_backColorFixed; }
    void SetBackColorFixed(std::uint32_t bgr);
    std::uint32_t ForeColorFixed() const { return m_foreColorFixed; }
    void SetForeColorFixed(std::uint32_t bgr);

    // ---- Columns ---------------------------------------------------------------------
    Alignment ColAlignment(int col) const;
    void SetColAlignment(int col, Alignment alignment);
    // Width in twips (the default when none was set); −1 restores the default.
    int ColWidth(int col) const;
    void SetColWidth(int col, int twips);
    bool ColHidden(int col) const;
    void SetColHidden(int col, bool hidden); // col −1: every column
    // Number format mask kept for the column (the grid does not reformat texts;
    // Subtotal uses it when it is given no format).
    QString ColFormat(int col) const;
    void SetColFormat(int col, const QString& mask);
    // The column tag: a text kept with the column, moved and removed with it.
    QString ColData(int col) const;
    void SetColData(int col, const QString& tag);
    SortSetting ColSort(int col) const;
    void SetColSort(int col, SortSetting setting);
    // Boolean columns show their scrollable cells as check boxes, ticked when the
    // cell's numeric reading is not 0.
    ColumnDataType ColDataType(int col) const;
    void SetColDataType(int col, ColumnDataType type);
    bool MergeCol(int col) const;
    void SetMergeCol(int col, bool merge);
    // Moves column col to position newPosition with its cells and settings.
    void SetColPosition(int col, int newPosition);
    // Removes a column; the columns to its right move one place left with their settings.
    void RemoveCol(int col);
    // Fits the widths of columns col1..col2 (−1: col1 only) to the widest text in
    // any row (hidden rows included), measured with the text measure, with the
    // cell's picture beside it. A grid of many thousand rows measures a sample of
    // rows spread over it and the rows of each column's longest texts. equal: all
    // get the largest width. extraSpace: twips added to each.
    void AutoSize(int col1, int col2 = -1, bool equal = false, int extraSpace = 0);
    // The text measure of this grid (else the default one, else an estimate from
    // the font size).
    void SetTextMeasure(TextMeasure measure) { m_measure = std::move(measure); }
    static void SetDefaultTextMeasure(TextMeasure measure);
    // A measure by QFontMetricsF at the screen's logical DPI (needs a QGuiApplication).
    static TextMeasure FontMetricsMeasure();

    // ---- Rows ------------------------------------------------------------------------
    // Height in twips (the default when none was set); −1 restores the default.
    int RowHeight(int row) const;
    void SetRowHeight(int row, int twips);
    // Hidden by code or by a collapsed outline node. Setting false shows the row
    // whatever hid it; setting true hides it until set false again.
    bool RowHidden(int row) const;
    void SetRowHidden(int row, bool hidden);
    bool MergeRow(int row) const;
    void SetMergeRow(int row, bool merge);
    // A value kept with the row.
    QVariant RowData(int row) const;
    void SetRowData(int row, const QVariant& data);
    // Moves a row to another position with its cells and settings.
    void SetRowPosition(int row, int newPosition);
    // Adds a row at the end (row −1) or before `row`; the text's tab-separated
    // fields fill the columns from 0.
    void AddItem(const QString& text, int row = -1);
    void RemoveItem(int row);
    // The first row from startRow (−1: the first scrollable row) whose text in
    // col equals text exactly; −1 when none.
    int FindRow(const QString& text, int startRow = -1, int col = 0) const;

    // ---- Editing ---------------------------------------------------------------------
    // Clear(ClearEverywhere, ClearEverything) empties every cell (text, formats,
    // picture, data) and resets every row's subtotal flag, outline level and state,
    // row data and hidden flag; the row and column counts and column settings stay.
    // ClearSelection works on the selected block only, ClearScrollable on the
    // non-fixed cells; ClearText, ClearFormatting and ClearData limit what goes.
    void Clear(ClearWhere where = ClearEverywhere, ClearWhat what = ClearEverything);
    // Off: no change signal until it is switched on again, then one reset.
    bool Redraw() const { return m_redraw; }
    void SetRedraw(bool on);

    EditableSetting Editable() const { return m_editable; }
    void SetEditable(EditableSetting setting) { m_editable = setting; }
    // The edit cycle the view drives: StartEdit raises OnBeforeEdit (false when
    // refused, not editable or a fixed cell); FinishEdit(true) raises
    // OnValidateEdit with EditText() as the proposed text, then stores it and
    // raises OnAfterEdit; a refused validation leaves the edit open and returns false.
    bool StartEdit(int row, int col);
    bool IsEditing() const { return m_editRow >= 0; }
    int EditRow() const { return m_editRow; }
    int EditCol() const { return m_editCol; }
    QString EditText() const { return m_editText; }
    void SetEditText(const QString& text) { m_editText = text; }
    bool FinishEdit(bool accept);
    void CancelEdit();
    // Ticks or unticks a check cell through the edit cycle ("True" / "False").
    bool ToggleCheck(int row, int col);

    // ---- Merging ---------------------------------------------------------------------
    MergeSetting MergeCells() const { return m_mergeCells; }
    void SetMergeCells(MergeSetting setting);
    // The merged range that contains the cell (the cell alone when it merges with nothing).
    CellRange MergedRange(int row, int col) const;

    // ---- Subtotals and outline -------------------------------------------------------
    // SubtotalClear removes every subtotal row. SubtotalSum inserts one subtotal
    // row above each run of data rows whose texts in columns FixedCols..groupOn
    // are all equal (groupOn −1: one grand total row above all data rows and all
    // other subtotal rows). The row holds the labels of the run's first row in
    // columns FixedCols..groupOn − 1, the caption (its "%s" replaced by the
    // group's text) in groupOn, and in totalOn the sum of the run's data rows
    // (never of other subtotal rows) formatted with `format` (else ColFormat,
    // else the general form); a sum whose formatted text would be empty is
    // written "0". A second call with the same groupOn fills its column in the
    // same rows. The rows carry IsSubtotal, outline level groupOn (−1 for the
    // grand total) and the given colours and weight for all their cells.
    // A series of calls with nothing else in between reads the grid's numbers
    // once, and a call with the group of the call before reuses its rows, so
    // the totals of many columns cost little more than one (the numbers read
    // are freed when Redraw goes on, or replaced by the next call after a change).
    void Subtotal(SubtotalFunction function, int groupOn = -1, int totalOn = -1, const QString& format = {},
                  std::optional<std::uint32_t> backColor = std::nullopt,
                  std::optional<std::uint32_t> foreColor = std::nullopt, bool fontBold = false,
                  const QString& caption = QStringLiteral("%s"));
    // Subtotal rows are the outline's nodes; the setter makes or unmakes one by hand.
    bool IsSubtotal(int row) const;
    void SetIsSubtotal(int row, bool subtotal);
    int RowOutlineLevel(int row) const;
    void SetRowOutlineLevel(int row, int level);
    // The outline setting: the number of label columns the outline spans (the
    // builders set it; print and export read it). The view draws the outline
    // buttons in the first visible column (column 0) regardless.
    int OutlineCol() const { return m_outlineCol; }
    void SetOutlineCol(int col);
    OutlineBarSetting OutlineBar() const { return m_outlineBar; }
    void SetOutlineBar(OutlineBarSetting setting);

    // Collapse state of a node. Setting it hides or shows the node's rows and
    // raises OnAfterCollapse(row, state). A node's rows run to the next node of
    // its own level or above; nodes of a lower level nest inside.
    CollapseState IsCollapsed(int row) const;
    void SetIsCollapsed(int row, CollapseState state);
    // The whole outline at once: nodes of a level below `level` expanded, the
    // others collapsed (the grand total counts as level 0): Outline(0) shows the
    // grand total alone, Outline(1) the level-1 subtotals, a level beyond the
    // deepest everything. Raises OnAfterCollapse(−1, level).
    void Outline(int level);

    // Node navigation: −1 when there is none. A node's children are the nodes
    // directly under it; siblings are nodes of the same level under the same parent.
    int GetNodeRow(int row, NodeRelation relation) const;
    int NodeChildren(int row) const;
    // Sorts the children of a node (each with all its rows) by their own rows'
    // texts: SortUseColSort by every column's ColSort, any other setting by the
    // current column. Stable.
    void SortNodeChildren(int row, SortSetting setting);

    // Sorts the scrollable rows by columns Col..ColSel (SortUseColSort: by each
    // column's own setting). Data rows move only within their run between
    // subtotal rows, so every row stays under its subtotal row. Raises no event.
    void Sort(SortSetting order);
    ExplorerBarSetting ExplorerBar() const { return m_explorerBar; }
    void SetExplorerBar(ExplorerBarSetting setting) { m_explorerBar = setting; }
    // What a click on column col's heading does with ExplorerSort: raises
    // OnBeforeSort(col, order) with ascending (descending when the last click
    // sorted this column ascending), sorts col by the order the handler leaves
    // (0 cancels), then raises OnAfterSort.
    void UserSort(int col);

    // ---- Files ----------------------------------------------------------------------
    // Our own binary format; FileAll keeps texts and every format, FileData only
    // texts, FileFormat only formats (with the shape: counts, fixed cells, row
    // and column settings). FileExcel calls the installed Excel saver (fixedCells
    // false leaves the fixed cells out). Failures raise VbError.
    void SaveGrid(const QString& path, FileSetting setting = FileAll, bool fixedCells = true) const;
    // Replaces this grid's contents with the file's; a file saved with less than
    // FileAll leaves the other part as it is.
    void LoadGrid(const QString& path, FileSetting setting = FileAll);
    static void SetExcelSaver(ExcelSaver saver);
    // Makes this grid a copy of another: rows, columns, texts, formats, settings
    // (the events, measure and view link stay this grid's own).
    void CopyFrom(const FlexGrid& other);

    // ---- View link ------------------------------------------------------------------
    OLEDropModeSetting OLEDropMode() const { return m_oleDropMode; }
    void SetOLEDropMode(OLEDropModeSetting mode) { m_oleDropMode = mode; }
    // Starts a drag of DraggedRows(): raises OnOLEStartDrag, then lets the view drag.
    void OLEDrag();
    // The drag detection loop of the view; false when no view is linked.
    bool TrackMouseDrag(int thresholdPixels);
    void SetViewLink(ViewLink* link) { m_viewLink = link; }
    ViewLink* GetViewLink() const { return m_viewLink; }
    // Increases on every change of rows, columns, sizes, hidden flags or order;
    // views compare it with what they laid out.
    std::uint64_t StructureGeneration() const { return m_structureGen; }

    // ---- Events ---------------------------------------------------------------------
    // Handlers the windows set; a handler left empty is not called. Shift masks
    // are MaskShift | MaskCtrl | MaskAlt; x and y are twips in the client area.
    std::function<void(int col, int& order)> OnBeforeSort;
    std::function<void(int col, int order)> OnAfterSort;
    std::function<void(int button, int shift, double x, double y, bool& cancel)> OnBeforeMouseDown;
    std::function<void(int button, int shift, double x, double y)> OnMouseDown;
    // The pointer moved over the grid, or with a button held after a press on it
    // (button: the buttons held); a button was released after a press on the grid.
    std::function<void(int button, int shift, double x, double y)> OnMouseMove;
    std::function<void(int button, int shift, double x, double y)> OnMouseUp;
    // Setting keyCode to 0 discards the key: the grid does not handle it.
    std::function<void(int& keyCode, int& shift)> OnKeyDown;
    std::function<void(int& keyCode, int& shift)> OnKeyUp;
    // A character typed into a cell editor; 0 discards it.
    std::function<void(int row, int col, int& keyAscii)> OnKeyPressEdit;
    std::function<void(int row, int col, bool& cancel)> OnBeforeEdit;
    std::function<void(int row, int col, bool& cancel)> OnValidateEdit;
    std::function<void(int row, int col)> OnAfterEdit;
    std::function<void(int row, int state)> OnAfterCollapse;
    std::function<void()> OnGotFocus;
    std::function<void()> OnOLEStartDrag;
    std::function<void(const DropInfo& drop)> OnOLEDragDrop;

    // Raisers the view (or a test) calls; they return what the handler decided.
    bool RaiseBeforeMouseDown(int button, int shift, double x, double y); // true when cancelled
    void RaiseMouseDown(int button, int shift, double x, double y);
    void RaiseMouseMove(int button, int shift, double x, double y);
    void RaiseMouseUp(int button, int shift, double x, double y);
    bool RaiseKeyDown(int& keyCode, int& shift); // true when the key was discarded
    bool RaiseKeyUp(int& keyCode, int& shift);
    bool RaiseKeyPressEdit(int& keyAscii); // true when discarded
    void RaiseGotFocus();
    void RaiseOLEDragDrop(const DropInfo& drop);

signals:
    // Cells whose look changed (texts, formats).
    void contentsChanged(int row1, int col1, int row2, int col2);
    // Anything else: counts, sizes, hidden flags, order, or a batch of changes
    // made with Redraw off.
    void structureChanged();
    // Current cell, selection or scroll position.
    void viewChanged();

private:
    friend struct GridFile;
    struct CellFmt;
    struct RowStore;
    struct ColInfo {
        int slot = 0;
        int width = -1;
        bool hidden = false;
        bool merge = false;
        Alignment alignment = AlignGeneral;
        SortSetting sort = SortNone;
        ColumnDataType dataType = DataTypeDefault;
        QString format;
        QString data;
    };

    void checkShape(int rows, int cols) const;
    void checkRow(int row) const;
    void checkCol(int col) const;
    void checkCell(int row, int col) const { checkRow(row), checkCol(col); }
    RowStore& rowData(int row);
    const RowStore& rowData(int row) const;
    int slotOf(int col) const;
    const CellFmt* findFmt(int row, int col) const;
    CellFmt& fmtFor(int row, int col);
    void dropFmt(int row, int col, std::uint32_t flags);
    CellRange resolveRange(int row1, int col1, int row2, int col2, bool forSetting) const;
    void setCellValue(int row, int col, CellProperty property, const QVariant& value);
    void clearCell(int row, int col, ClearWhat what);
    void compactSlots();
    void clampCursor();
    std::unique_ptr<RowStore> newRow() const;

    // change notification
    void contentsTouched(int row1, int col1, int row2, int col2);
    void structureTouched();
    void viewTouched();

    // merging
    bool mergeActive() const;
    bool sameText(int row1, int col1, int row2, int col2) const;
    bool mergesLeft(int row, int col) const;  // (row, col) with (row, col − 1)
    bool mergesAbove(int row, int col) const; // (row, col) with (row − 1, col)
    bool inRowSpan(int row, int col) const;

    // outline
    void resolveOutline() const;
    const double* subtotalValues(int slot);
    void dropSubtotalCache();
    int subtreeEnd(int row) const;
    int parentNode(int row) const;
    int compareRows(const RowStore& a, const RowStore& b, const std::vector<std::pair<int, int>>& keys) const;
    std::vector<std::pair<int, int>> sortKeys(SortSetting setting, int col1, int col2) const;

    std::vector<std::unique_ptr<RowStore>> m_rows;
    std::vector<ColInfo> m_cols;
    int m_slotCount = 0;
    int m_fixedRows = 0;
    int m_fixedCols = 0;
    int m_row = -1, m_col = -1, m_rowSel = -1, m_colSel = -1;
    int m_mouseRow = -1, m_mouseCol = -1;
    int m_topRow = 0, m_leftCol = 0;
    SelectionModeSetting m_selectionMode = SelectionFree;
    FillStyleSetting m_fillStyle = FillSingle;
    MergeSetting m_mergeCells = MergeNever;
    int m_outlineCol = 0;
    OutlineBarSetting m_outlineBar = OutlineBarComplete;
    EditableSetting m_editable = EditNone;
    ExplorerBarSetting m_explorerBar = ExplorerNone;
    OLEDropModeSetting m_oleDropMode = DropNone;
    QString m_fontName = QStringLiteral("Tahoma");
    double m_fontSize = 8;
    bool m_fontBold = false;
    std::uint32_t m_backColor = 0xFFFFFF;
    std::uint32_t m_foreColor = 0x000000;
    std::uint32_t m_backColorFixed = 0xC8D0D4;
    std::uint32_t m_foreColorFixed = 0x000000;

    bool m_redraw = true;
    bool m_pendingStructure = false;
    std::uint64_t m_structureGen = 1;
    mutable bool m_outlineDirty = false;
    // Every change counts here. While nothing but Subtotal calls happen, they
    // share the numbers read by the first one, and a call with the group of the
    // call before it reuses that call's rows (freed with Redraw on or the next change).
    std::uint64_t m_editGen = 0;
    std::uint64_t m_subtotalGen = ~std::uint64_t(0);
    int m_subtotalGroup = 0;
    int m_subtotalValueRows = 0;
    std::vector<std::vector<double>> m_subtotalValues; // by slot (read when totalled), by data row
    struct SubtotalNode {
        int row;      // the node
        int from, to; // its data rows, counted in data-row order
    };
    std::vector<SubtotalNode> m_subtotalNodes;

    int m_editRow = -1, m_editCol = -1;
    QString m_editText;
    int m_lastUserSortCol = -1;
    int m_lastUserSortOrder = SortNone;

    TextMeasure m_measure;
    ViewLink* m_viewLink = nullptr;
};

} // namespace flexgrid
