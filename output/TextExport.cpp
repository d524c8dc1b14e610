#include "output/TextExport.h"

#include "output/ExportCommon.h"
#include "platform/dbase/CodePage.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/Cursor.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/VbError.h"
#include "report/ReportGrid.h"

#include <QSaveFile>

namespace output {

namespace {

constexpr int kAnsiCodePage = 1252;
// Bytes gathered before they go to the file.
constexpr qsizetype kWriteChunk = 1 << 20;

// The characters of `text` without its leading and trailing blanks.
qsizetype trimmedCount(QStringView text) {
    qsizetype first = 0, last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    return CharacterCount(text.mid(first, last - first));
}

[[noreturn]] void failWriting(const QString& path, const QFileDevice& file) {
    vb::Raise(vb::err::PathFileAccessError,
              QStringLiteral("The file \"%1\" cannot be written: %2").arg(path, file.errorString()));
}

} // namespace

qsizetype CharacterCount(QStringView text) {
    qsizetype count = text.size();
    const char16_t* s = text.utf16();
    for (qsizetype i = 1; i < text.size(); ++i)
        if (QChar::isLowSurrogate(s[i]) && QChar::isHighSurrogate(s[i - 1])) --count;
    return count;
}

void ExportToText(ReportGrid& r, const QString& caption) {
    try {
        const QString path = AskExportFile(r, QStringLiteral("Text Files"), QStringLiteral("txt"), caption);
        vb::HourglassGuard hourglass;
        WriteGridToTextFile(r.VSFlexGrid1, PadExportColumns(r.VSFlexGrid1), path);
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description);
    }
}

std::vector<TextColumn> PadExportColumns(const flexgrid::FlexGrid& grid) {
    int last = grid.Cols() - 1;
    if (last >= 0 && grid.ColHidden(last)) --last;
    std::vector<TextColumn> columns;
    for (int c = grid.FixedCols(); c <= last; ++c) {
        TextColumn column{c, 0, grid.ColAlignment(c) == flexgrid::AlignRightTop};
        for (int row = 0; row < grid.Rows(); ++row)
            column.width = std::max(column.width, trimmedCount(grid.TextMatrix(row, c)));
        columns.push_back(column);
    }
    return columns;
}

void WriteGridToTextFile(const flexgrid::FlexGrid& grid, const std::vector<TextColumn>& columns,
                         const QString& path) {
    const dbase::TextCodec ansi(kAnsiCodePage);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) failWriting(path, file);
    QString line;
    QByteArray bytes;
    auto flush = [&] {
        if (file.write(bytes) != bytes.size()) failWriting(path, file);
        bytes.clear();
    };
    for (int row = 0; row < grid.Rows(); ++row) {
        line.clear();
        for (const TextColumn& column : columns) {
            if (column.col != columns.front().col) line += QLatin1Char(' ');
            const QString& text = grid.TextMatrix(row, column.col);
            const qsizetype blanks = column.width - CharacterCount(text);
            if (blanks > 0 && column.inFront) line.resize(line.size() + blanks, QLatin1Char(' '));
            line += text;
            if (blanks > 0 && !column.inFront) line.resize(line.size() + blanks, QLatin1Char(' '));
        }
        line.replace(QLatin1Char('\t'), QLatin1Char(' '));
        bytes += ansi.encode(line);
        bytes += "\r\n";
        if (bytes.size() >= kWriteChunk) flush();
    }
    flush();
    if (!file.commit()) failWriting(path, file);
}

} // namespace output
