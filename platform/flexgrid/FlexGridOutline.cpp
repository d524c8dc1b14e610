// Subtotal rows, the outline they form, and sorting.
//
// Subtotal rows are the outline's nodes. A node's rows run from the row below
// it to the next node of its own level or above (the grand total, level −1, is
// above all). Every pass here walks the rows once and rebuilds the row vector
// at most once, so inserting the subtotal rows of a whole level stays linear.

#include "platform/flexgrid/FlexGrid.h"

#include "platform/flexgrid/FlexGridData.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"

#include <algorithm>

namespace flexgrid {

// ---- subtotal rows ---------------------------------------------------------------

bool FlexGrid::IsSubtotal(int row) const {
    checkRow(row);
    return rowData(row).subtotal;
}

void FlexGrid::SetIsSubtotal(int row, bool subtotal) {
    checkRow(row);
    rowData(row).subtotal = subtotal;
    m_outlineDirty = true;
    structureTouched();
}

int FlexGrid::RowOutlineLevel(int row) const {
    checkRow(row);
    return rowData(row).level;
}

void FlexGrid::SetRowOutlineLevel(int row, int level) {
    checkRow(row);
    rowData(row).level = std::int16_t(std::clamp(level, -1, 32767));
    m_outlineDirty = true;
    structureTouched();
}

void FlexGrid::SetOutlineCol(int col) {
    m_outlineCol = col;
}

void FlexGrid::SetOutlineBar(OutlineBarSetting setting) {
    m_outlineBar = setting;
    structureTouched();
}

void FlexGrid::dropSubtotalCache() {
    std::vector<std::vector<double>>().swap(m_subtotalValues);
    std::vector<SubtotalNode>().swap(m_subtotalNodes);
    m_subtotalValueRows = 0;
    m_subtotalGen = ~std::uint64_t(0);
}

// The numbers of one column's data rows, read once and kept by slot: the
// builders total every value column at every level, and summing a column of
// doubles costs the same per row in a small grid and a large one. Only the
// columns that are totalled are read.
const double* FlexGrid::subtotalValues(int slot) {
    if (m_subtotalValues.empty()) {
        m_subtotalValues.resize(std::size_t(m_slotCount));
        int dataRows = 0;
        for (int r = m_fixedRows; r < Rows(); ++r)
            dataRows += rowData(r).subtotal ? 0 : 1;
        m_subtotalValueRows = dataRows;
    }
    std::vector<double>& values = m_subtotalValues[std::size_t(slot)];
    if (values.empty() && m_subtotalValueRows > 0) {
        // Subtotal rows inserted since keep the data rows in their order.
        values.assign(std::size_t(m_subtotalValueRows), 0.0);
        std::size_t k = 0;
        for (int r = m_fixedRows; r < Rows(); ++r) {
            const RowStore& d = rowData(r);
            if (d.subtotal) continue;
            const QString& t = d.text(slot);
            double v = 0;
            // a total that overflowed before adds up to one that overflows
            if (!t.isEmpty() && (vb::TryParseNumber(t, v) || vb::ReadNonFinite(t, v))) values[k] = v;
            ++k;
        }
    }
    return values.data();
}

void FlexGrid::Subtotal(SubtotalFunction function, int groupOn, int totalOn, const QString& format,
                        std::optional<std::uint32_t> backColor, std::optional<std::uint32_t> foreColor,
                        bool fontBold, const QString& caption) {
    if (function == SubtotalNone) return;
    if (IsEditing()) CancelEdit();
    if (function == SubtotalClear) {
        auto keep = std::remove_if(m_rows.begin() + m_fixedRows, m_rows.end(),
                                   [](const std::unique_ptr<RowStore>& r) { return r->subtotal; });
        m_rows.erase(keep, m_rows.end());
        for (auto& r : m_rows)
            r->outlineHidden = false;
        m_outlineDirty = false;
        dropSubtotalCache();
        clampCursor();
        structureTouched();
        return;
    }
    if (function != SubtotalSum) vb::Raise(vb::err::InvalidProcedureCall);
    if (groupOn != -1) checkCol(groupOn);
    checkCol(totalOn);

    // Nothing but subtotal calls since the last one: its numbers (and, for the
    // same group, its rows) still hold. Inserting subtotal rows keeps the order
    // of the data rows, so the numbers are kept by data row, not by grid row.
    const bool unchanged = m_subtotalGen == m_editGen;
    if (!unchanged) dropSubtotalCache();
    const bool sameGroup = unchanged && m_subtotalGroup == groupOn;

    const int first = m_fixedRows;
    const int keyFrom = groupOn < 0 ? 0 : std::min(m_fixedCols, groupOn);
    const int keyTo = groupOn; // key columns keyFrom..keyTo; none for the grand total
    const QString mask = !format.isEmpty() ? format : m_cols[std::size_t(totalOn)].format;
    const int totalSlot = slotOf(totalOn);
    const double* values = subtotalValues(totalSlot);
    auto sumOf = [&](int from, int to) { // data rows from..to − 1, in data-row order
        double sum = 0;
        for (int k = from; k < to; ++k)
            sum += values[k];
        return sum;
    };

    std::vector<int> keySlots; // deepest first: it changes most often
    for (int c = keyTo; c >= keyFrom; --c)
        keySlots.push_back(slotOf(c));
    auto sameKey = [&](const RowStore& a, const RowStore& b) {
        for (int slot : keySlots)
            if (a.text(slot) != b.text(slot)) return false;
        return true;
    };
    auto sumText = [&](double sum) {
        QString text = mask.isEmpty() ? vb::CStr(sum) : vb::Format(sum, mask);
        // a zero under a '#' mask formats as ""; the total must still read back as 0
        return text.isEmpty() ? QStringLiteral("0") : text;
    };
    auto styleRow = [&](RowStore& row) {
        row.subtotal = true;
        row.level = std::int16_t(groupOn);
        CellFmt& style = row.ensureExtra().style;
        style.flags |= CellFmt::HasBold;
        style.bold = fontBold;
        if (foreColor) style.flags |= CellFmt::HasFore, style.fore = *foreColor & 0xFFFFFFu;
        if (backColor) style.flags |= CellFmt::HasBack, style.back = *backColor & 0xFFFFFFu;
    };
    auto fill = [&](RowStore& row, const RowStore& firstData, double sum) {
        if (row.texts.size() < std::size_t(m_slotCount)) row.texts.resize(std::size_t(m_slotCount));
        for (int c = keyFrom; c < keyTo; ++c)
            row.texts[std::size_t(slotOf(c))] = firstData.text(slotOf(c));
        if (groupOn >= 0) {
            QString label = caption;
            label.replace(QStringLiteral("%s"), firstData.text(slotOf(groupOn)));
            row.texts[std::size_t(slotOf(groupOn))] = label;
        }
        row.texts[std::size_t(totalSlot)] = sumText(sum);
        styleRow(row);
    };

    if (sameGroup) {
        // the previous call's nodes, each with its data rows
        for (const SubtotalNode& node : m_subtotalNodes) {
            RowStore& n = rowData(node.row);
            n.texts[std::size_t(totalSlot)] = sumText(sumOf(node.from, node.to)); // sized by that call
            styleRow(n);
        }
    } else {
        // One pass: find the runs, fill reused rows in place, collect new rows
        // with the index they go before.
        std::vector<std::pair<int, std::unique_ptr<RowStore>>> inserts;
        std::vector<SubtotalNode> runs; // data-row ranges, in row order
        const int rows = Rows();
        int ordinal = 0; // data rows before r
        int r = first;
        while (r < rows) {
            if (rowData(r).subtotal) {
                ++r;
                continue;
            }
            const int runStart = r, runFrom = ordinal;
            const RowStore& head = rowData(r);
            int end = r;
            for (; end < rows; ++end) {
                const RowStore& d = rowData(end);
                if (d.subtotal) {
                    if (d.level <= groupOn) break; // a node of this level or above ends the run
                    continue;
                }
                if (end > runStart && !sameKey(head, d)) break;
                ++ordinal;
            }
            const double sum = sumOf(runFrom, ordinal);
            runs.push_back({0, runFrom, ordinal});
            // the run's own node goes above the deeper nodes that open its first group
            int p = runStart;
            while (p - 1 >= first && rowData(p - 1).subtotal && rowData(p - 1).level > groupOn)
                --p;
            if (p - 1 >= first && rowData(p - 1).subtotal && rowData(p - 1).level == groupOn) {
                fill(rowData(p - 1), head, sum);
            } else {
                auto row = newRow();
                fill(*row, head, sum);
                inserts.emplace_back(p, std::move(row));
            }
            r = end;
            if (groupOn < 0) break; // the grand total covers every data row
        }
        if (!inserts.empty()) {
            std::vector<std::unique_ptr<RowStore>> merged;
            merged.reserve(m_rows.size() + inserts.size());
            std::size_t next = 0;
            for (int i = 0; i <= rows; ++i) {
                while (next < inserts.size() && inserts[next].first == i)
                    merged.push_back(std::move(inserts[next++].second));
                if (i < rows) merged.push_back(std::move(m_rows[std::size_t(i)]));
            }
            m_rows = std::move(merged);
        }
        // every run now has its node of this level, in the same order
        std::size_t k = 0;
        for (int row = first; row < Rows() && k < runs.size(); ++row) {
            const RowStore& d = rowData(row);
            if (d.subtotal && d.level == groupOn) runs[k++].row = row;
        }
        runs.resize(k);
        m_subtotalNodes = std::move(runs);
    }
    clampCursor();
    m_outlineDirty = true;
    structureTouched();
    m_subtotalGen = m_editGen;
    m_subtotalGroup = groupOn;
}

// ---- outline ---------------------------------------------------------------------

CollapseState FlexGrid::IsCollapsed(int row) const {
    checkRow(row);
    return CollapseState(rowData(row).collapse);
}

void FlexGrid::SetIsCollapsed(int row, CollapseState state) {
    checkRow(row);
    if (state < OutlineExpanded || state > OutlineCollapsed) vb::Raise(vb::err::InvalidProcedureCall);
    rowData(row).collapse = std::uint8_t(state);
    m_outlineDirty = true;
    structureTouched();
    if (OnAfterCollapse) OnAfterCollapse(row, int(state));
}

void FlexGrid::Outline(int level) {
    for (int r = m_fixedRows; r < Rows(); ++r) {
        RowStore& d = rowData(r);
        if (!d.subtotal) continue;
        const int effective = std::max<int>(d.level, 0);
        d.collapse = effective < level ? OutlineExpanded : OutlineCollapsed;
    }
    m_outlineDirty = true;
    structureTouched();
    if (OnAfterCollapse) OnAfterCollapse(-1, level);
}

// Sets the outline part of the hidden flags from the nodes' states: a row is
// shown when no node above it is collapsed, and a data row also needs none of
// them to show subtotals only.
void FlexGrid::resolveOutline() const {
    if (!m_outlineDirty) return;
    m_outlineDirty = false;
    struct Frame {
        int level;
        bool nodes;  // child nodes shown
        bool leaves; // data rows shown
    };
    std::vector<Frame> stack;
    for (int r = m_fixedRows; r < Rows(); ++r) {
        RowStore& d = const_cast<RowStore&>(rowData(r));
        if (d.subtotal) {
            while (!stack.empty() && stack.back().level >= d.level)
                stack.pop_back();
            const bool nodes = stack.empty() || stack.back().nodes;
            const bool leaves = stack.empty() || stack.back().leaves;
            d.outlineHidden = !nodes;
            stack.push_back({d.level, nodes && d.collapse != OutlineCollapsed,
                             nodes && leaves && d.collapse == OutlineExpanded});
        } else {
            d.outlineHidden = !stack.empty() && !stack.back().leaves;
        }
    }
}

int FlexGrid::subtreeEnd(int row) const {
    const int level = rowData(row).level;
    int r = row + 1;
    while (r < Rows() && !(rowData(r).subtotal && rowData(r).level <= level))
        ++r;
    return r;
}

int FlexGrid::parentNode(int row) const {
    const RowStore& d = rowData(row);
    for (int r = row - 1; r >= m_fixedRows; --r) {
        const RowStore& p = rowData(r);
        if (p.subtotal && (!d.subtotal || p.level < d.level)) return r;
    }
    return -1;
}

int FlexGrid::GetNodeRow(int row, NodeRelation relation) const {
    checkRow(row);
    if (relation == NodeParent) return parentNode(row);
    const RowStore& d = rowData(row);
    if (!d.subtotal) return -1;
    switch (relation) {
    case NodeFirstChild: {
        const int end = subtreeEnd(row);
        for (int r = row + 1; r < end; ++r)
            if (rowData(r).subtotal) return r;
        return -1;
    }
    case NodeLastChild: {
        int child = GetNodeRow(row, NodeFirstChild);
        for (int next = child; next >= 0; next = GetNodeRow(next, NodeNextSibling))
            child = next;
        return child;
    }
    case NodeNextSibling: {
        const int end = subtreeEnd(row);
        return (end < Rows() && rowData(end).subtotal && rowData(end).level == d.level) ? end : -1;
    }
    case NodePreviousSibling: {
        for (int r = row - 1; r >= m_fixedRows; --r) {
            const RowStore& p = rowData(r);
            if (!p.subtotal) continue;
            if (p.level == d.level) return r;
            if (p.level < d.level) return -1;
        }
        return -1;
    }
    case NodeParent:
        break;
    }
    return -1;
}

int FlexGrid::NodeChildren(int row) const {
    int n = 0;
    for (int c = GetNodeRow(row, NodeFirstChild); c >= 0; c = GetNodeRow(c, NodeNextSibling))
        ++n;
    return n;
}

// ---- sorting ---------------------------------------------------------------------

std::vector<std::pair<int, int>> FlexGrid::sortKeys(SortSetting setting, int col1, int col2) const {
    std::vector<std::pair<int, int>> keys; // (slot, order)
    if (setting == SortUseColSort) {
        for (const ColInfo& c : m_cols)
            if (c.sort != SortNone) keys.emplace_back(c.slot, int(c.sort));
    } else if (setting != SortNone && col1 >= 0) {
        if (col1 > col2) std::swap(col1, col2);
        for (int c = col1; c <= col2; ++c)
            keys.emplace_back(slotOf(c), int(setting));
    }
    return keys;
}

namespace {
int cmpNumber(double a, double b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}
double numberOf(const QString& t) {
    double v = 0;
    return (!t.isEmpty() && vb::TryParseNumber(t, v)) ? v : 0;
}
} // namespace

int FlexGrid::compareRows(const RowStore& a, const RowStore& b,
                          const std::vector<std::pair<int, int>>& keys) const {
    for (const auto& [slot, order] : keys) {
        const QString& x = a.text(slot);
        const QString& y = b.text(slot);
        int c = 0;
        switch (order) {
        case SortGenericAscending:
        case SortGenericDescending: {
            double u = 0, v = 0;
            if (vb::TryParseNumber(x, u) && vb::TryParseNumber(y, v))
                c = cmpNumber(u, v);
            else
                c = x.compare(y, Qt::CaseInsensitive);
            break;
        }
        case SortNumericAscending:
        case SortNumericDescending:
            c = cmpNumber(numberOf(x), numberOf(y));
            break;
        case SortStringNoCaseAscending:
        case SortStringNoCaseDescending:
            c = x.compare(y, Qt::CaseInsensitive);
            break;
        case SortStringAscending:
        case SortStringDescending:
            c = x.compare(y, Qt::CaseSensitive);
            break;
        default:
            break;
        }
        if (c != 0) {
            const bool descending = order == SortGenericDescending || order == SortNumericDescending ||
                                    order == SortStringNoCaseDescending || order == SortStringDescending;
            return descending ? -c : c;
        }
    }
    return 0;
}

void FlexGrid::SortNodeChildren(int row, SortSetting setting) {
    checkRow(row);
    const auto keys = sortKeys(setting, m_col, m_col);
    if (keys.empty()) return;
    struct Block {
        int begin, end;
    };
    std::vector<Block> blocks;
    for (int c = GetNodeRow(row, NodeFirstChild); c >= 0; c = GetNodeRow(c, NodeNextSibling))
        blocks.push_back({c, subtreeEnd(c)});
    if (blocks.size() < 2) return;
    std::stable_sort(blocks.begin(), blocks.end(), [&](const Block& a, const Block& b) {
        return compareRows(rowData(a.begin), rowData(b.begin), keys) < 0;
    });
    const int from = std::min_element(blocks.begin(), blocks.end(), [](auto& a, auto& b) {
                         return a.begin < b.begin;
                     })->begin;
    std::vector<std::unique_ptr<RowStore>> moved;
    for (const Block& b : blocks)
        for (int r = b.begin; r < b.end; ++r)
            moved.push_back(std::move(m_rows[std::size_t(r)]));
    std::move(moved.begin(), moved.end(), m_rows.begin() + from);
    m_outlineDirty = true;
    structureTouched();
}

void FlexGrid::Sort(SortSetting order) {
    if (m_col < 0) return;
    const auto keys = sortKeys(order, m_col, m_colSel);
    if (keys.empty()) return;
    auto less = [&](const std::unique_ptr<RowStore>& a, const std::unique_ptr<RowStore>& b) {
        return compareRows(*a, *b, keys) < 0;
    };
    int r = m_fixedRows;
    while (r < Rows()) {
        if (rowData(r).subtotal) {
            ++r;
            continue;
        }
        int end = r;
        while (end < Rows() && !rowData(end).subtotal)
            ++end;
        std::stable_sort(m_rows.begin() + r, m_rows.begin() + end, less);
        r = end;
    }
    m_outlineDirty = true;
    structureTouched();
}

void FlexGrid::UserSort(int col) {
    checkCol(col);
    int order = (m_lastUserSortCol == col && m_lastUserSortOrder == SortGenericAscending)
                    ? SortGenericDescending
                    : SortGenericAscending;
    if (OnBeforeSort) OnBeforeSort(col, order);
    if (order == SortNone) return;
    m_lastUserSortCol = col;
    m_lastUserSortOrder = order;
    const int keepCol = m_col, keepColSel = m_colSel;
    m_col = m_colSel = col;
    Sort(SortSetting(order));
    m_col = keepCol;
    m_colSel = keepColSel;
    if (OnAfterSort) OnAfterSort(col, order);
}

} // namespace flexgrid
