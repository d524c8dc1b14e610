#pragma once
// Writing a layout table into place. The open layout table is never edited in
// place: it and its memo are copied to hidden temporary names beside the
// target, the copy is edited and written to disk, and then renamed over the
// target, so that a complete layout, old or new, is always there under its own
// name. Writers of one layout take turns (a lock beside it); a failure leaves
// the target as it was and no temporary file behind. A read-only layout is not
// replaced, and a layout's memo never takes the name of a data table's memo.

#include "platform/dbase/DbfTable.h"

#include <QString>
#include <functional>

// The memo file of a dBase table: the path with its last three characters replaced
// by "fpt" (Cars.str has Cars.fpt), found without regard to case; "" when none exists.
QString FindMemoFile(const QString& tablePath);

// Raises the refusal of a layout `layoutPath` whose memo would take the name of
// the memo of the data table `dataTable` (same folder, same base name).
[[noreturn]] void RaiseMemoNameTaken(const QString& layoutPath, const QString& dataTable);

// Copies `source` (and its memo), lets `edit` change the copy, and puts it in place
// of `target` (whose memo becomes the target's name without its last four
// characters followed by ".fpt"). Raises VbError; the target is then unchanged.
void WriteLayoutTable(const QString& source, const QString& target,
                      const std::function<void(dbase::DbfTable& table)>& edit);
