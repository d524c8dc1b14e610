#include "designer/ListGrid.h"

namespace designer {

ListGrid::ListGrid(ListFamily family, int index)
    : m_family(family), m_index(index), m_grid(std::make_unique<flexgrid::FlexGrid>()) {}

void ListGrid::SetUp(int fixedRows, int fixedCols, int cols, int checkCol, int captionCol) {
    flexgrid::FlexGrid& g = *m_grid;
    g.SetRows(0);
    g.SetCols(cols);
    g.SetRows(fixedRows);
    g.SetFixedRows(fixedRows);
    g.SetFixedCols(fixedCols);
    g.SetOutlineBar(flexgrid::OutlineBarNone);
    m_checkCol = checkCol;
    m_captionCol = captionCol;
    if (checkCol >= 0) g.SetColDataType(checkCol, flexgrid::DataTypeBoolean);
}

QString ListGrid::Key(int row) const {
    const QVariant data = m_grid->CellData(row, m_captionCol);
    return data.isValid() ? data.toString() : m_grid->TextMatrix(row, m_captionCol);
}

QString ListGrid::CaptionText(int row) const {
    return m_grid->TextMatrix(row, m_captionCol);
}

bool ListGrid::Checked(int row) const {
    return m_checkCol >= 0 && m_grid->ValueMatrix(row, m_checkCol) != 0;
}

void ListGrid::SetChecked(int row, bool checked) {
    if (m_checkCol < 0) return;
    m_grid->SetTextMatrix(row, m_checkCol, checked ? QStringLiteral("True") : QString());
}

int ListGrid::Entry(int row) const {
    return m_grid->RowData(row).toInt();
}

MovedRow ListGrid::Record(int row) const {
    MovedRow r;
    r.checked = Checked(row);
    r.key = Key(row);
    r.entry = m_family == ListFamily::Measures ? Entry(row) : 0;
    for (int c = m_captionCol; c < m_grid->Cols(); ++c)
        r.texts << (c == m_captionCol ? r.key : m_grid->TextMatrix(row, c));
    return r;
}

void ListGrid::Insert(const MovedRow& record, int row) {
    flexgrid::FlexGrid& g = *m_grid;
    g.AddItem(QString(), row);
    const int r = row < 0 ? g.Rows() - 1 : row;
    SetChecked(r, record.checked);
    for (int k = 0; k < record.texts.size() && m_captionCol + k < g.Cols(); ++k)
        g.SetTextMatrix(r, m_captionCol + k, record.texts[k]);
    if (m_family != ListFamily::Values) g.SetCellData(r, m_captionCol, record.key);
    if (m_family == ListFamily::Measures) g.SetRowData(r, record.entry);
}

int ListGrid::DropRow(const flexgrid::DropInfo& drop) const {
    if (drop.row >= 0) return drop.row;
    // Beside the last column the row is the one at the pointer's height.
    int row = -1, col = -1;
    if (m_grid->HitTest(1, drop.y, row, col)) return row;
    return RowCount();
}

int ListGrid::FindKey(const QString& key, int from) const {
    for (int r = from < 0 ? FirstRow() : from; r <= LastRow(); ++r)
        if (Key(r) == key) return r;
    return -1;
}

void ListGrid::MakeNode(int row) {
    m_grid->SetIsSubtotal(row, true);
    m_grid->SetRowOutlineLevel(row, 1);
    m_grid->SetRowData(row, Key(row));
}

QString ListGrid::BlockKey(int row) const {
    return m_grid->RowData(row).toString();
}

void ListGrid::SetBlockKey(int row, const QString& key) {
    m_grid->SetRowData(row, key);
}

int ListGrid::FindMarkedRow(int start, int level) const {
    for (int r = start; r >= 0 && r <= LastRow(); ++r)
        if (Level(r) == level) return r;
    return 0;
}

int ListGrid::NodeCount() const {
    int n = 0;
    for (int r = FirstRow(); r <= LastRow(); ++r)
        if (IsNode(r)) ++n;
    return n;
}

} // namespace designer
