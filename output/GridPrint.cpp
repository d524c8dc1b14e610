// The grid print of the preview: the report grid as paged tables. Every page
// starts with the criteria block and the shaded column header; each visible
// grid row is one table row below it, its label indented by its outline
// level, styled as its grid row, with a solid rule above it where the level
// changes and a dotted one elsewhere. A row that does not fit moves to the
// next page, and a table wider than the portrait page starts again in
// landscape.

#include "output/ReportedEvent.h"
#include "output/frmPrint.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/Cursor.h"
#include "platform/vb/Format.h"
#include "report/PublicModule.h"

#include <QStringList>
#include <algorithm>
#include <numeric>

namespace {

// A value cell as it prints: a number that reads as zero prints empty.
QString PrintedValue(const QString& text) {
    double value = 0;
    return vb::TryParseNumber(text, value) && value == 0 ? QString() : text;
}

bool ReadsAsNumber(const QString& text) {
    double value = 0;
    return vb::TryParseNumber(text, value);
}

// The widths of a table format's entries ("^+1200|^+960" is 1200, 960).
std::vector<double> TableFormatWidths(const QString& tableFormat) {
    std::vector<double> widths;
    QString entries = tableFormat;
    entries.remove(QStringLiteral("^+"));
    for (const QString& entry : entries.split(QLatin1Char('|')))
        widths.push_back(vb::Val(entry));
    return widths;
}

// The label of a grid without label columns: its label part, then its column 1.
QString WithFirstColumn(const QString& label, const QString& firstColumn) {
    if (label.trimmed().isEmpty()) return label + firstColumn;
    if (firstColumn.isEmpty()) return label;
    return label + QStringLiteral(" - ") + firstColumn;
}

} // namespace

// ---- The document -----------------------------------------------------------------------

void frmPrint::PrintGrid() {
    // A failure ends the print with its message; the document stays as far as it was built.
    RunReported([this] {
        struct Unhook {
            printer::PrintDocument& doc;
            ~Unhook() { doc.SetPageBreakHooks({}, {}); }
        } unhook{VP};
        PrintGridDocument();
    });
    emit documentChanged();
}

void frmPrint::PrintGridDocument() {
    Grid(); // raises without a grid
    m_footerDate = Today ? Today() : QDate::currentDate();
    m_labelBlocks.clear();
    m_inLabelPass = true;
    struct EndPass {
        frmPrint& preview;
        ~EndPass() {
            preview.m_inLabelPass = false;
            preview.m_rowLabels = {};
        }
    } endPass{*this};
    RowLabelWidth = MeasureRowLabels();
    vb::ShowHourglass();
    VP.StartDoc();
    PrintGridHeader();
    if (PageRect.Width() < ContentWidth) {
        SetupPage(1);
        VP.StartDoc();
        PrintGridHeader();
    }
    // A page that is full closes with its rules; the next one starts with the page head.
    VP.SetPageBreakHooks(
        [this](printer::PrintDocument&) {
            DrawColumnRules();
            DrawRule(0, 0);
        },
        [this](printer::PrintDocument&) {
            PrintGridHeader();
            m_rowsOnPage = 0;
        });
    m_rowsOnPage = 0;
    std::vector<QString> cells;
    PrintGridRows(cells);
    DrawColumnRules();
    DrawRule(0, 0);
    VP.EndDoc();
    SetHighlightPen();
    vb::RestoreCursor();
}

void frmPrint::PrintGridRows(std::vector<QString>& cells) {
    const flexgrid::FlexGrid& grid = Grid();
    m_table.SetColumns(TableFormatWidths(TableFormat));
    for (int r = grid.FixedRows(); r < grid.Rows(); ++r) {
        BuildRowText(r, cells);
        if (cells.empty()) continue; // a hidden row
        m_table.ClearRows();
        const int row = m_table.AddRow();
        const int level = grid.RowOutlineLevel(r);
        const int styleCol = std::min(level == -1 ? 1 : std::max(level, 0), grid.Cols() - 1);
        const std::uint32_t color = grid.CellForeColor(r, styleCol);
        const QString font = grid.CellFontName(r, styleCol);
        const bool bold = grid.CellFontBold(r, styleCol);
        const int n = std::min(int(cells.size()), m_table.Cols());
        for (int k = 0; k < n; ++k) {
            printer::TableCell& cell = m_table.Cell(row, k);
            cell.text = std::move(cells[std::size_t(k)]);
            cell.align = ReadsAsNumber(cell.text) ? printer::Align::Right : printer::Align::Left;
            cell.foreColor = color;
            cell.font.name = font;
            cell.font.bold = bold;
        }
        // The row is as high as its grid row, or as its texts need when that is more.
        printer::TableRow& settings = m_table.Row(row);
        settings.height = std::max(VP.RowHeight(m_table, row), double(grid.RowHeight(r)));
        // A row that does not fit moves to the next page; the first row of a
        // page prints without the test, so that a row or a page head taller
        // than a page cannot make pages without end.
        if (m_rowsOnPage > 0 && VP.WouldBreakPage(settings.height)) VP.NewPage();
        ++m_rowsOnPage;
        const int previous = FindPrevVisibleRow(r);
        DrawRule(previous >= 0 && grid.RowOutlineLevel(previous) != level ? 0 : 2, 15);
        VP.PrintTable(m_table, printer::PrintDocument::BreakMode::None);
    }
}

// ---- The page head ------------------------------------------------------------------------

QString frmPrint::PrintGridHeader() {
    const flexgrid::FlexGrid& grid = Grid();
    if (TableFormat.isEmpty()) TableFormat = BuildTableFormat();
    ContentWidth = MeasureTableFormat(TableFormat);
    PrintCriteriaBlock();
    TableOrigin = {VP.CurrentX(), VP.CurrentY()};
    DrawRule(0, 15);

    const int headerRows = grid.FixedRows();
    printer::Table head;
    head.SetColumns(TableFormatWidths(TableFormat));
    std::vector<QString> cells;
    for (int r = 0; r < headerRows; ++r) {
        BuildRowText(r, cells);
        const int row = head.AddRow();
        const int n = std::min(int(cells.size()), head.Cols());
        for (int k = 0; k < n; ++k)
            head.Cell(row, k).text = std::move(cells[std::size_t(k)]);
        head.ForCells(0, 0, row, head.Cols() - 1, [this](printer::TableCell& cell) {
            cell.backColor = HeaderShade;
            cell.align = printer::Align::Center;
        });
        head.Row(row).minHeight = grid.RowHeight(r);
    }
    if (head.Rows() > 0) {
        head.Cell(0, 0).rowSpan = head.Rows();
        // Runs of equal captions in every header row but the last make one cell.
        for (int row = 0; row + 1 < head.Rows(); ++row) {
            for (int c = 1; c < head.Cols();) {
                const QString& text = head.Cell(row, c).text;
                int end = c + 1;
                if (!text.isEmpty())
                    while (end < head.Cols() && head.Cell(row, end).text == text)
                        ++end;
                if (end - c > 1) head.Cell(row, c).colSpan = end - c;
                c = end;
            }
        }
        VP.PrintTable(head, printer::PrintDocument::BreakMode::None);
    }
    DrawRule(0, 15);
    return TableFormat;
}

void frmPrint::PrintCriteriaBlock() {
    QString text = CdlgTitle2.Tag;
    text.remove(QLatin1Char('|'));
    if (text.isEmpty()) return;
    const printer::Align align = printer::AlignFromCode(HeaderAlignment(CdlgTitle2.Tag));
    printer::Table line;
    line.SetColumns({PageRect.Width()});
    const int row = line.AddRow();
    printer::TableCell& cell = line.Cell(row, 0);
    cell.align = align;
    cell.foreColor = CdlgTitle2.Color;
    cell.font.name = CdlgTitle2.FontName;
    cell.font.size = CdlgTitle2.FontSize;
    cell.font.bold = CdlgTitle2.FontBold;
    cell.font.italic = CdlgTitle2.FontItalic;
    cell.font.underline = CdlgTitle2.FontUnderline;
    cell.font.strikethrough = CdlgTitle2.FontStrikethru;
    for (const QString& part : text.split(QStringLiteral("\r\n"))) {
        cell.text = part;
        VP.PrintTable(line, printer::PrintDocument::BreakMode::None);
    }
    VP.SetCurrentX(PageRect.left);
}

// ---- Table format -------------------------------------------------------------------------

QString frmPrint::BuildTableFormat() {
    const flexgrid::FlexGrid& grid = Grid();
    QString format = QStringLiteral("^+") + vb::CStr(RowLabelWidth);
    for (int c : ListedColumns())
        format += QStringLiteral("|^+") + QString::number(grid.ColWidth(c));
    return format;
}

double frmPrint::MeasureTableFormat(const QString& tableFormat) const {
    const std::vector<double> widths = TableFormatWidths(tableFormat);
    return std::accumulate(widths.begin(), widths.end(), 0.0);
}

const std::vector<int>& frmPrint::ListedColumns() {
    if (m_columnsListed) return m_listedColumns;
    const flexgrid::FlexGrid& grid = Grid();
    const int labels = grid.OutlineCol();
    for (int c = labels == 0 ? 2 : labels + 1; c < grid.Cols(); ++c)
        if (!grid.ColHidden(c)) m_listedColumns.push_back(c);
    m_columnsListed = true;
    return m_listedColumns;
}

// ---- Row texts ----------------------------------------------------------------------------

void frmPrint::BuildRowText(int row, std::vector<QString>& cells) {
    cells.clear();
    const flexgrid::FlexGrid& grid = Grid();
    if (row >= grid.FixedRows() && grid.RowHidden(row)) return;
    const std::size_t labelIndex = std::size_t(row - grid.FixedRows());
    cells.push_back(row >= grid.FixedRows() && labelIndex < m_rowLabels.size() ? m_rowLabels[labelIndex]
                                                                               : LabelCell(row));
    for (int c : ListedColumns())
        cells.push_back(PrintedValue(grid.TextMatrix(row, c)));
}

QString frmPrint::LabelCell(int row) {
    const flexgrid::FlexGrid& grid = Grid();
    const QString label = row < grid.FixedRows() ? HeaderLabel(row) : RowLabelText(row);
    if (grid.OutlineCol() != 0 || grid.Cols() < 2) return label;
    return WithFirstColumn(label, PrintedValue(grid.TextMatrix(row, 1)));
}

QString frmPrint::HeaderLabel(int row) const {
    const flexgrid::FlexGrid& grid = Grid();
    QString label;
    for (int c = 1; c <= grid.OutlineCol() && c < grid.Cols(); ++c) {
        if (grid.ColHidden(c)) continue;
        if (!label.isEmpty()) label += QLatin1Char('/');
        label += grid.TextMatrix(row, c);
    }
    if (grid.FixedRows() > 1 && label.isEmpty()) label = QStringLiteral("X");
    return label;
}

QString frmPrint::RowLabelText(int row) {
    const int level = Grid().RowOutlineLevel(row);
    if (level == -1) return QStringLiteral("Grand Total");
    const int steps = level <= 0 ? MaxOutlineLevel : level - 1;
    return IndentChar.repeated(std::max(0, IndentStep * steps)) + GetRowLabel(row);
}

QString frmPrint::GetRowLabel(int row) {
    const flexgrid::FlexGrid& grid = Grid();
    const int level = grid.RowOutlineLevel(row);
    QString label;
    for (int c = 1; c <= grid.OutlineCol() && c < grid.Cols(); ++c) {
        const int first = LabelBlockStart(row, c);
        if (grid.RowOutlineLevel(first) != level) continue;
        const QString& text = grid.TextMatrix(row, c);
        if (!label.isEmpty() && !text.isEmpty()) label += QStringLiteral(" - ");
        label += text;
    }
    return label;
}

int frmPrint::LabelBlockStart(int row, int col) {
    const flexgrid::FlexGrid& grid = Grid();
    if (!m_inLabelPass) return grid.MergedRange(row, col).row1;
    if (int(m_labelBlocks.size()) <= col) m_labelBlocks.resize(std::size_t(col) + 1);
    LabelBlock& block = m_labelBlocks[std::size_t(col)];
    if (row < block.first || row > block.last) {
        const flexgrid::CellRange range = grid.MergedRange(row, col);
        block = {range.row1, range.row2};
    }
    return block.first;
}

double frmPrint::MeasureRowLabels() {
    const flexgrid::FlexGrid& grid = Grid();
    // Inside a print pass the labels are kept for the rows that follow: the
    // grid is read once, however large it is.
    if (m_inLabelPass)
        m_rowLabels.assign(std::size_t(std::max(0, grid.Rows() - grid.FixedRows())), QString());
    double widest = 0;
    for (int r = grid.FixedRows(); r < grid.Rows(); ++r) {
        if (grid.RowHidden(r)) continue;
        QString label = LabelCell(r);
        widest = std::max(widest, VP.TextWidth(label));
        if (m_inLabelPass) m_rowLabels[std::size_t(r - grid.FixedRows())] = std::move(label);
    }
    return widest + 100;
}

int frmPrint::FindPrevVisibleRow(int row) const {
    if (row == 0) return -1;
    const flexgrid::FlexGrid& grid = Grid();
    for (int r = row - 1; r >= std::max(0, grid.FixedRows() - 1); --r)
        if (!grid.RowHidden(r)) return r;
    return 0;
}

// ---- Rules --------------------------------------------------------------------------------

void frmPrint::DrawRule(int penStyle, double width) {
    printer::Pen pen = VP.Pen();
    const printer::PenStyle remembered = pen.style;
    pen.width = penStyle == 0 ? width : 0;
    pen.style = printer::PenStyleFromCode(penStyle);
    VP.SetPen(pen);
    const double y = VP.CurrentY();
    VP.DrawLine(PageRect.left, y, PageRect.left + ContentWidth, y);
    pen.style = remembered;
    pen.width = 0;
    VP.SetPen(pen);
}

void frmPrint::DrawColumnRules() {
    VP.DrawLine(TableOrigin.X, TableOrigin.Y, TableOrigin.X, VP.CurrentY());
}
