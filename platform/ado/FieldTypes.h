#pragma once
// What kind of value a field type code (Field::Type(), DataTypeEnum) holds:
// the one place that groups the codes.

#include "platform/ado/AdoTypes.h"

namespace ado {

// Character data of any length: fixed (dBase C), variable (Access text) and long (memo).
constexpr bool IsTextType(int type) {
    return type == adChar || type == adWChar || type == adVarChar || type == adVarWChar ||
           type == adLongVarChar || type == adLongVarWChar;
}
// Fixed-length character data, padded with blanks to its width (dBase C fields).
constexpr bool IsFixedLengthTextType(int type) {
    return type == adChar || type == adWChar;
}
constexpr bool IsIntegerType(int type) {
    return type == adSmallInt || type == adInteger || type == adTinyInt || type == adUnsignedTinyInt ||
           type == adBigInt;
}
// Decimal and floating-point numbers (dBase N and F fields are adNumeric).
constexpr bool IsRealType(int type) {
    return type == adNumeric || type == adDouble || type == adSingle || type == adCurrency;
}
constexpr bool IsNumericType(int type) {
    return IsIntegerType(type) || IsRealType(type);
}
// Decimal numbers as the data source keeps them exactly: dBase N (and the
// FoxPro dialect's computed numbers), dBase F with decimals, Access Currency
// and Decimal. Integers and Access Single and Double are not.
constexpr bool IsExactNumericType(int type, int numericScale) {
    return type == adNumeric || type == adCurrency || (type == adDouble && numericScale > 0);
}
// Dates, with or without a time of day, and times.
constexpr bool IsDateType(int type) {
    return type == adDBDate || type == adDate || type == adDBTimeStamp || type == adDBTime;
}
constexpr bool IsLogicalType(int type) {
    return type == adBoolean;
}
constexpr bool IsBinaryType(int type) {
    return type == adBinary || type == adVarBinary || type == adLongVarBinary;
}

} // namespace ado
