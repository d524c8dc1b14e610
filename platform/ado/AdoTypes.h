#pragma once
// The constants of the data access layer: cursor, lock, command and state
// kinds, the field type codes, and the error numbers it raises. The values are
// the ones the program's code was written against.

#include <cstdint>

namespace ado {

enum CursorTypeEnum : int {
    adOpenUnspecified = -1,
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3,
};

enum LockTypeEnum : int {
    adLockUnspecified = -1,
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
    adLockBatchOptimistic = 4,
};

enum CursorLocationEnum : int {
    adUseServer = 2,
    adUseClient = 3,
};

enum CommandTypeEnum : int {
    adCmdUnspecified = -1,
    adCmdText = 1,
    adCmdTable = 2,
    adCmdStoredProc = 4,
    adCmdUnknown = 8,
    adCmdTableDirect = 512,
};

enum ObjectStateEnum : int {
    adStateClosed = 0,
    adStateOpen = 1,
};

enum EditModeEnum : int {
    adEditNone = 0,
    adEditInProgress = 1,
    adEditAdd = 2,
};

// Field type codes (Field::Type()).
enum DataTypeEnum : int {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7, // date and time
    adBoolean = 11,
    adVariant = 12,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adBigInt = 20,
    adGUID = 72,
    adBinary = 128,
    adChar = 129, // fixed-length character (dBase C fields)
    adWChar = 130,
    adNumeric = 131,
    adDBDate = 133, // date only (dBase D fields)
    adDBTime = 134,
    adDBTimeStamp = 135,
    adVarChar = 200,     // variable-length character (Access text)
    adLongVarChar = 201, // long text (memo)
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

// Field attributes a disconnected record set's Fields::Append takes. Our own:
// a number field that is 0 in most records, whose records take memory only for
// the values that are not (they read 0 until assigned, never Null). Such fields
// come after all the others.
enum FieldAttributeEnum : int {
    adFldMostlyZero = 0x10000000,
};

// The source kind of a connection; also the SQL dialect its statements are written in.
enum class DbKind { None, FoxPro, Access };

// Error numbers raised by this layer (besides vb::err::NoCurrentRecord 3021,
// vb::err::ItemNotFound 3265, vb::err::OperationNotAllowedClosed 3704 and
// vb::err::OperationNotAllowedOpen 3705).
namespace err {
constexpr std::int32_t ArgumentsWrongType = 3001; // arguments of the wrong type or in conflict
constexpr std::int32_t NotAllowedInContext = 3219;
constexpr std::int32_t NoUpdates = 3251; // the record set cannot be updated
constexpr std::int32_t AlreadyInCollection = 3367;
constexpr std::int32_t WrongValueType = 3421; // a value does not fit its field
constexpr std::int32_t ConnectionUnusable = 3709;
constexpr std::int32_t ProviderError = -2147467259; // 0x80004005: the data source refused (files, connection)
constexpr std::int32_t ErrorsInCommand = -2147217900;   // 0x80040E14: the statement was refused
constexpr std::int32_t MissingParameters = -2147217904; // 0x80040E10: a placeholder without a value
} // namespace err

} // namespace ado
