#pragma once
// The shared module: the state every part of Tallyon works on (the one
// connection, the two shared record sets, the globals that describe the open
// report, the field arrays) and the small routines that windows of several
// subsystems call. Everything above this folder reads it; it reads nothing above.

#include "report/VbArray.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

class ValueLists;
namespace ado {
class Connection;
class Recordset;
} // namespace ado

// One row of the open layout table.
struct FieldInfo {
    QString FDesc;            // caption, trimmed
    QString FName;            // data column name, trimmed and upper-cased
    QString FType;            // "C", "N", "D", "L" (empty for a variable)
    std::int16_t FLen = 0;    // width
    std::int16_t FDec = 0;    // decimals; page key of a level-1 column dimension
    QString Layout;           // dimension axis "R"/"C"/"P"; a variable's number format
    std::int16_t Level = 0;   // axis position / display position; 0 = not used
    QString Title;            // a calculated variable's definition
    bool ShowTotal = false;   // subtotals of a row level; a variable's percent column
    bool Displayed = false;   // detail: a column of the list
    bool ShowOthers = false;  // values outside a filter grouped as "Others"
    std::int16_t Divisor = 0; // variable: divisor; detail: column order
};

using FieldArray = VbArray<FieldInfo>;

// --- globals (all empty, zero or False at start) ---
extern std::unique_ptr<ado::Connection> gConn;
extern std::unique_ptr<ado::Recordset> gRsData;
extern std::unique_ptr<ado::Recordset> gRsStruct;
extern QString gDbKind;     // "FoxPro" or "Access"
extern QString gLayoutPath; // layout file last opened through the dialog or saved into a report folder
extern QString
    gDataFolder; // ends in '/': the working copy for dBase data; "" or the database folder for Access
extern QString gDataTable;  // "" means no report is open
extern QString gStructFile; // dBase: full path of the layout table; Access: its table name
extern bool gIsDtr;
extern bool gHasClipDet;
extern FieldArray gDimensions;
extern FieldArray gVariables;
extern QStringList gPageSql; // element 0 is "", pages from 1
extern std::int16_t gPage;
extern std::int16_t gDownLevels;
extern std::int16_t gAcrossLevels;
extern QStringList gAcrossNames; // element 0 is "", chains from 1
extern QString gCriteriaSql;
extern QString gCriteriaText;

// Creates gConn, gRsData and gRsStruct, all closed (the first step of Main).
void CreateSharedObjects();
// Closes and releases the shared objects, ignoring failures (the exit of the program).
void ReleaseSharedObjects();
// Puts every global back to its start value (a fresh program state; tests use it too).
void ResetPublicModule();

// True while a layout table is open (gRsStruct is open): a report is open.
bool IsReportOpen();

// --- shared routines ---
QString GetTempFolder();
bool ShellOpen(const QString& filePath, std::int32_t showState, const QString& parameters,
               const QString& workingFolder, const QString& operation, std::int32_t ownerWindow);
// The message ShellOpen shows for a shell result from 0 to 32 ("Error " number CR LF text).
QString ShellErrorMessage(int shellResult);
std::int16_t HeaderAlignment(const QString& alignedTitle);
QString MonthAbbrev(std::int16_t month);
QString MonthNumber(const QString& monthName);
QString WeekdayAbbrev(std::int16_t weekday);
QString WeekdayNumber(const QString& weekdayName);
bool SendToRecycleBin(const QString& filePath, bool askFirst);
std::int16_t FindDimensionByDesc(const QString& caption);
std::int16_t FindDimensionByName(const QString& fieldName);
std::int16_t VariableLevelByDesc(const QString& caption);
std::int16_t VariableLevelByName(const QString& fieldName);

// The displayed fields of a detail layout in column order: by their column
// number (Divisor), fields without one after the numbered ones, equal numbers
// in reading order. Gaps and repeats in the numbers lose no column.
std::vector<int> DetailColumnOrder(const FieldArray& fields);

// The distinct values of a field of the open data table (its upper-case name and
// type) as its value list shows them, in the list's order (ascending, as the
// data source sorts): numbers in general form, a MONTH or WEEKDAY number by its
// name and every one out of range as one "Others", a DURATION of 0 as "Others",
// other types as their text, a null as "". `records`, when given, gets the number
// of distinct values the data source returned. Raises the data layer's errors.
QStringList DistinctValueTexts(const QString& name, const QString& type, long* records = nullptr);
// Appends the field's values to value list `index` of `lists` (a list that holds
// only its caption); a field with exactly one value leaves that value as the
// list's only item. Reports its own failure ("Error " number CR LF description)
// and returns; the items added so far stay.
void FillFieldValues(ValueLists& lists, int index, const QString& name, const QString& type);

// Dimension value checks of the value lists. `lists` are the main window's
// cmbField (ReportGrid::FieldLists()).
bool ValidateDimensionValue(const QString& value, const QString& kind);
bool CheckDimensionValues(const ValueLists& lists, std::int16_t index, const QString& kind);

// Copies a folder to a fresh private working copy under the temporary folder
// (in root "TallyonTempFolder" + n of this user's own folder there); returns the
// copy, ending in '/', or "" after a message. The copy is locked while this
// program uses it, so that clearing old copies (here or in another running
// instance) leaves it. Only regular files and folders are copied; an entry that
// cannot be read is left out (WorkingCopyMissing says why).
QString CopyFolderToTemp(const QString& folder);
// The root n of this user's working copies ("" when there is no temporary folder).
QString WorkingCopyRoot(int n);
// Why the first entry of the copied folder that `pattern` matches (a name or a
// wildcard such as "*.dbf", without regard to case) is not in the working copy
// `copy`; "" when nothing was left out so.
QString WorkingCopyMissing(const QString& copy, const QString& pattern);
// The text with every working copy's folder replaced by the user's folder it
// copies: what messages show (CopyFolderToTemp has every message box do so).
QString UserPathsIn(const QString& text);
// Releases the locks of every working copy except `keep` (the open report's).
void KeepOnlyWorkingCopy(const QString& keep);
// Releases the lock of one working copy (a copy read and no longer needed).
void ReleaseWorkingCopy(const QString& copy);
// Releases every lock (the end of the program; tests).
void ReleaseWorkingCopies();
// How many roots CopyFolderToTemp tries before it gives up.
constexpr int kWorkingCopyRoots = 16;
