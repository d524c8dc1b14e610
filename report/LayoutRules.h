#pragma once
// Small rules of the layout tables: the display format of a measure, the lines
// of the settings file, and the names a layout may give its fields.

#include <QString>
#include <cstdint>

// The number format of a measure of width `len` with `dec` decimals
// (10, 2 gives "#,###,###.00"; 6, 0 gives "###,###").
QString VariableNumberFormat(int len, int dec);

// One line of the settings file: a button key between double quotes, a
// position from 1, or a line that names nothing.
struct ToolbarSettingLine {
    enum class Kind { Nothing, Key, Position };
    Kind kind = Kind::Nothing;
    QString key;
    int position = 0;
};
ToolbarSettingLine ParseToolbarSettingLine(const QString& line);

// A field name that may stand in SQL text as it is: a letter or '_' first, then
// letters, digits and '_', at most 128 characters (the dBase rule, with the
// longer names of database tables).
bool IsValidFieldName(const QString& name);
// Raises the error of a layout row whose field name breaks that rule.
void CheckFieldName(const QString& name);
