/*
 * Fills a report grid from a pivot's recordset, page by page, then adds totals and drops what is
 * empty. Run drives it: a page is queried, its block of columns is appended on the right, headers
 * and column levels are recorded, and RecordLoop writes the cells. Later pages fill the same rows
 * by position, so page 1 sets the row count and the labels. When the pages are in, FinishingPasses
 * adds subtotals, percents and ratios before it removes columns, because those passes find their
 * cells by block position. The current page number is shared through gPage in the report, which
 * most helpers here read and FillPercentColumns also moves.
 */
#include "engine/GridBuild.h"

#include "engine/CalcMeasures.h"
#include "engine/GridEngine.h"
#include "engine/SummarySql.h"
#include "platform/ado/Recordset.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/pivot/TDataLite.h"
#include "platform/vb/Cursor.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/Rgb.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "report/NumberedError.h"
#include "report/PhaseTimes.h"
#include "report/ReportGrid.h"

#include <cmath>

namespace engine {

namespace {

// A cell text read as a number the way a percent or sweep pass reads it: grouping
// allowed; an empty text reads 0; a total that overflowed reads as its infinity;
// anything else that is no number is an error.
double ReadCellNumber(const QString& text) {
    // A text of blanks counts as empty too.
    if (vb::Trim(text).isEmpty()) return 0;
    double value = 0;
    if (!vb::TryParseNumber(text, value) && !vb::ReadNonFinite(text, value))
        vb::Raise(vb::err::TypeMismatch, QStringLiteral("The cell text \"%1\" is not a number").arg(text));
    return value;
}

// Asks just whether the text stands for an overflowed number; the value itself is thrown away.
bool IsNonFiniteText(const QString& text) {
    double value = 0;
    return vb::ReadNonFinite(text, value);
}

} // namespace

void ScrollToTop(flexgrid::FlexGrid& grid) {
    grid.SetTopRow(grid.FixedRows());
    grid.SetLeftCol(grid.FixedCols());
}

// The grand total is level 0 and shares its colour with the first group level; levels past 3 share
// the last colour.
std::uint32_t SubtotalColor(int level) {
    switch (level) {
    case 0:
    case 1:
        return vb::RGB(204, 0, 0);
    case 2:
        return vb::RGB(0, 0, 204);
    case 3:
        return vb::RGB(0, 153, 102);
    default:
        return vb::RGB(153, 102, 0);
    }
}

GridBuild::GridBuild(ReportGrid& report)
    : m_report(report), m_grid(report.VSFlexGrid1), m_pivot(report.TDataLite1), m_progress(report.Progress()),
      m_down(report.gDownLevels), m_across(report.gAcrossLevels) {}

// A measure takes one column for its value and, when ShowTotal is set, a second one directly to
// the right for its percent. Column arithmetic throughout the build rests on this width, so a
// third kind of column would have to be counted here first.
int GridBuild::VariableWidth(int k) const {
    return m_report.gVariables(k).ShowTotal ? 2 : 1;
}

// Grid columns taken by one column item, which is one run of the displayed measures. With two
// measures of which the second has ShowTotal, a block is 1 + 2 = 3 columns wide, although the item
// has two fields in the recordset.
int GridBuild::BlockWidth(int nVars) const {
    int w = 0;
    for (int k = 1; k <= nVars; ++k)
        w += VariableWidth(k);
    return w;
}

// E: the column items of a page; an empty pivot (a page that failed) has none.
int GridBuild::ItemCount(int fieldCount, int nVars) const {
    // The first m_down fields are row labels and the rest come in groups of nVars. With m_down 2,
    // two measures and 8 fields, that is (8 - 2) / 2 = 3 items. The guard also keeps the division
    // away from 0 measures.
    if (nVars <= 0 || fieldCount <= m_down) return 0;
    return (fieldCount - m_down) / nVars;
}

// Page 1 cuts the grid back to column 0 plus the label columns, so value columns of an earlier
// build do not carry over; later pages append to what is there. With m_down 2, 3 items and blocks
// of 3 columns, page 1 ends at 3 + 9 = 12 columns.
void GridBuild::SetupGridColumns(int fieldCount, int nVars) {
    if (m_report.gPage == 1) {
        m_grid.SetCols(m_down + 1);
        for (int c = 1; c <= m_down; ++c)
            m_grid.SetColData(c, QString());
    }
    if (nVars > 0) m_grid.SetCols(m_grid.Cols() + ItemCount(fieldCount, nVars) * BlockWidth(nVars));
}

// Past page 1 the start is counted back from the right edge, so this is valid after
// SetupGridColumns has run for the current page and before the next page is appended. If page 2
// has 2 items of 3 columns and the grid now has 18, its block starts at 18 - 6 = 12.
int GridBuild::GetBlockStartCol(int nVars) const {
    if (m_report.gPage == 1) return m_down + 1;
    if (nVars <= 0) return m_grid.Cols();
    return m_grid.Cols() - ItemCount(m_pivot.Recordset().Fields().Count(), nVars) * BlockWidth(nVars);
}

// Puts the description of the row dimensions above the label columns. This must come before
// RecordLoop, because LabelText chooses its conversion by the caption in row 0. A name missing
// from the layout raises an error that ends the build in Run.
void GridBuild::FillDimensionCaptions() {
    const QStringList names = m_report.mRowFieldList.split(QLatin1Char(';'));
    for (int i = 1; i <= m_down; ++i) {
        m_grid.SetColAlignment(i, flexgrid::AlignLeftTop);
        const QString name = names.value(i - 1);
        int found = 0;
        for (int d = 1; d <= m_report.gDimensions.Count() && found == 0; ++d)
            if (m_report.gDimensions(d).FName == name) found = d;
        if (found == 0)
            vb::Raise(vb::err::SubscriptOutOfRange,
                      QStringLiteral("The row field %1 is no dimension of the layout").arg(name));
        m_grid.SetTextMatrix(0, i, m_report.gDimensions(found).FDesc);
    }
}

// Writes the header cells of the current page's block. An error is shown here and does not leave
// the method, so the build goes on with the headers written so far.
void GridBuild::FillGridHeaders(int nVars) {
    if (nVars <= 0) return;
    try {
        const ado::Fields& fields = m_pivot.Recordset().Fields();
        const int fieldCount = fields.Count();
        int col = GetBlockStartCol(nVars);
        int j = m_down;
        while (j <= fieldCount - 1) {
            for (int k = 1; k <= nVars; ++k) {
                const FieldInfo& var = m_report.gVariables(k);
                // The field name carries the item's path, one part per header row: "East|Q1|x"
                // puts East in row 0, Q1 in row 1 and x in row 2. Both columns of a measure with a
                // percent get the same parts.
                const QStringList parts = fields.Item(j).Name().split(QLatin1Char('|'));
                for (int w = 0; w < VariableWidth(k); ++w) {
                    for (int p = 0; p < parts.size(); ++p)
                        m_grid.SetTextMatrix(p, col, parts[p]);
                    // Written after the parts, so with m_across 2 it replaces the x of that
                    // example. The second column of a measure gets the same description with a
                    // percent sign. ApplyRatioColumns later looks the measure up by this row's
                    // text.
                    m_grid.SetTextMatrix(m_across, col, w == 0 ? var.FDesc : var.FDesc + QLatin1Char('%'));
                    ++col;
                }
                ++j;
            }
        }
    } catch (const vb::VbError& e) {
        ShowNumberedError(e);
    }
}

// Runs again after each page, since the header range grows to the right with the appended columns.
void GridBuild::FormatHeaderRows() {
    const int lastCol = m_grid.Cols() - 1;
    if (lastCol < 0) return;
    m_grid.SetCell(flexgrid::cpAlignment, int(flexgrid::AlignCenterCenter), 0, 0, m_across, lastCol);
    m_grid.SetCell(flexgrid::cpFontBold, true, 0, 0, m_across, lastCol);
    m_grid.Select(0, 0, m_across, lastCol);
}

// Evaluates a calculated measure for the current record. The callbacks give the evaluator the
// record's field values by position and the level of a variable by name. A position outside the
// page raises an error, which is caught below like other evaluation errors: the cell then counts
// as 0 and the build goes on.
float GridBuild::EvalCalcVariable(int fieldPos, const FieldInfo& variable, QString& typ) {
    const ado::Fields& fields = m_pivot.Recordset().Fields();
    auto field = [&](int position) -> QVariant {
        if (position < 0 || position >= fields.Count())
            vb::Raise(vb::err::SubscriptOutOfRange,
                      QStringLiteral("The calculated measure %1 reads field %2 of a page of %3 fields")
                          .arg(variable.FDesc)
                          .arg(position)
                          .arg(fields.Count()));
        return fields.Item(position).Value();
    };
    auto levelOf = [](const QString& name) { return int(VariableLevelByName(name)); };
    try {
        return EvaluateCalcVariable(fieldPos, variable, typ, field, levelOf);
    } catch (const vb::VbError& e) {
        // One message per variable and build: the cells of a broken definition all fail alike.
        if (!m_calcReported.contains(variable.FName)) {
            // The set is emptied at the start of Run, so a later build reports the same variable
            // again.
            m_calcReported.insert(variable.FName);
            vb::MsgBox(e.Description, vb::vbCritical);
        }
        return 0.0f;
    }
}

// Writes the percent column beside measures with ShowTotal, as the share of the column's grand
// total. It needs the subtotals in place, because the first row below the headers must be the
// grand total row, and the columns still unremoved, because the recorded block starts would
// otherwise point at the wrong cells.
void GridBuild::FillPercentColumns(int nVars) {
    bool any = false;
    for (int k = 1; k <= nVars; ++k)
        any = any || m_report.gVariables(k).ShowTotal;
    if (!any) return;
    const int h = m_grid.FixedRows();
    const int pages = int(m_report.gPageSql.size()) - 1;
    // The report's own page number is the loop counter, so it stands past the last page
    // afterwards; Run sets it back.
    for (m_report.gPage = 1; m_report.gPage <= pages; ++m_report.gPage) {
        // The build recorded each page's field count and block start: the page
        // queries need not run again.
        const int fieldCount =
            m_report.gPage < int(m_pageFieldCounts.size()) ? m_pageFieldCounts[size_t(m_report.gPage)] : 0;
        if (!(m_grid.Cols() > fieldCount + 1)) continue;
        const int start = m_report.gPage < int(m_report.mBlockStartCols.size())
                              ? m_report.mBlockStartCols[size_t(m_report.gPage)]
                              : 0;
        // Starting at the grand total row itself is harmless: the result goes to c + 1, so the
        // total read from column c stays as it was.
        for (int r = h; r < m_grid.Rows(); ++r) {
            int c = start;
            int j = m_down;
            while (j <= fieldCount - 1) {
                for (int k = 1; k <= nVars; ++k) {
                    if (m_report.gVariables(k).ShowTotal) {
                        const QString& cell = m_grid.TextMatrix(r, c);
                        if (!cell.isEmpty()) {
                            const float total = float(ReadCellNumber(m_grid.TextMatrix(h, c)));
                            // A cell of 25 under a total of 200 gives 12.50. Under a total of 0 or
                            // less nothing is written, which avoids the division.
                            if (total > 0) {
                                const float value = float(ReadCellNumber(cell));
                                // the grand total row is its own whole, also when it overflowed
                                const float share = r == h ? 100.0f : value / total * 100.0f;
                                // no share of a total that overflowed
                                if (std::isfinite(share))
                                    m_grid.SetTextMatrix(r, c + 1,
                                                         vb::Format(double(share), QStringLiteral("###.00")));
                            }
                        }
                        // The grid column and the field move at different speeds: a measure with a
                        // percent takes two columns but still one field.
                        c += 2;
                    } else {
                        c += 1;
                    }
                    ++j;
                }
            }
        }
    }
}

// Evaluates a ratio expression from the cells of one grid row. On a subtotal row the operands are
// therefore sums, which gives the ratio of the sums.
float GridBuild::EvalRatioFormula(int row, const QString& expression, int col, int& pos) {
    auto widthOf = [this](int i) { return VariableWidth(i); };
    auto levelOf = [](const QString& name) { return int(VariableLevelByName(name)); };
    auto valueAt = [this, row](int c) { return m_grid.ValueMatrix(row, c); };
    return EvaluateRatioFormula(expression, col, pos, widthOf, levelOf, valueAt);
}

// Replaces sums of ratios by ratios of sums. If two rows hold 1/2 and 3/4, their ratios add up to
// 1.25, while the subtotal row must show 4/6, about 0.67. Columns are found by the expression that
// RecordLoop or AcrossTotal stored as column data. It runs before columns are removed, as an
// operand may stand in a column that goes.
void GridBuild::ApplyRatioColumns() {
    const int h = m_grid.FixedRows();
    struct Tagged {
        int col;
        bool total; // an across total: its data rows are ratios of their sums too
    };
    std::vector<Tagged> tagged;
    for (int c = m_down + 1; c < m_grid.Cols(); ++c)
        if (!m_grid.ColData(c).isEmpty()) tagged.push_back({c, ColumnTotalLevel(c) > 0});
    if (tagged.empty()) return;
    for (int r = h; r < m_grid.Rows(); ++r) {
        const bool subtotal = m_grid.IsSubtotal(r);
        for (const Tagged& t : tagged) {
            // On a record's row an item column already holds its own ratio from RecordLoop; what
            // is left to compute there is the across totals.
            if (!subtotal && !t.total) continue;
            // Row h - 1 is the last header row, which holds the measure's description. The
            // position goes to the evaluator by reference and is read again below to pick the
            // number layout.
            int pos = VariableLevelByDesc(m_grid.TextMatrix(h - 1, t.col));
            float value = 0;
            try {
                value = EvalRatioFormula(r, m_grid.ColData(t.col), t.col, pos);
            } catch (const vb::VbError& e) {
                // A record's own ratio over a divisor of 0 is 0, as on its item columns;
                // on a subtotal row it ends the build.
                if (subtotal || (e.Number != vb::err::DivisionByZero && e.Number != vb::err::Overflow)) throw;
            }
            const QString layout = pos >= 1 && pos <= m_report.gVariables.Count()
                                       ? m_report.gVariables(pos).Layout
                                       : QStringLiteral("0.00");
            m_grid.SetTextMatrix(r, t.col, vb::Format(double(value), layout));
        }
    }
}

// Drops rows that have no text in the first label column and no value. The walk goes from the
// bottom up, so a removal shifts just rows that were already tested.
void GridBuild::RemoveEmptyRows() {
    const int h = m_grid.FixedRows();
    const int cols = m_grid.Cols();
    for (int r = m_grid.Rows() - 1; r >= h; --r) {
        if (cols > 1 && !m_grid.TextMatrix(r, 1).isEmpty()) continue;
        // Only a row that carries nothing goes: every value cell reads 0.
        bool empty = true;
        for (int c = m_down + 1; c < cols && empty; ++c)
            empty = vb::Val(m_grid.TextMatrix(r, c)) == 0;
        if (empty) m_grid.RemoveItem(r);
    }
}

// The list of column levels must lose the same entry as the grid. Removing a grid column directly
// would pair the columns behind it with their neighbours' levels.
void GridBuild::RemoveColumn(int col) {
    m_grid.RemoveCol(col);
    if (col < int(m_colTotalLevels.size())) m_colTotalLevels.erase(m_colTotalLevels.begin() + col);
}

// A level of 0 means an ordinary column; a column beyond the recorded list reads as one.
int GridBuild::ColumnTotalLevel(int col) const {
    return col >= 0 && col < int(m_colTotalLevels.size()) ? m_colTotalLevels[size_t(col)] : 0;
}

// Judges a column by its grand total cell. A percent column shows 100 there when its measure has a
// positive total, so the two stay together, which is why the percents must be written first. After
// a removal the next column slides into c, so c stays put.
void GridBuild::RemoveEmptyColumns() {
    const int totalRow = m_across + 1;
    int c = m_down + 1;
    while (c <= m_grid.Cols() - 1) {
        if (float(ReadCellNumber(m_grid.TextMatrix(totalRow, c))) <= 0)
            RemoveColumn(c);
        else
            ++c;
    }
}

// Drops an across total that would repeat the one column it sums. The count is the number of
// columns since the last total of the same level. With levels 0, 2, 0, 0, 2, the first total
// follows one column and goes; the second follows two and stays. Level 1, the outermost total, is
// not tested.
void GridBuild::RemoveSingleItemTotals() {
    for (int r = 1; r <= m_across - 1; ++r) {
        int count = 0;
        int c = m_down + 1;
        while (c <= m_grid.Cols() - 1) {
            if (ColumnTotalLevel(c) == r + 1) {
                if (count == 1)
                    RemoveColumn(c);
                else
                    ++c;
                count = 0;
            } else {
                ++count;
                ++c;
            }
        }
    }
}

// Turns a label field into its cell text. Text fields are just trimmed; for other types the
// caption of the label column decides, so month and weekday numbers become short names. A null
// gives an empty label.
QString GridBuild::LabelText(int field, int labelCol) const {
    const ado::Field& f = m_pivot.Recordset().Fields().Item(field);
    const QVariant value = f.Value();
    if (f.Type() == ado::adVarChar) return vb::Trim(value.toString());
    if (value.isNull()) return {};
    const QString caption = vb::UCase(m_grid.TextMatrix(0, labelCol));
    if (caption == QLatin1String("MONTH")) return MonthAbbrev(vb::CInt(value.toDouble()));
    if (caption == QLatin1String("WEEKDAY")) return WeekdayAbbrev(vb::CInt(value.toDouble()));
    if (caption == QLatin1String("DURATION") && value.toDouble() == 0) return QStringLiteral("Others");
    return vb::Trim(vb::CStr(value));
}

// The measures of one item share one level, so the field is first reduced to its item. With m_down
// 2 and two measures, field 7 belongs to item (7 - 2) / 2 = 2, counted from 0. A page or item
// without an entry counts as ordinary data.
int GridBuild::FieldTotalLevel(int field, int nVars) const {
    if (nVars <= 0 || field < m_down) return 0;
    const auto page = size_t(m_report.gPage);
    if (page >= m_report.mPageTotalLevels.size()) return 0;
    const std::vector<int>& levels = m_report.mPageTotalLevels[page];
    const auto entry = size_t((field - m_down) / nVars);
    return entry < levels.size() ? levels[entry] : 0;
}

// Extends the list of levels to the columns just appended and gives both columns of a measure with
// a percent the level of their field. It needs the grid already widened and gPage still on this
// page.
void GridBuild::RecordBlockColumns(int nVars) {
    m_colTotalLevels.resize(size_t(m_grid.Cols()), 0);
    if (nVars <= 0 || m_pivot.Recordset().State() != ado::adStateOpen) return;
    const int fieldCount = m_pivot.Recordset().Fields().Count();
    int col = GetBlockStartCol(nVars);
    for (int j = m_down; j < fieldCount; ++j) {
        const int level = FieldTotalLevel(j, nVars);
        for (int w = 0; w < VariableWidth((j - m_down) % nVars + 1) && col < m_grid.Cols(); ++w)
            m_colTotalLevels[size_t(col++)] = level;
    }
}

// Writes one across total and passes its sum outward. Sums are kept per measure and level, with
// level m_across the innermost. With two levels, items 10 and 5 give a level 2 total of 15, which
// is added to level 1 and then cleared; a next group of 7 brings level 1 to 22. Total fields must
// therefore come after the items they cover, inner before outer.
void GridBuild::AcrossTotal(int k, int col, int row, int level) {
    // The column dimension of the total's level in the page's chain.
    const QString name =
        m_report.mAcrossChains.value(m_report.gPage).split(QLatin1Char(';')).value(level - 1);
    int dim = 0;
    for (int d = 1; d <= m_report.gDimensions.Count() && dim == 0; ++d)
        if (m_report.gDimensions(d).Layout == QLatin1String("C") && m_report.gDimensions(d).FName == name)
            dim = d;
    // Checked before the sum is addressed, since a level outside this range would index outside
    // the measure's own sums.
    if (dim == 0 || level < 1 || level > m_across)
        vb::Raise(
            vb::err::SubscriptOutOfRange,
            QStringLiteral("The total of column %1 belongs to no column dimension of the page").arg(col));
    const int r = level - 1;
    double& sum = m_levelSums[size_t((k - 1) * m_across + r)];
    const FieldInfo& var = m_report.gVariables(k);
    if (m_report.gDimensions(dim).ShowTotal) {
        m_grid.SetTextMatrix(row, col, vb::Format(sum, var.Layout));
        // A ratio's total is the ratio of the totals beside it (ApplyRatioColumns), not a sum of ratios.
        const QString ratio = RatioExpression(var);
        if (!ratio.isEmpty()) m_grid.SetColData(col, ratio);
    }
    // Passed on even when this total is not shown; otherwise the outer totals would miss these
    // items.
    if (r >= 1) m_levelSums[size_t((k - 1) * m_across + r - 1)] += sum;
    sum = 0;
}

// Writes one grid row per record, starting below the row Run has selected. Nothing matches records
// by key, so the pages must deliver the same rows in the same order. Across sums start afresh for
// each record, hence a total covers items of its own page.
void GridBuild::RecordLoop(int nVars) {
    ado::Recordset& rs = m_pivot.Recordset();
    if (rs.State() != ado::adStateOpen) return; // a page that could not be read has no records
    const ado::Fields& fields = rs.Fields();
    const int fieldCount = fields.Count();
    std::vector<int> totalLevel(size_t(std::max(fieldCount, 0)), 0);
    for (int j = m_down; j < fieldCount; ++j)
        totalLevel[size_t(j)] = FieldTotalLevel(j, nVars);

    // The row limit comes from page 1; further records of a longer later page are not written.
    while (!rs.Eof() && m_grid.Row() < m_grid.Rows() - 1) {
        const int row = m_grid.Row() + 1;
        m_grid.SetRow(row);
        m_progress.SetValue(row);
        if (m_report.gPage == 1)
            for (int i = 1; i <= m_down; ++i)
                m_grid.SetTextMatrix(row, i, LabelText(i - 1, i));
        std::fill(m_levelSums.begin(), m_levelSums.end(), 0.0);
        if (nVars > 0) {
            int col = GetBlockStartCol(nVars);
            int j = m_down;
            while (j <= fieldCount - 1) {
                for (int k = 1; k <= nVars; ++k) {
                    // With 5 value fields and 2 measures, the third round finds no field for its
                    // second measure and the build ends with this error.
                    if (j >= fieldCount)
                        vb::Raise(vb::err::ItemNotFound,
                                  QStringLiteral("Page %1 has %2 value fields, not a multiple of %3 measures")
                                      .arg(m_report.gPage)
                                      .arg(fieldCount - m_down)
                                      .arg(nVars));
                    const FieldInfo& var = m_report.gVariables(k);
                    const double v = fields.Item(j).Value().toDouble();
                    // A divisor of 1000 shows 12500 as 12.5. A divisor of 0 or less counts as 1,
                    // and the sums take the divided value so that totals match the cells.
                    const double d = var.Divisor > 0 ? var.Divisor : 1;
                    // A total item's field holds nothing of the data: its cell is the across total.
                    if (totalLevel[size_t(j)] > 0) {
                        AcrossTotal(k, col, row, totalLevel[size_t(j)]);
                    } else if (v > 0) {
                        m_grid.SetTextMatrix(row, col, vb::Format(v / d, var.Layout));
                        m_levelSums[size_t((k - 1) * m_across + m_across - 1)] += v / d;
                    } else if (!var.Title.isEmpty()) {
                        // A null or 0 field leads here if the variable has a Title; without one
                        // the cell stays empty.
                        QString typ;
                        const float r = EvalCalcVariable(j, var, typ);
                        m_grid.SetTextMatrix(row, col, vb::Format(double(r), var.Layout));
                        // What the evaluation hands back in typ, unless it is "N", becomes the
                        // column data, which ApplyRatioColumns later evaluates as the column's
                        // expression.
                        if (typ != QLatin1String("N")) m_grid.SetColData(col, typ);
                        m_levelSums[size_t((k - 1) * m_across + m_across - 1)] += double(r);
                    }
                    col += VariableWidth(k);
                    ++j;
                }
            }
        }
        rs.MoveNext();
    }
}

// Finds the measure a value column belongs to by its offset in the repeating block. With m_down 2
// and widths 1 and 2, column 7 has offset (7 - 3) % 3 = 1, which passes the first measure and
// falls in the second; column 8, its percent, does too.
int GridBuild::VariableOfColumn(int col, int nVars) const {
    const int width = BlockWidth(nVars);
    if (width <= 0) return 0;
    int offset = (col - (m_down + 1)) % width;
    for (int k = 1; k <= nVars; ++k) {
        offset -= VariableWidth(k);
        if (offset < 0) return k;
    }
    return nVars;
}

void GridBuild::ReportOverflow(int nVars) {
    // The grand total row holds the sum of every row, so a total that overflowed
    // anywhere has overflowed there.
    const int totalRow = m_across + 1;
    QStringList measures;
    for (int c = m_down + 1; c < m_grid.Cols(); ++c) {
        if (!IsNonFiniteText(m_grid.TextMatrix(totalRow, c))) continue;
        const int k = VariableOfColumn(c, nVars);
        const QString caption =
            k > 0 ? vb::Trim(m_report.gVariables(k).FDesc) : m_grid.TextMatrix(m_across, c);
        // A measure has a column in many items, so its name is listed once.
        if (!measures.contains(caption)) measures << caption;
    }
    if (measures.isEmpty()) return;
    vb::MsgBox(QStringLiteral("The totals of %1 are beyond the largest number a total can hold: the cells "
                              "whose totals overflowed show 1.#INF.")
                   .arg(measures.join(QStringLiteral(", "))),
               vb::vbExclamation);
}

// The order of these passes matters: percents and ratios need the subtotal rows, and both count
// columns by block, so removal comes after them. Single-item totals go last, when the empty
// columns that would inflate their count are gone.
void GridBuild::FinishingPasses(int nVars) {
    const int lastCol = m_grid.Cols() - 1;
    for (int c = m_down + 1; c <= lastCol; ++c)
        m_grid.SetColAlignment(c, flexgrid::AlignRightCenter);
    for (int level = 0; level <= m_down - 1; ++level) {
        // Group -1 makes the grand total of level 0. Levels from 1 up group by the label column of
        // that row dimension, if it shows totals; the loop stops before the last row dimension,
        // which gets no subtotal.
        int group = -1;
        if (level >= 1) {
            int dim = 0;
            for (int d = 1; d <= m_report.gDimensions.Count() && dim == 0; ++d)
                if (m_report.gDimensions(d).Layout == QLatin1String("R") &&
                    m_report.gDimensions(d).Level == level)
                    dim = d;
            if (dim == 0 || !m_report.gDimensions(dim).ShowTotal) continue;
            group = level;
        }
        for (int c = m_down + 1; c <= lastCol; ++c) {
            const int k = VariableOfColumn(c, nVars);
            const QString layout = k > 0 ? m_report.gVariables(k).Layout : QString();
            // One call per column, because the number layout belongs to the column's measure.
            m_grid.Subtotal(flexgrid::SubtotalSum, group, c, layout, std::nullopt, SubtotalColor(level),
                            level == 0);
        }
    }
    FillPercentColumns(nVars);
    ApplyRatioColumns();
    RemoveEmptyColumns();
    RemoveSingleItemTotals();
    for (int c = 1; c <= m_down; ++c)
        m_grid.SetMergeCol(c, true);
}

// Builds the grid from the report's current page to its last. Pages count from 1, so entry 0 of
// the page list is not used. A build error is shown to the user and does not leave this method.
void GridBuild::Run() {
    const int pages = int(m_report.gPageSql.size()) - 1;
    if (m_report.gPage < 1 || m_report.gPage > pages) {
        vb::RestoreCursor(); // no page: nothing to build, but the page builder's hourglass ends here
        return;
    }
    vb::HourglassGuard hourglass;
    report::PhaseTimer timer;
    try {
        m_calcReported.clear();
        // Emptied first and filled after the last removal, so a build that fails in between leaves
        // no levels of an earlier grid behind.
        m_report.mColumnTotalLevels.clear();
        const int nVars = DisplayedVariableCount(m_report.gVariables);
        m_levelSums.assign(size_t(std::max(nVars, 0) * std::max(m_across, 0)), 0.0);
        m_pageFieldCounts.assign(size_t(pages) + 1, 0);
        m_report.mBlockStartCols.assign(size_t(pages) + 1, 0);

        while (m_report.gPage <= pages) {
            timer.Start(QStringLiteral("page queries"));
            OpenPageQuery(m_report);
            timer.Start(QStringLiteral("grid build"));
            m_grid.SetRedraw(false);
            // Subtotal rows would shift the record rows, which later pages fill by position.
            m_grid.Subtotal(flexgrid::SubtotalClear);
            ado::Recordset& rs = m_pivot.Recordset();
            const int fieldCount = rs.Fields().Count();
            const long records = rs.State() == ado::adStateOpen ? rs.RecordCount() : 0;
            if (m_report.gPage == 1) {
                m_grid.Clear();
                // The columns first, then the rows they fill: a grid too large for the
                // memory is refused before it takes any, and leaves no rows behind.
                m_grid.SetRows(0);
                SetupGridColumns(fieldCount, nVars);
                // The m_across + 1 header rows plus one row per record: with m_across 2 and 50
                // records, 53 rows, of which rows 3 to 52 take data. The grand total row comes in
                // later with the subtotals.
                m_grid.SetRows(int(records) + 1 + m_across);
                m_grid.SetFixedCols(1);
                if (m_down == 1) m_grid.SetColWidth(0, m_grid.RowHeight(0));
                m_grid.SetOutlineCol(m_down);
                m_grid.SetColHidden(-1, false);
                for (int c = 0; c < m_grid.Cols(); ++c)
                    m_grid.SetMergeCol(c, false);
                m_grid.SetFixedRows(m_across + 1);
                for (int r = 0; r <= m_across; ++r)
                    m_grid.SetMergeRow(r, true);
                FillDimensionCaptions();
                FillGridHeaders(nVars);
                FormatHeaderRows();
                if (records > 0) rs.MoveFirst();
                m_progress.SetValue(0);
                m_progress.SetMax(m_grid.Rows());
                // The last header row: RecordLoop steps forward before it writes, so the first
                // record lands right below. Later pages go back to the same row.
                m_grid.SetRow(m_across);
                m_grid.SetCol(1);
            } else {
                SetupGridColumns(fieldCount, nVars);
                FillGridHeaders(nVars);
                FormatHeaderRows();
                m_grid.SetRow(m_across);
            }
            // Kept for the percent pass, which runs when the recordset holds just the last page.
            // The start has to be taken now, while this page's block is still the rightmost.
            m_pageFieldCounts[size_t(m_report.gPage)] = fieldCount;
            m_report.mBlockStartCols[size_t(m_report.gPage)] = GetBlockStartCol(nVars);
            if (m_report.gPage == 1) m_colTotalLevels.clear();
            RecordBlockColumns(nVars);
            RecordLoop(nVars);
            m_progress.SetValue(0);
            ++m_report.gPage;
        }

        timer.Start(QStringLiteral("finishing passes"));
        if (m_grid.Rows() > m_across + 1) {
            FinishingPasses(nVars);
            ReportOverflow(nVars);
        }
        RemoveEmptyRows();
        // Brings the list to the final number of columns before the report gets it.
        m_colTotalLevels.resize(size_t(std::max(m_grid.Cols(), 0)), 0);
        m_report.mColumnTotalLevels = m_colTotalLevels;
        if (m_grid.Cols() > 1) m_grid.AutoSize(1, m_grid.Cols() - 1);
        ScrollToTop(m_grid);
        m_grid.SetRedraw(true);
        // The page loop leaves the number one past the end; the report is left on its last page.
        m_report.gPage = std::int16_t(pages);
        timer.Stop();
    } catch (const vb::VbError& e) {
        timer.Stop();
        // The hourglass guard is still alive here, so the cursor is restored by hand before the
        // message waits for the user.
        vb::RestoreCursor();
        vb::MsgBox(e.Description, vb::vbCritical);
        // Redraw was switched off for the build; without this the grid would stay frozen after an
        // error.
        m_grid.SetRedraw(true);
    }
}

} // namespace engine
