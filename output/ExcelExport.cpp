#include "output/ExcelExport.h"

#include "output/ExportCommon.h"
#include "output/GridSheet.h"
#include "platform/excel/ExcelError.h"
#include "platform/excel/SheetRules.h"
#include "platform/excel/Workbook.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/os/FileSystem.h"
#include "platform/vb/Cursor.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "report/PublicModule.h"
#include "report/ReportGrid.h"

#include <QFileInfo>
#include <algorithm>

namespace output {

namespace {

// A new workbook, or the existing one at `path`; null when the workbook layer
// cannot even start. Raises VbError for a file it refuses.
std::unique_ptr<excel::Workbook> startWorkbook(const QString& path) {
    try {
        if (os::FileExists(path)) return excel::Workbook::Open(path);
        if (path.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
            vb::Raise(
                excel::kErrWorkbook,
                QStringLiteral("The file \"%1\" would be an Excel 97-2003 workbook (.xls); workbooks are "
                               "written in the .xlsx format only. Nothing was written.")
                    .arg(os::NormalizePath(path)));
        return excel::Workbook::Create();
    } catch (const vb::VbError&) {
        throw;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The file title without its extension when no value filter is set; the filter text otherwise.
QString proposedSheetName(const QString& path) {
    if (gCriteriaText.isEmpty()) return QFileInfo(path).completeBaseName();
    return gCriteriaText.mid(1);
}

// Asks until the answer is a name the sheet can take (an existing worksheet's
// exact name included: the overwrite question follows); nullopt for Cancel.
std::optional<QString> askSheetName(QString proposal, excel::Workbook& book) {
    // A new workbook's one sheet takes the name: no other sheet is in the way.
    const QStringList others = book.IsNew() ? QStringList() : book.SheetNames();
    for (;;) {
        std::optional<QString> answer = vb::CurrentMessageSink().inputBox(
            {QStringLiteral("Name of Worksheet"), vb::ProgramTitle(), proposal});
        if (!answer) return std::nullopt;
        if (answer->isEmpty()) {
            vb::MsgBox(QStringLiteral("Sheet name should not be blank"), vb::vbCritical);
            continue;
        }
        if (!book.IsNew() && book.Find(*answer)) return answer;
        try {
            excel::CheckSheetName(*answer, others);
            return answer;
        } catch (const vb::VbError& e) {
            vb::MsgBox(e.Description, vb::vbCritical);
            proposal = *answer;
        }
    }
}

// The number format mask of a cross-tab value column: its measure's, found by
// the caption of the last header row; empty for a percent or unknown column.
QString variableMask(const ReportGrid& r, const QString& caption) {
    for (const FieldInfo& variable : r.gVariables)
        if (variable.FDesc == caption) return variable.Layout;
    return {};
}

// Which columns of the report grid hold numbers: a cross-tab's value columns,
// a detail list's columns with a number format.
std::vector<ColumnValues> exportColumnValues(const ReportGrid& r) {
    const flexgrid::FlexGrid& grid = r.VSFlexGrid1;
    std::vector<ColumnValues> columns(std::size_t(std::max(grid.Cols(), 0)));
    const int captionRow = grid.FixedRows() - 1;
    for (int c = grid.FixedCols(); c < grid.Cols(); ++c) {
        ColumnValues& values = columns[std::size_t(c)];
        if (r.gIsDtr) {
            values.mask = grid.ColFormat(c);
            values.numbers = !values.mask.isEmpty();
        } else if (c > r.gDownLevels) {
            values.numbers = true;
            if (captionRow >= 0) values.mask = variableMask(r, grid.TextMatrix(captionRow, c));
        }
    }
    return columns;
}

// Whether the row dimension of a cross-tab's label level has subtotals.
bool levelHasTotals(const ReportGrid& r, int level) {
    for (const FieldInfo& d : r.gDimensions)
        if (d.Layout == QLatin1String("R") && d.Level == level) return d.ShowTotal;
    return false;
}

// The sheet's content: the grid's rows in export form from A1, then the title
// lines and header rows (with their look) inserted above them, the border, the
// frozen rows, the print titles and the links.
void fillSheet(ReportGrid& r, excel::SheetContent& content, const QString& criteria) {
    const ExportCopy scratch(r);
    PrepareExportGrid(r);
    PasteGridCells(r.VSFlexGrid2, exportColumnValues(r), content);

    const flexgrid::FlexGrid& grid = r.VSFlexGrid1;
    const int firstCol = grid.FixedCols();
    const int lastCol = grid.Cols() - firstCol; // the last sheet column
    int row = 1;
    QString text = criteria;
    while (!text.isEmpty()) {
        content.insertRows(row, 1);
        const qsizetype cr = text.indexOf(QLatin1Char('\r'));
        content.setText(row, 1, cr >= 0 ? QStringView(text).left(cr) : QStringView(text));
        text = cr >= 0 ? text.mid(cr + 1) : QString();
        ++row;
    }
    const int headers = grid.FixedRows();
    if (headers > 0) {
        content.insertRows(row, headers);
        for (int h = 0; h < headers; ++h)
            for (int c = firstCol; c < grid.Cols(); ++c)
                content.setText(row + h, c - firstCol + 1, grid.TextMatrix(h, c),
                                content.styles().intern(GridCellLook(grid, h, c)));
        if (lastCol >= 1) content.setBorders(row + headers - 1, 1, row + headers - 1, lastCol);
    }
    const int firstData = row + headers;
    content.freezeRows(firstData);
    if (firstData > 1) content.setPrintTitleRows(1, firstData - 1);
    if (r.gIsDtr) AddAdTypeHyperlinks(r, content, row);
}

} // namespace

void ExportToExcel(ReportGrid& r, const QString& caption, const QString& criteria) {
    try {
        const QString path = AskExportFile(r, QStringLiteral("Excel Files"), QStringLiteral("xlsx"), caption);
        const std::unique_ptr<excel::Workbook> book = startWorkbook(path);
        if (!book) {
            vb::MsgBox(QStringLiteral("Excel not available on this machine"));
            return;
        }
        const std::optional<QString> name = askSheetName(proposedSheetName(path), *book);
        if (!name) return;
        excel::Worksheet* sheet = book->IsNew() ? nullptr : book->Find(*name);
        if (sheet) {
            if (vb::MsgBox(QStringLiteral("Worksheet ") + *name +
                               QStringLiteral(" is already existing. Overwrite?"),
                           vb::vbYesNo | vb::vbDefaultButton2) != vb::vbYes)
                return;
        } else {
            sheet = book->IsNew() ? &book->Item(0) : &book->Add();
            sheet->SetName(*name);
        }

        vb::HourglassGuard hourglass;
        fillSheet(r, sheet->Content(), criteria);
        book->Save(path);
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description);
    }
}

void PrepareExportGrid(ReportGrid& r) {
    const flexgrid::FlexGrid& grid = r.VSFlexGrid1;
    flexgrid::FlexGrid& copy = r.VSFlexGrid2;
    // The merged blocks are found on the report grid, which stays as it is, so
    // that blanking one column does not undo the merges of the next.
    const int levels = r.gIsDtr ? GetMaxLevel(r) : r.gDownLevels;
    for (int c = 1; c <= levels && c < grid.Cols(); ++c) {
        if (!r.gIsDtr && !levelHasTotals(r, c)) continue;
        for (int row = grid.FixedRows(); row < grid.Rows();) {
            const flexgrid::CellRange range = grid.MergedRange(row, c);
            if (range.row2 > range.row1) {
                copy.Select(range.row1 + 1, range.col1, range.row2, range.col2);
                copy.Clear(flexgrid::ClearSelection, flexgrid::ClearEverything);
            }
            row = std::max(range.row2, row) + 1;
        }
    }
}

std::int16_t GetMaxLevel(ReportGrid& r) {
    std::int16_t level = 0;
    for (const FieldInfo& d : r.gDimensions)
        level = std::max(level, d.Level);
    return level;
}

void AddAdTypeHyperlinks(ReportGrid& r, excel::SheetContent& sheet, int headerRow) {
    const flexgrid::FlexGrid& grid = r.VSFlexGrid1;
    try {
        int linkCol = 1;
        const auto& cells = sheet.cells();
        for (int c = 1; c <= grid.Cols(); ++c) {
            auto it = cells.find({headerRow, c});
            if (it != cells.end() && it->second.kind == excel::CellKind::Text &&
                QString::fromUtf8(it->second.text).compare(QLatin1String("Ad type"), Qt::CaseInsensitive) ==
                    0) {
                linkCol = c;
                break;
            }
        }
        int k = 1;
        for (int g = grid.FixedRows(); g < grid.Rows(); ++g, ++k) {
            const QString clip = vb::Trim(grid.CellData(g, 0).toString());
            // The workbook outlives the working copy: link the user's own file.
            if (!clip.isEmpty()) sheet.addLink(headerRow + k, linkCol, UserPathsIn(clip));
        }
    } catch (const vb::VbError& e) {
        vb::MsgBox(QStringLiteral("Error ") + QString::number(e.Number) + QStringLiteral(": ") +
                   e.Description);
    }
}

} // namespace output
