#pragma once
// Grouped statements over one dBase table answered in one pass over the mapped
// records, without SQLite pulling every row through the virtual table: the
// report pages' ROUND(SUM(..)) statements and the value lists' SELECT DISTINCT.
//
// The pass hashes the raw bytes of the fields a statement groups and filters by,
// decodes a key once per distinct raw key, and adds the measures parsed straight
// from the field bytes. The result is what the SQLite path gives for the same
// statement: the same rows in the same order (the table's code page byte order,
// trailing blanks ignored), the same values (blank numbers 0, deleted records
// skipped, ROUND half away from zero) and the same field names, types and sizes.
// A statement of any other shape, or data where the two could differ (values
// that are equal for the collation but not alike, an integer sum that
// overflows), is left to SQLite.

#include "platform/ado/ResultStore.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ado {

struct DbfEntry;

// The statement shapes answered by a pass (FoxPro dialect):
//
//   SELECT [DISTINCT] item, ... FROM table [WHERE term AND ...]
//          [GROUP BY n, ...] [ORDER BY n, ...]     (ORDER BY the same list as GROUP BY)
//   SELECT column, ... FROM table [WHERE term AND ...] ORDER BY n, ...
//          (the rows of a detail list: every record, in the order given)
//   item: column [AS name]
//         IIF(INLIST(ALLTRIM(column), "text", ...), column, "text") AS name
//         IIF(INLIST(column, literal, ...), column, literal) AS name
//         ROUND(SUM(column), digits) AS name
//         literal AS name
//   term: 1=1 | INLIST(ALLTRIM(column), "text", ...) | INLIST(column, literal, ...)
//         | column IN (literal, ...)
struct GroupedSelect {
    struct Literal {
        enum class Kind { Int, Real, Text };
        Kind kind = Kind::Int;
        qint64 i = 0;
        double d = 0;
        QByteArray text; // UTF-8
    };
    // The value of `column` (trimmed of blanks on both sides) is one of `items`.
    struct Match {
        QString column; // as written
        bool trimmed = false;
        std::vector<Literal> items;
    };
    enum class ItemKind { Column, Choice, Sum, Constant };
    struct Item {
        ItemKind kind = ItemKind::Column;
        QString column;  // Column and Sum; Choice: the value where `condition` holds
        QString alias;   // as the result names it; "" when the statement gives none
        Match condition; // Choice
        Literal literal; // Choice: the value elsewhere; Constant: the value
        int digits = 0;  // Sum: ROUND's digits
    };
    QString table; // the reference as written
    std::vector<Item> items;
    std::vector<Match> filters;
    std::vector<int> keys; // the items grouped by, in their order (from 0); for rows, ordered by
    bool distinct = false;
    bool rows = false; // no grouping: a row per record that the terms keep
};

// The shape of `sql` when it is one of the above; nothing otherwise (never raises).
std::optional<GroupedSelect> RecognizeGroupedSelect(const QString& sql);

// Runs a recognised statement over the table; nullptr when it is to be left to
// SQLite (a column it does not name or of a kind the pass does not read, data
// where the two paths could differ). Errors of the data (a damaged file) raise.
// The records are read in parts of `partRecords` (at least), by as many threads
// as there are parts, up to 8.
std::unique_ptr<ResultStore> RunGroupedScan(const DbfEntry& e, const GroupedSelect& plan,
                                            std::uint32_t partRecords = 65536);

} // namespace ado
