#pragma once
// The workbook object model the Excel export drives: a workbook, new or opened
// from an .xlsx file, its sheets by name in order, a worksheet added after the
// last one and named by Excel's rules, each worksheet's new content
// (SheetContent) and saving.
//
// Saving a new workbook writes it whole (libxlsxwriter). Saving an opened one
// edits its package: only the parts of the sheets that got content and the
// parts that must list them (workbook, relationships, content types, styles)
// change; every other part is copied byte for byte. An overwritten sheet keeps
// its old cells outside the pasted block, moved down by the inserted rows.
// Either way the file is written under a temporary name beside the target and
// renamed over it only when complete: a failure leaves the old file as it was.
//
// Failures raise vb::VbError: 1004 for what Excel would refuse (sheet names,
// content a sheet cannot take, a damaged or old-format file), the runtime's
// file numbers (53, 70, 61, ...) for files that cannot be read or written.

#include "platform/excel/Package.h"
#include "platform/excel/SheetContent.h"
#include "platform/vb/VbError.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace excel {

class Workbook;

class Worksheet {
public:
    const QString& Name() const { return m_name; }
    // Raises VbError 1004 when the name breaks Excel's rules, is taken by another
    // sheet (without regard to case), or the sheet is one the file already had
    // (renaming it would leave the references of other sheets behind).
    void SetName(const QString& name);
    // The sheet was in the opened file.
    bool IsExisting() const { return m_existing; }

    SheetContent& Content() { return m_content; }
    const SheetContent& Content() const { return m_content; }

private:
    friend class Workbook;
    Worksheet(Workbook& book, QString name, SheetKind kind, bool existing, int entry);

    Workbook& m_book;
    QString m_name;
    SheetKind m_kind;
    bool m_existing;
    int m_entry; // index into the package's sheets, −1 for a new sheet
    SheetContent m_content;
};

class Workbook {
public:
    // A new workbook with one worksheet, "Sheet1".
    static std::unique_ptr<Workbook> Create();
    // Reads the workbook's list of sheets; the sheets themselves are read when
    // saved. Raises VbError 53 for a missing file and 1004 for an old-format
    // (.xls) workbook or a damaged package, naming the file.
    static std::unique_ptr<Workbook> Open(const QString& path, const PackageLimits& limits = {});
    ~Workbook();

    bool IsNew() const { return !m_package; }
    // Every sheet's name in order (chart sheets too).
    QStringList SheetNames() const;

    // Worksheets in order, from 0.
    int Count() const;
    Worksheet& Item(int index);
    // The worksheet of exactly this name (upper and lower case differ); null when none.
    Worksheet* Find(const QString& name);
    // A new worksheet after the last worksheet, named "Sheet<n>" (the first such
    // name not taken).
    Worksheet& Add();

    // Writes the workbook to `path` (for an opened workbook normally its own);
    // once only.
    void Save(const QString& path);

private:
    friend class Worksheet;
    Workbook() = default;
    std::vector<Worksheet*> worksheets() const;

    std::unique_ptr<Package> m_package;
    std::vector<std::unique_ptr<Worksheet>> m_sheets; // every sheet, in order
    bool m_saved = false;
};

} // namespace excel
