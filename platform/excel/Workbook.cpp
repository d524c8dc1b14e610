#include "platform/excel/Workbook.h"

#include "platform/excel/AtomicFile.h"
#include "platform/excel/ExcelError.h"
#include "platform/excel/SheetRules.h"
#include "platform/excel/Writers.h"

namespace excel {

Worksheet::Worksheet(Workbook& book, QString name, SheetKind kind, bool existing, int entry)
    : m_book(book), m_name(std::move(name)), m_kind(kind), m_existing(existing), m_entry(entry) {}

void Worksheet::SetName(const QString& name) {
    if (name == m_name) return;
    if (m_existing)
        Fail(QStringLiteral("The worksheet \"%1\" of the workbook cannot be renamed here.").arg(m_name));
    QStringList others;
    for (const auto& sheet : m_book.m_sheets)
        if (sheet.get() != this) others.append(sheet->m_name);
    CheckSheetName(name, others);
    m_name = name;
}

std::unique_ptr<Workbook> Workbook::Create() {
    std::unique_ptr<Workbook> book(new Workbook);
    book->m_sheets.emplace_back(
        new Worksheet(*book, QStringLiteral("Sheet1"), SheetKind::Worksheet, false, -1));
    return book;
}

std::unique_ptr<Workbook> Workbook::Open(const QString& path, const PackageLimits& limits) {
    std::unique_ptr<Workbook> book(new Workbook);
    book->m_package = std::make_unique<Package>(path, limits);
    const auto& entries = book->m_package->sheets();
    for (std::size_t i = 0; i < entries.size(); ++i)
        book->m_sheets.emplace_back(new Worksheet(*book, entries[i].name, entries[i].kind, true, int(i)));
    return book;
}

Workbook::~Workbook() = default;

QStringList Workbook::SheetNames() const {
    QStringList names;
    for (const auto& sheet : m_sheets)
        names.append(sheet->m_name);
    return names;
}

std::vector<Worksheet*> Workbook::worksheets() const {
    std::vector<Worksheet*> list;
    for (const auto& sheet : m_sheets)
        if (sheet->m_kind == SheetKind::Worksheet) list.push_back(sheet.get());
    return list;
}

int Workbook::Count() const {
    return int(worksheets().size());
}

Worksheet& Workbook::Item(int index) {
    const auto list = worksheets();
    if (index < 0 || std::size_t(index) >= list.size())
        vb::Raise(vb::err::SubscriptOutOfRange, {}, QStringLiteral("Workbook"));
    return *list[std::size_t(index)];
}

Worksheet* Workbook::Find(const QString& name) {
    for (Worksheet* sheet : worksheets())
        if (sheet->m_name == name) return sheet;
    return nullptr;
}

Worksheet& Workbook::Add() {
    const QStringList names = SheetNames();
    QString name;
    for (int n = Count() + 1;; ++n) {
        name = QStringLiteral("Sheet%1").arg(n);
        if (!std::any_of(names.begin(), names.end(),
                         [&](const QString& other) { return other.compare(name, Qt::CaseInsensitive) == 0; }))
            break;
    }
    auto at = m_sheets.begin();
    for (auto it = m_sheets.begin(); it != m_sheets.end(); ++it)
        if ((*it)->m_kind == SheetKind::Worksheet) at = it + 1;
    auto added = m_sheets.emplace(at, new Worksheet(*this, name, SheetKind::Worksheet, false, -1));
    return **added;
}

void Workbook::Save(const QString& path) {
    if (m_saved)
        vb::Raise(vb::err::InvalidProcedureCall, QStringLiteral("The workbook was saved already"),
                  QStringLiteral("Workbook"));
    std::vector<SheetToWrite> sheets;
    for (const auto& sheet : m_sheets) {
        const bool touched = !sheet->m_existing || !sheet->m_content.unchanged();
        sheets.push_back({sheet->m_name, touched ? &sheet->m_content : nullptr, sheet->m_entry});
    }
    AtomicFile file(path);
    if (m_package)
        WriteEditedPackage(*m_package, sheets, file);
    else
        WriteNewWorkbook(file, sheets);
    file.commit();
    m_saved = true;
}

} // namespace excel
