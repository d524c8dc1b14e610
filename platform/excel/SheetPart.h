#pragma once
// Writing a worksheet part of an edited package: a new sheet from its content,
// or an existing sheet with the new content merged in (old cells outside the
// pasted block kept and moved down by the inserted rows, with their formulas,
// merged areas and links). What cannot be moved safely is refused.

#include "platform/excel/Package.h"
#include "platform/excel/SheetContent.h"
#include "platform/excel/StylesPart.h"

#include <QIODevice>
#include <QString>
#include <vector>

namespace excel {

struct SheetPartResult {
    std::vector<Relationship> relationships; // the part's relationships after the change
    bool relationshipsChanged = false;
    bool hasFormulas = false; // old formulas moved: the workbook's calculation chain is stale
    bool writeFailed = false; // `out` did not take it all
};

// Writes the part to `out`. `old` is the existing part (null for a new sheet),
// `oldRels` its relationships; `file` and `part` name it in messages.
SheetPartResult WriteSheetPart(QIODevice* old, QIODevice& out, const QString& file, const QString& part,
                               const QString& sheetName, const SheetContent& content, StylesPart& styles,
                               const std::vector<Relationship>& oldRels);

} // namespace excel
