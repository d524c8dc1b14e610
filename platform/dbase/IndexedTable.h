#pragma once
// Tables with a structural compound index, as the FoxPro family makes them:
// the .cdx of the table's name, opened with the table because its header says
// so. Building an index from a table's records, and the link of a table to its
// database container.

#include "platform/dbase/DbfTable.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace dbase {

struct TagSpec {
    QString name;       // up to 10 characters
    QString expression; // see KeyExpression
    bool candidate = false;
    int keyLength = 0; // 0: what the expression gives at most
};

// Writes the structural index of a table from its records (replacing any) and
// marks the table as having one. Throws VbError; a tag whose expression cannot
// be computed is refused with error 5.
void BuildStructuralIndex(const QString& tablePath, const std::vector<TagSpec>& tags);

// Visual FoxPro tables: writes the path of the database container the table
// belongs to ("" for a free table) into the 263 bytes after the field list.
void SetDatabaseBacklink(const QString& tablePath, const QByteArray& containerPath);

// Sets bits of the header's flags byte (0x01 structural index, 0x02 memo, 0x04 container).
void SetTableFlags(const QString& tablePath, std::uint8_t flags);

} // namespace dbase
