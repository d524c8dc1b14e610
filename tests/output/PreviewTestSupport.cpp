#include "tests/output/PreviewTestSupport.h"

#include "output/frmTitleSettings.h"
#include "platform/vb/Cursor.h"
#include "report/Forms.h"

#include <QDate>
#include <algorithm>
#include <map>

namespace previewtest {

std::unique_ptr<flexgrid::FlexGrid> MakeGrid(int headerRows, int labels, const std::vector<GridRow>& rows,
                                             int colWidth) {
    auto grid = std::make_unique<flexgrid::FlexGrid>();
    int cols = 1;
    for (const GridRow& row : rows)
        cols = std::max(cols, int(row.cells.size()) + 1);
    grid->SetRows(int(rows.size()));
    grid->SetCols(cols);
    grid->SetFixedRows(headerRows);
    grid->SetFixedCols(1);
    grid->SetFontName(QStringLiteral("Tahoma"));
    grid->SetFontSize(8);
    grid->SetMergeCells(flexgrid::MergeCrossTab);
    grid->SetOutlineCol(labels);
    for (int c = 1; c < cols; ++c)
        grid->SetColWidth(c, colWidth);
    for (int c = 1; c <= labels; ++c)
        grid->SetMergeCol(c, true);
    for (int r = 0; r < int(rows.size()); ++r) {
        const GridRow& row = rows[std::size_t(r)];
        for (int c = 0; c < int(row.cells.size()); ++c)
            grid->SetTextMatrix(r, c + 1, row.cells[c]);
        if (r >= headerRows) {
            grid->SetRowOutlineLevel(r, row.level);
            grid->SetIsSubtotal(r, row.level != 0);
        }
        grid->SetRowHidden(r, row.hidden);
    }
    return grid;
}

bool ScriptedHost::ShowFont(FontDialogRequest& request) {
    fontRequests.push_back(request);
    return font && font(request);
}

void PreviewTest::SetUp() {
    recorder = std::make_unique<testsupport::MessageRecorder>();
    frmPrint::SetTextMetrics(std::make_shared<printer::FixedTextMetrics>());
    SetPreviewSurroundings(&surroundings);
    SetWindowHost(&host);
}

void PreviewTest::TearDown() {
    frmTitleSettings::ResetDefault();
    frmPrint::ResetDefault();
    Forms::Clear();
    SetWindowHost(nullptr);
    SetPreviewSurroundings(nullptr);
    frmPrint::SetTextMetrics(nullptr);
    vb::RestoreCursor();
    recorder.reset();
}

frmPrint& PreviewTest::load(flexgrid::FlexGrid& grid, const QString& criteria) {
    frmPrint& p = frmPrint::Default();
    SetUpGridPreview(p, grid, criteria);
    p.Today = [this] {
        ++clockCalls;
        return QDate(2024, 7, 1);
    };
    p.Load();
    return p;
}

QStringList PreviewTest::lines(int page) {
    const printer::PrintDocument& doc = preview().VP;
    const printer::RectTwips area = doc.PageRect();
    std::map<std::pair<int, int>, QString> byPlace; // (top, left) -> text
    for (const printtest::PrintedText& t : texts(page))
        if (t.box.top >= area.top && t.box.bottom <= area.bottom + 0.5)
            byPlace[{int(t.box.top), int(t.box.left)}] = t.text;
    QStringList out;
    int top = -1;
    for (const auto& [place, text] : byPlace) {
        if (place.first != top) {
            out << text;
            top = place.first;
        } else {
            out.last() += QLatin1Char('|') + text;
        }
    }
    return out;
}

} // namespace previewtest
