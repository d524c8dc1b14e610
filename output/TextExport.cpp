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
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) --count, ++i;
    return count;
}

void ExportToText(ReportGrid& r, const QString& caption) {
    try {
        const QString path = AskExportFile(r, QStringLiteral("Text Files"), QStringLiteral("txt"), caption);
        vb::HourglassGuard hourglass;
        const ExportCopy scratch(r);
        flexgrid::FlexGrid& copy = r.VSFlexGrid2;
        const flexgrid::FlexGrid& grid = r.VSFlexGrid1;
        if (grid.Cols() > 0 && grid.ColHidden(grid.Cols() - 1)) copy.SetCols(copy.Cols() - 1);
        copy.SetFixedRows(0);
        PadExportColumns(r);
        WriteGridToTextFile(r, path);
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description);
    }
}

void PadExportColumns(ReportGrid& r) {
    flexgrid::FlexGrid& grid = r.VSFlexGrid2;
    try {
        for (int c = grid.FixedCols(); c < grid.Cols(); ++c) {
            qsizetype width = 0;
            for (int row = 0; row < grid.Rows(); ++row)
                width = std::max(width, trimmedCount(grid.TextMatrix(row, c)));
            const bool inFront = grid.ColAlignment(c) == flexgrid::AlignRightTop;
            for (int row = 0; row < grid.Rows(); ++row) {
                const QString& text = grid.TextMatrix(row, c);
                // A stored text with outer blanks may be longer than the width: it stays as it is.
                const qsizetype blanks = width - CharacterCount(text);
                if (blanks <= 0) continue;
                const QString padding(blanks, QLatin1Char(' '));
                grid.SetTextMatrix(row, c, inFront ? padding + text : text + padding);
            }
        }
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description);
    }
}

void WriteGridToTextFile(ReportGrid& r, const QString& path) {
    const flexgrid::FlexGrid& grid = r.VSFlexGrid2;
    try {
        const dbase::TextCodec ansi(kAnsiCodePage);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) failWriting(path, file);
        QString line;
        QByteArray bytes;
        for (int row = 0; row < grid.Rows(); ++row) {
            line.clear();
            for (int c = grid.FixedCols(); c < grid.Cols(); ++c) {
                if (c > grid.FixedCols()) line += QLatin1Char(' ');
                line += grid.TextMatrix(row, c);
            }
            line.replace(QLatin1Char('\t'), QLatin1Char(' '));
            bytes = ansi.encode(line);
            bytes += "\r\n";
            if (file.write(bytes) != bytes.size()) failWriting(path, file);
        }
        if (!file.commit()) failWriting(path, file);
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description);
    }
}

} // namespace output
