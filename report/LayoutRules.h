#pragma once
// Small rules of the layout tables: the display format of a measure and the
// names a layout may give its fields.

#include <QString>
#include <cstdint>

// The number format of a measure of width `len` with `dec` decimals
// (10, 2 gives "#,###,###.00"; 6, 0 gives "###,###").
QString VariableNumberFormat(int len, int dec);

// A field name that may stand in SQL text as it is: a letter or '_' first, then
// letters, digits and '_', at most 128 characters (the dBase rule, with the
// longer names of database tables).
bool IsValidFieldName(const QString& name);
// Raises the error of a layout row whose field name breaks that rule.
void CheckFieldName(const QString& name);

// Raises the error of a dimension caption that cannot head a column: the page
// column descriptors separate their entries with ";" and caption levels with "|".
void CheckColumnCaption(const QString& caption);

// A row of a cross-tab layout that is a calculated measure: a measure (no
// axis, numeric) whose Title (as read, untrimmed) holds its definition; its
// name is its own, not a field of the data table.
bool IsCalculatedMeasure(const QString& layout, const QString& type, const QString& title);
