#include "platform/excel/ExcelError.h"

namespace excel {

void Fail(const QString& description) {
    vb::Raise(kErrWorkbook, description, QStringLiteral("Workbook"));
}

void FailDamaged(const QString& path, const QString& detail) {
    Fail(QStringLiteral("The file \"%1\" is damaged or is not an .xlsx workbook (%2); it was left as it was.")
             .arg(path, detail));
}

} // namespace excel
