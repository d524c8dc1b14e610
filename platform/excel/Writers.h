#pragma once
// The two writers of the workbook model (for Workbook.cpp).

#include "platform/excel/AtomicFile.h"
#include "platform/excel/Package.h"
#include "platform/excel/SheetContent.h"

#include <QString>
#include <vector>

namespace excel {

// A sheet of the workbook being saved, in the workbook's order.
struct SheetToWrite {
    QString name;
    const SheetContent* content; // null: a sheet of the file left as it is
    int entry;                   // index into the package's sheets; −1 for a new sheet
};

// A new workbook with these sheets (all new) into `file`, by libxlsxwriter.
void WriteNewWorkbook(const AtomicFile& file, const std::vector<SheetToWrite>& sheets);

// `package` with the sheets' new content into `file`, every part the change
// does not concern copied as it is.
void WriteEditedPackage(const Package& package, const std::vector<SheetToWrite>& sheets,
                        const AtomicFile& file);

} // namespace excel
