#include "tools/probe/GridDump.h"

#include "platform/flexgrid/FlexGrid.h"

namespace griddump {

namespace {

void AppendEscaped(QString& out, const QString& text) {
    for (QChar c : text) {
        if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c.unicode() == 0)
            out += QLatin1String("\\0"); // a NUL would end the line where the probe writes it
        else
            out += c;
    }
}

} // namespace

QChar RowKind(const flexgrid::FlexGrid& grid, int row) {
    if (row < grid.FixedRows()) return QLatin1Char('H');
    if (!grid.IsSubtotal(row)) return QLatin1Char('D');
    return grid.RowOutlineLevel(row) == -1 ? QLatin1Char('T') : QLatin1Char('S');
}

QStringList RowFields(const flexgrid::FlexGrid& grid, int row) {
    QStringList fields{QString::number(row), RowKind(grid, row), QString::number(grid.RowOutlineLevel(row)),
                       grid.RowHidden(row) ? QStringLiteral("1") : QStringLiteral("0")};
    for (int c = 0; c < grid.Cols(); ++c)
        fields << grid.TextMatrix(row, c);
    return fields;
}

QString HeaderLine(const flexgrid::FlexGrid& grid) {
    return QStringLiteral("# rows=%1 cols=%2 fixed_rows=%3 fixed_cols=%4 outline=%5")
        .arg(grid.Rows())
        .arg(grid.Cols())
        .arg(grid.FixedRows())
        .arg(grid.FixedCols())
        .arg(grid.OutlineCol());
}

QString RowLine(const flexgrid::FlexGrid& grid, int row) {
    return FieldsLine(RowFields(grid, row));
}

QString FieldsLine(const QStringList& fields) {
    QString line;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0) line += QLatin1Char('\t');
        AppendEscaped(line, fields[i]);
    }
    return line;
}

} // namespace griddump
