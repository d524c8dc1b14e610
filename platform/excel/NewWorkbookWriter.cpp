// A new workbook, written whole by libxlsxwriter in its constant-memory mode:
// rows go to the file as they are written, so memory stays with the sheet
// description.

#include "platform/excel/AtomicFile.h"
#include "platform/excel/ExcelError.h"
#include "platform/excel/SheetRules.h"
#include "platform/excel/Writers.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <xlsxwriter.h>
#include <zip.h>

namespace excel {

namespace {

void check(lxw_error error, const QString& what) {
    if (error != LXW_NO_ERROR)
        Fail(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(lxw_strerror(error))));
}

lxw_color_t colour(std::uint32_t rgb) {
    // libxlsxwriter reads 0 as "no colour"; black has a value of its own.
    return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(rgb);
}

class SheetWriter {
public:
    SheetWriter(lxw_workbook* book, lxw_worksheet* sheet, const SheetContent& content)
        : m_book(book), m_sheet(sheet), m_content(content), m_formats(content.styles().size(), nullptr) {}

    void write() {
        for (const auto& [col, format] : m_content.columns()) {
            lxw_row_col_options options{};
            options.hidden = format.hidden;
            check(worksheet_set_column_opt(m_sheet, lxw_col_t(col - 1), lxw_col_t(col - 1),
                                           format.width.value_or(LXW_DEF_COL_WIDTH), nullptr, &options),
                  QStringLiteral("Column width"));
        }
        if (m_content.frozenRows() > 0) worksheet_freeze_panes(m_sheet, lxw_row_t(m_content.frozenRows()), 0);
        if (auto titles = m_content.printTitleRows())
            check(worksheet_repeat_rows(m_sheet, lxw_row_t(titles->first - 1), lxw_row_t(titles->second - 1)),
                  QStringLiteral("Print titles"));
        NewRows rows(m_content);
        while (const int row = rows.nextRow()) {
            for (const NewCell& cell : rows.take())
                writeCell(lxw_row_t(row - 1), lxw_col_t(cell.col - 1), cell);
            ++m_rowsWritten;
        }
    }

    // Rows written; each has a cell.
    std::uint64_t rowsWritten() const { return m_rowsWritten; }

private:
    lxw_format* format(StyleId id) {
        if (id == 0) return nullptr;
        if (m_formats[id]) return m_formats[id];
        const CellStyle& style = m_content.styles()[id];
        lxw_format* f = workbook_add_format(m_book);
        if (!f) Fail(QStringLiteral("Out of memory"));
        if (style.bold) format_set_bold(f);
        if (style.foreRgb) format_set_font_color(f, colour(*style.foreRgb));
        if (style.backRgb) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, colour(*style.backRgb));
        }
        switch (style.align) {
        case HAlign::Left:
            format_set_align(f, LXW_ALIGN_LEFT);
            break;
        case HAlign::Center:
            format_set_align(f, LXW_ALIGN_CENTER);
            break;
        case HAlign::Right:
            format_set_align(f, LXW_ALIGN_RIGHT);
            break;
        case HAlign::General:
            break;
        }
        if (!IsGeneralFormat(style.numberFormat))
            format_set_num_format(f, style.numberFormat.toUtf8().constData());
        if (style.border) format_set_border(f, LXW_BORDER_THIN);
        return m_formats[id] = f;
    }

    void writeText(lxw_row_t row, lxw_col_t col, std::string_view text, lxw_format* f) {
        // libxlsxwriter escapes control characters itself, but not a literal "_x0041_".
        if (HasEscapeLookalike(text)) {
            const std::string escaped = EscapeCellText(text, false);
            check(worksheet_write_string(m_sheet, row, col, escaped.c_str(), f), QStringLiteral("Cell text"));
        } else {
            // Every text of the description is followed by a NUL.
            check(worksheet_write_string(m_sheet, row, col, text.data(), f), QStringLiteral("Cell text"));
        }
    }

    void writeCell(lxw_row_t row, lxw_col_t col, const NewCell& cell) {
        lxw_format* f = format(cell.style);
        if (cell.link) {
            const std::string_view shown = cell.kind == CellKind::Text ? cell.text : cell.link->display;
            const std::string escaped = EscapeCellText(shown, false);
            check(worksheet_write_url_opt(m_sheet, row, col, cell.link->target.c_str(), f, escaped.c_str(),
                                          nullptr),
                  QStringLiteral("Link"));
            if (cell.kind == CellKind::Number) worksheet_write_number(m_sheet, row, col, cell.number, f);
            return;
        }
        switch (cell.kind) {
        case CellKind::Number:
            check(worksheet_write_number(m_sheet, row, col, cell.number, f), QStringLiteral("Cell value"));
            break;
        case CellKind::Text:
            writeText(row, col, cell.text, f);
            break;
        case CellKind::Empty:
            if (f) check(worksheet_write_blank(m_sheet, row, col, f), QStringLiteral("Cell"));
            break;
        }
    }

    lxw_workbook* m_book;
    lxw_worksheet* m_sheet;
    const SheetContent& m_content;
    std::vector<lxw_format*> m_formats; // by style id, made on first use
    std::uint64_t m_rowsWritten = 0;
};

// libxlsxwriter keeps the rows in a temporary file and does not notice when
// writing it fails (a full disk): the workbook would come out short. Such a
// failure before the last row shows on the stream; the rows and the end of
// each sheet are checked in the finished file.
void checkRowStream(lxw_worksheet* sheet, const QString& path) {
    if (sheet->optimize_tmpfile &&
        (std::fflush(sheet->optimize_tmpfile) != 0 || std::ferror(sheet->optimize_tmpfile)))
        FailWriting(path, errno ? errno : EIO);
}

void checkWritten(const QString& file, const QString& path, const std::vector<std::uint64_t>& rows) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip) FailWriting(path, EIO);
    struct Close {
        zip_t* zip;
        ~Close() { zip_discard(zip); }
    } close{zip};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string name = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
        zip_file_t* part = zip_fopen(zip, name.c_str(), 0);
        if (!part) FailWriting(path, EIO);
        // Counts "<row " across the reads (a match may straddle two) and keeps the end.
        static constexpr std::string_view kRow = "<row ", kEnd = "</worksheet>";
        std::uint64_t found = 0;
        std::string window; // the last bytes read, fewer than a match
        std::string end;
        char buffer[1 << 16];
        zip_int64_t n;
        while ((n = zip_fread(part, buffer, sizeof buffer)) > 0) {
            window.append(buffer, std::size_t(n));
            for (std::size_t at = window.find(kRow); at != std::string::npos; at = window.find(kRow, at + 1))
                ++found;
            end.append(buffer, std::size_t(n));
            end.erase(0, end.size() - std::min(end.size(), kEnd.size()));
            window.erase(0, window.size() - std::min(window.size(), kRow.size() - 1));
        }
        zip_fclose(part);
        const bool whole = n == 0 && end == kEnd;
        if (!whole || found != rows[i]) FailWriting(path, EIO);
    }
}

} // namespace

void WriteNewWorkbook(const AtomicFile& file, const std::vector<SheetToWrite>& sheets) {
    const QString& path = file.target();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    errno = 0;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(file.tempPath()).constData(), &options);
    if (!book) FailWriting(path, errno ? errno : ENOMEM);
    struct Discard {
        lxw_workbook* book;
        ~Discard() {
            if (book) lxw_workbook_free(book);
        }
    } discard{book};
    std::vector<std::uint64_t> rows;
    for (const SheetToWrite& sheet : sheets) {
        CheckSheetName(sheet.name, {});
        lxw_worksheet* ws = workbook_add_worksheet(book, sheet.name.toUtf8().constData());
        if (!ws) Fail(QStringLiteral("The worksheet \"%1\" cannot be added.").arg(sheet.name));
        SheetWriter writer(book, ws, *sheet.content);
        writer.write();
        checkRowStream(ws, path);
        rows.push_back(writer.rowsWritten());
    }
    discard.book = nullptr;
    errno = 0;
    const lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR) {
        if (errno) FailWriting(path, errno);
        Fail(QStringLiteral("The workbook \"%1\" cannot be written: %2.")
                 .arg(path, QString::fromUtf8(lxw_strerror(error))));
    }
    checkWritten(file.tempPath(), path, rows);
}

} // namespace excel
